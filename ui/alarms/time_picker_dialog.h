#pragma once

#include "ui/favorites/modal_dialog.h"

#include <QTime>

#include <optional>

class QTimeEdit;

/// Picks a time of day in the locale's format: the hour and minute are typed or stepped with the
/// arrow keys; Enter keeps the time, Esc cancels.
class TimePickerDialog : public ModalDialog {
    Q_OBJECT

public:
    TimePickerDialog(QTime time, const QString &title, QWidget *parent);

    [[nodiscard]] QTimeEdit *editor() const { return editor_; }
    [[nodiscard]] QTime time() const;

    /// Shows the picker over `parent` on `time`; the picked time, or nothing when cancelled.
    static QCoro::Task<std::optional<QTime>> pick(QWidget *parent, QTime time, QString title);

private:
    QTimeEdit *editor_;
};
