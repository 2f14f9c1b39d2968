#pragma once

#include <QCoroTask>

class QDialog;

/// Completes once `dialog` has closed, with its result (QDialog::Accepted or Rejected); with
/// Rejected when the dialog is deleted before it closes, so a waiting screen never hangs.
QCoro::Task<int> dialogResult(QDialog *dialog);
