/*
 * Asks for a proxy URL in a one-field form and keeps the dialog open until the text passes the
 * check. A click on the save button runs save(), which asks acceptable() and then either closes
 * the dialog with accept() or puts an error on the field. proxyUrl() trims the text just as
 * acceptable() does, so the string the caller reads after acceptance is the one that was checked.
 */
#include "ui/me/proxy_dialog.h"

#include "core/settings/device_settings.h"
#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kWidth = 380;

} // namespace

ProxyDialog::ProxyDialog(const QString &proxyUrl, QWidget *parent)
    : FormDialog(QStringLiteral("proxy-dialog"), kWidth, parent), field_(new QLineEdit(this)),
      error_(FormStyle::errorText(QStringLiteral("proxy-url-error"), this)) {
    setTitle(text("代理服务器配置", "Proxy server configuration"));
    field_->setObjectName(QStringLiteral("proxy-url"));
    field_->setText(proxyUrl);
    field_->setPlaceholderText(QStringLiteral("socks5://127.0.0.1:7890"));
    field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    auto *label = FormStyle::fieldLabel(field_, this);
    label->setText(text("HTTP / SOCKS4 / SOCKS5 代理地址", "HTTP / SOCKS4 / SOCKS5 proxy URL"));
    body()->addWidget(label);
    body()->addWidget(field_);
    body()->addWidget(error_);

    QPushButton *cancel = addTextAction(QStringLiteral("proxy-cancel"), text("取消", "Cancel"));
    QPushButton *saveButton = addFilledAction(QStringLiteral("proxy-save"), text("保存", "Save"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &ProxyDialog::save);

    field_->setFocus(Qt::OtherFocusReason);
}

QString ProxyDialog::proxyUrl() const {
    return field_->text().trimmed();
}

QString ProxyDialog::fieldError() const {
    return error_->text();
}

// Spaces around the URL do not count against it, since the text is trimmed first. An empty
// optional and an invalid_argument both mean refusal; an exception of another type goes on to the
// caller.
bool ProxyDialog::acceptable(const QString &text) {
    // The same rules the controller applies when it takes the URL.
    try {
        return DeviceSettings::streamProxy(true, text.trimmed()).has_value();
    } catch (const std::invalid_argument &) {
        return false;
    }
}

// Cancel goes straight to reject(), so the text is checked on this path only.
void ProxyDialog::save() {
    if (acceptable(field_->text())) {
        accept();
        return;
    }
    FormStyle::setError(error_,
                        text("请输入不含账号密码的 HTTP、SOCKS4 或 SOCKS5 代理地址",
                             "Enter an HTTP, SOCKS4, or SOCKS5 proxy URL without a username or "
                             "password"),
                        field_);
}
