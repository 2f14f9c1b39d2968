#pragma once

#include "ui/widgets/form_dialog.h"

#include <QString>

/// Offers a new release: its version in the title, its notes and how to install it.
/// Accepted means Download update.
class UpdateDialog : public FormDialog {
    Q_OBJECT

public:
    /// `version`: the release's version as text; `notes`: what the release brings.
    UpdateDialog(const QString &version, const QString &notes, QWidget *parent = nullptr);

    [[nodiscard]] QString message() const;

private:
    QString message_;
};
