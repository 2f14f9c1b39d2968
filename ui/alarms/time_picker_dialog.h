#pragma once

#include "ui/widgets/form_dialog.h"

#include <QCoroTask>

#include <QTime>

#include <optional>

class QPushButton;
class TimeField;

/// Picks a time of day on the clock of its parent's locale: the time is typed, or its hour and
/// minute are stepped with the arrow keys; Enter keeps the time, Esc cancels. OK waits for a
/// text that names a time.
class TimePickerDialog : public FormDialog {
    Q_OBJECT

public:
    TimePickerDialog(QTime time, const QString &title, QWidget *parent);

    [[nodiscard]] TimeField *editor() const { return editor_; }
    [[nodiscard]] QTime time() const;
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }

    /// Shows the picker over `parent` on `time`, titled with what is picked; the picked time, or
    /// nothing when cancelled.
    static QCoro::Task<std::optional<QTime>> pick(QWidget *parent, QTime time, QString title);

private:
    TimeField *editor_;
    QPushButton *cancel_;
    QPushButton *accept_;
};
