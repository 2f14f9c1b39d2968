#pragma once

#include "ui/widgets/form_dialog.h"

#include <QString>

class QLabel;
class QLineEdit;

/// Asks for the playback proxy's URL. Save closes the dialog only for an HTTP, SOCKS4 or
/// SOCKS5 URL with a host and without user information, query or fragment; otherwise the
/// field shows why and the dialog stays open. An empty field is never accepted.
class ProxyDialog : public FormDialog {
    Q_OBJECT

public:
    ProxyDialog(const QString &proxyUrl, QWidget *parent = nullptr);

    /// The URL as accepted: the field's text, trimmed.
    [[nodiscard]] QString proxyUrl() const;
    /// The field's error text; empty when there is none.
    [[nodiscard]] QString fieldError() const;
    /// Whether Save accepts `text`.
    [[nodiscard]] static bool acceptable(const QString &text);

private:
    void save();

    QLineEdit *field_;
    QLabel *error_;
};
