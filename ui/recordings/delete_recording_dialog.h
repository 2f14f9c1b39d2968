#pragma once

#include <QDialog>

class QPushButton;

/// Asks before a recording is deleted: "Delete" accepts, "Cancel" and Esc reject. Cancel starts
/// with the focus and is the default button, so a stray Enter deletes nothing.
class DeleteRecordingDialog : public QDialog {
    Q_OBJECT

public:
    DeleteRecordingDialog(const QString &stationName, QWidget *parent);

    [[nodiscard]] QPushButton *deleteButton() const { return delete_; }
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }

private:
    QPushButton *cancel_;
    QPushButton *delete_;
};
