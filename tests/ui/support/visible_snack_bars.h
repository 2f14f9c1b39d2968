#pragma once

#include <QList>

class QWidget;
class SnackBar;

/// The snack bars below `root` that would show if `root` did.
QList<SnackBar *> visibleSnackBars(const QWidget &root);
