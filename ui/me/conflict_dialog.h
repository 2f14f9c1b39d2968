#pragma once

#include "ui/widgets/form_dialog.h"

#include <QCoroTask>

class HomeContext;

/// Lets the user settle a sync conflict: Later (also Esc) leaves it open, Use cloud and Keep
/// this device end it through RadioController::resolveConflict().
class ConflictDialog : public FormDialog {
    Q_OBJECT

public:
    /// Result codes besides Rejected (Later).
    static constexpr int kUseCloud = 2;
    static constexpr int kKeepThisDevice = 3;

    explicit ConflictDialog(QWidget *parent = nullptr);

    /// Shows the dialog over `home` and applies the choice through the home screen's act().
    static QCoro::Task<> ask(HomeContext &home);
};
