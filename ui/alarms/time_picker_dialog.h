#pragma once

#include "ui/account/form_dialog.h"

#include <QCoroTask>

#include <QTime>

#include <optional>

class QPushButton;
class QTimeEdit;

/// Picks a time of day in the locale's format: the hour and minute are typed or stepped with the
/// arrow keys; Enter keeps the time, Esc cancels.
class TimePickerDialog : public FormDialog {
    Q_OBJECT

public:
    TimePickerDialog(QTime time, const QString &title, QWidget *parent);

    [[nodiscard]] QTimeEdit *editor() const { return editor_; }
    [[nodiscard]] QTime time() const;
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }

    /// Shows the picker over `parent` on `time`; the picked time, or nothing when cancelled.
    static QCoro::Task<std::optional<QTime>> pick(QWidget *parent, QTime time, QString title);

private:
    QTimeEdit *editor_;
    QPushButton *cancel_;
    QPushButton *accept_;
};
