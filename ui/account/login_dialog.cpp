/*
 * Shows one form for both signing in and creating an account, and runs the login call as a
 * coroutine. The state is createAccount_, busy_ and error_; rebuild() derives the visible texts,
 * the nickname row and the buttons' enabled state from them, so it has to run after a change that
 * should show. submitPassword() checks the input, sets busy_, awaits the controller, then accepts
 * the dialog or shows the failure. While busy_ is set, closing and switching mode are refused.
 * Layout changes come back through event(), which resizes the window.
 */
#include "ui/account/login_dialog.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/account/account_form_rules.h"
#include "ui/widgets/fitting_button.h"
#include "ui/widgets/form_style.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 350;
constexpr int kMargin = 24;

} // namespace

LoginDialog::LoginDialog(RadioController &controller, QWidget *parent)
    : QDialog(parent), controller_(controller), title_(FormStyle::title(this)),
      emailField_(new QLineEdit(this)), passwordField_(new QLineEdit(this)),
      nicknameField_(new QLineEdit(this)),
      errorLine_(FormStyle::errorText(QStringLiteral("login-error"), this)),
      switchMode_(new FittingButton(this)), cancel_(new FittingButton(this)),
      submit_(new FittingButton(this)) {
    setObjectName(QStringLiteral("login-dialog"));
    setModal(true);
    // Three buttons share one row: their labels get all the room there is.
    FormStyle::install(this, QStringLiteral("QWidget#login-actions-row QPushButton { "
                                            "padding-left: 4px; padding-right: 4px; }"));

    // The labels are made here and not in the initializer list: emailLabel_ is declared before
    // emailField_, so there it would be initialized first and read a field pointer that is not set
    // yet. The same holds for the other two pairs.
    emailLabel_ = FormStyle::fieldLabel(emailField_, this);
    passwordLabel_ = FormStyle::fieldLabel(passwordField_, this);
    nicknameLabel_ = FormStyle::fieldLabel(nicknameField_, this);
    title_->setObjectName(QStringLiteral("login-title"));

    emailField_->setObjectName(QStringLiteral("login-email"));
    emailField_->setPlaceholderText(QStringLiteral("name@example.com"));
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                     Qt::ImhNoPredictiveText);
    passwordField_->setObjectName(QStringLiteral("login-password"));
    FormStyle::makeSecret(passwordField_);
    nicknameField_->setObjectName(QStringLiteral("login-nickname"));

    switchMode_->setObjectName(QStringLiteral("login-switch-mode"));
    cancel_->setObjectName(QStringLiteral("login-cancel"));
    submit_->setObjectName(QStringLiteral("login-submit"));
    FormStyle::makeText(switchMode_);
    FormStyle::makeText(cancel_);
    FormStyle::makeFilled(submit_);
    // Enter in one of the fields presses this button; while it is disabled, Enter submits nothing.
    submit_->setDefault(true);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(emailLabel_);
    column->addWidget(emailField_);
    column->addSpacing(12);
    column->addWidget(passwordLabel_);
    column->addWidget(passwordField_);
    column->addSpacing(12);
    column->addWidget(nicknameLabel_);
    column->addWidget(nicknameField_);
    column->addSpacing(8);
    column->addWidget(errorLine_);
    auto *fields = new QWidget(this);
    fields->setFixedWidth(kColumnWidth);
    fields->setLayout(column);

    // Three equal shares of the dialog's width; long labels shrink instead of wrapping.
    auto *actionsRow = new QWidget(this);
    actionsRow->setObjectName(QStringLiteral("login-actions-row"));
    auto *actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    // Ignored drops the labels' own widths from the layout, so only the equal stretch counts: in a
    // 350 px row with two gaps of 8 px each button gets (350 - 16) / 3, about 111 px.
    for (FittingButton *button : {switchMode_, cancel_, submit_}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        actions->addWidget(button, 1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin - 8);
    layout->setSpacing(16);
    layout->addWidget(title_);
    layout->addWidget(fields);
    layout->addWidget(actionsRow);

    connect(switchMode_, &QPushButton::clicked, this, &LoginDialog::toggleMode);
    connect(cancel_, &QPushButton::clicked, this, &LoginDialog::reject);
    connect(submit_, &QPushButton::clicked, this, [this] { runDetached(this, submitPassword()); });

    rebuild();
    emailField_->setFocus(Qt::OtherFocusReason);
}

LoginDialog::~LoginDialog() = default;

// Cancel and Esc both arrive here. A running login cannot be called off, so the request is dropped
// until busy_ is cleared.
void LoginDialog::reject() {
    if (!busy_) {
        QDialog::reject();
    }
}

void LoginDialog::closeEvent(QCloseEvent *event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The fixed field column sets the width: 350 plus two margins of 24 gives 398 px. The height is
// then asked for that width, because wrapped text needs more lines the narrower it is.
QSize LoginDialog::sizeHint() const {
    const int width = layout()->totalMinimumSize().width();
    return {width, layout()->totalHeightForWidth(width)};
}

// The base class handles the event first; adjustSize() then takes the new sizeHint(). Before the
// dialog is shown there is nothing to correct, so hidden dialogs are skipped.
bool LoginDialog::event(QEvent *event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        adjustSize();
    }
    return handled;
}

void LoginDialog::rebuild() {
    const auto text = [this](const char *zh, const char *en) {
        return l10n::tr(this, QString::fromUtf8(zh), QString::fromUtf8(en));
    };
    const QString title =
        createAccount_ ? text("创建账号", "Create account") : text("登录", "Sign in");
    setWindowTitle(title);
    title_->setText(title);
    emailLabel_->setText(text("Email（邮箱）", "Email"));
    passwordLabel_->setText(text("密码（至少 8 位）", "Password (at least 8 characters)"));
    nicknameLabel_->setText(text("昵称", "Nickname"));
    nicknameLabel_->setVisible(createAccount_);
    nicknameField_->setVisible(createAccount_);
    FormStyle::setError(errorLine_, error_);

    switchMode_->setText(createAccount_ ? text("已有账号", "Already have an account")
                                        : text("注册", "Register"));
    cancel_->setText(text("取消", "Cancel"));
    submit_->setText(busy_ ? text("请稍候…", "Please wait…")
                           : (createAccount_ ? text("注册", "Register") : text("登录", "Sign in")));
    // Focus has to be parked before the buttons are disabled, since disabling the focused one
    // passes its focus on, and restored only after they are enabled, since restore() skips a
    // disabled control.
    if (busy_) {
        parkedFocus_.park({switchMode_, cancel_, submit_});
    }
    for (FittingButton *button : {switchMode_, cancel_, submit_}) {
        button->setEnabled(!busy_);
    }
    if (!busy_) {
        parkedFocus_.restore();
    }
}

// Typed texts and a shown error survive the switch; only the title, the nickname row and the
// button labels change.
void LoginDialog::toggleMode() {
    if (busy_) {
        return;
    }
    createAccount_ = !createAccount_;
    rebuild();
}

void LoginDialog::setErrorLine(const QString &text) {
    error_ = text;
    rebuild();
}

// Runs on the dialog's thread up to the co_await and resumes there with the outcome. A failed
// check returns before busy_ is set, so the form stays usable and only the error line changes.
QCoro::Task<> LoginDialog::submitPassword() {
    if (busy_) {
        co_return;
    }
    const QString email = emailField_->text().trimmed();
    if (!accountform::validEmail(email)) {
        setErrorLine(l10n::tr(this, QStringLiteral("请输入有效的 Email 邮箱地址"),
                              QStringLiteral("Enter a valid email address")));
        co_return;
    }
    // Blanks around a password are part of it.
    const QString password = passwordField_->text();
    if (!accountform::validPasswordLength(password)) {
        setErrorLine(l10n::tr(this, QStringLiteral("密码需为 8–256 位"),
                              QStringLiteral("Password must be 8–256 characters")));
        co_return;
    }
    // Set before the await, so a second submit returns at the top. Clearing error_ in the same
    // step removes the message of the previous attempt.
    busy_ = true;
    error_.clear();
    rebuild();

    // The dialog may be destroyed while the login is pending; the guard turns null then, and no
    // member may be touched after the await until it has been checked.
    QPointer<LoginDialog> guard(this);
    std::exception_ptr failure;
    try {
        co_await controller_.login(email, password, nicknameField_->text().trimmed(),
                                   createAccount_);
    } catch (...) {
        // Only stored here, because the handler must not use the dialog before the guard is
        // checked.
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (!failure) {
        // Busy stays set: the dialog is done.
        accept();
        co_return;
    }
    error_ = errorText(failure);
    busy_ = false;
    rebuild();
}
