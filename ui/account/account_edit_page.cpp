/*
 * Builds the account page and runs its two operations, saving and deleting, as coroutines. The
 * constructor creates the widgets once without texts; rebuild then derives labels, visibility and
 * enabled state from the profile, error_ and busy_, and runs again whenever one of the last two
 * changes. Both operations check their input first and end in runBusy, which awaits the account
 * call and then either shows the error or closes the page. busy_ admits one account call at a
 * time. The page can be destroyed during any wait, so code after a wait tests a guard before it
 * touches a member.
 */
#include "ui/account/account_edit_page.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "platform/json/json_text.h"
#include "ui/account/account_form_rules.h"
#include "ui/account/delete_account_dialog.h"
#include "ui/account/delete_apple_account_dialog.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/page_stack.h"
#include "ui/widgets/radio_theme.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr char16_t kArrowBack = 0xe5c4;
constexpr int kBarHeight = 64;
constexpr int kColumnWidth = 560;
// Counted in code points after trimming, so a name of 60 emoji outside the basic plane fits
// although it takes 120 UTF-16 units. The refusal text in saveRefusal repeats the number.
constexpr qsizetype kMaxName = 60;

const char *const kPageRules = R"css(
AccountEditPage { background: #F3FAFF; }
QWidget#account-app-bar { background: #FFFFFF; }
QLabel#account-title { color: #4F93F6; font-size: 22px; }
QScrollArea#account-scroll, QWidget#account-content { background: transparent; border: none; }
)css";

// None when there is no profile. The constructor shows that as an empty field, while save counts a
// missing stored value as changed.
std::optional<QString> profileText(const std::optional<nlohmann::ordered_json> &profile,
                                   const char *key) {
    return profile ? jsonText(*profile, key) : std::nullopt;
}

QFrame *card(QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setProperty("role", QStringLiteral("card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

} // namespace

AccountEditPage::AccountEditPage(RadioController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("account-edit-page"));
    // Without this attribute Qt paints no style sheet background for a QWidget subclass, and the
    // page's background rule would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    FormStyle::install(this, QString::fromUtf8(kPageRules));

    // The app bar: back, then the title.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("account-app-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(kBarHeight);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("account-back"));
    back_->setProperty("role", QStringLiteral("icon-button"));
    back_->setIcon(MaterialIcons::icon(kArrowBack, QColor(RadioTheme::kAppBarForeground)));
    back_->setIconSize(QSize(24, 24));
    back_->setFixedSize(40, 40);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setAutoRaise(true);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("account-title"));
    title_->setTextFormat(Qt::PlainText);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);

    // First card: the profile.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("account-content"));
    auto *profileCard = card(content);
    email_ = new QLineEdit(profileCard);
    email_->setObjectName(QStringLiteral("profile-email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                Qt::ImhNoPredictiveText);
    emailLabel_ = FormStyle::fieldLabel(email_, profileCard);
    emailNote_ = FormStyle::supportingText(profileCard);
    name_ = new QLineEdit(profileCard);
    name_->setObjectName(QStringLiteral("profile-name"));
    nameLabel_ = FormStyle::fieldLabel(name_, profileCard);

    // The three password fields share a container so that rebuild can hide them with one call. The
    // spacing above them also belongs to the container's layout, so no gap stays behind.
    passwordFields_ = new QWidget(profileCard);
    currentPassword_ = new QLineEdit(passwordFields_);
    currentPassword_->setObjectName(QStringLiteral("profile-current-password"));
    currentPasswordLabel_ = FormStyle::fieldLabel(currentPassword_, passwordFields_);
    currentPasswordNote_ = FormStyle::supportingText(passwordFields_);
    newPassword_ = new QLineEdit(passwordFields_);
    newPassword_->setObjectName(QStringLiteral("profile-new-password"));
    newPasswordLabel_ = FormStyle::fieldLabel(newPassword_, passwordFields_);
    confirmPassword_ = new QLineEdit(passwordFields_);
    confirmPassword_->setObjectName(QStringLiteral("profile-confirm-password"));
    confirmPasswordLabel_ = FormStyle::fieldLabel(confirmPassword_, passwordFields_);
    for (QLineEdit *field : {currentPassword_, newPassword_, confirmPassword_}) {
        FormStyle::makeSecret(field);
    }
    auto *passwords = new QVBoxLayout(passwordFields_);
    passwords->setContentsMargins(0, 0, 0, 0);
    passwords->setSpacing(4);
    passwords->addSpacing(12);
    passwords->addWidget(currentPasswordLabel_);
    passwords->addWidget(currentPassword_);
    passwords->addWidget(currentPasswordNote_);
    passwords->addSpacing(12);
    passwords->addWidget(newPasswordLabel_);
    passwords->addWidget(newPassword_);
    passwords->addSpacing(12);
    passwords->addWidget(confirmPasswordLabel_);
    passwords->addWidget(confirmPassword_);

    errorLine_ = FormStyle::errorText(QStringLiteral("profile-error"), profileCard);
    save_ = FormStyle::filledButton(QStringLiteral("profile-save"), profileCard);

    auto *profileLayout = new QVBoxLayout(profileCard);
    profileLayout->setContentsMargins(20, 20, 20, 20);
    profileLayout->setSpacing(4);
    profileLayout->addWidget(emailLabel_);
    profileLayout->addWidget(email_);
    profileLayout->addWidget(emailNote_);
    profileLayout->addSpacing(12);
    profileLayout->addWidget(nameLabel_);
    profileLayout->addWidget(name_);
    profileLayout->addWidget(passwordFields_);
    profileLayout->addSpacing(8);
    profileLayout->addWidget(errorLine_);
    profileLayout->addSpacing(8);
    profileLayout->addWidget(save_, 0, Qt::AlignRight);

    // Second card: deletion.
    auto *deleteCard = card(content);
    deleteTitle_ = FormStyle::title(deleteCard, true);
    deleteTitle_->setObjectName(QStringLiteral("delete-account-title"));
    deleteText_ = FormStyle::bodyText(deleteCard);
    delete_ = FormStyle::outlinedDangerButton(QStringLiteral("delete-account"), deleteCard);
    auto *deleteLayout = new QVBoxLayout(deleteCard);
    deleteLayout->setContentsMargins(20, 20, 20, 20);
    deleteLayout->setSpacing(8);
    deleteLayout->addWidget(deleteTitle_);
    deleteLayout->addWidget(deleteText_);
    deleteLayout->addSpacing(8);
    deleteLayout->addWidget(delete_, 0, Qt::AlignRight);

    // A readable column in the middle of a wide window.
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(profileCard);
    column->addWidget(deleteCard);
    column->addStretch(1);
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    contentLayout->addStretch(1);
    // The large stretch gives the column nearly all the width until the cards reach their maximum;
    // after that the outer stretches share the rest. With content 1000 pixels wide, 968 remain
    // inside the margins, the column takes 560 and each side 204.
    contentLayout->addLayout(column, 100);
    contentLayout->addStretch(1);
    profileCard->setMaximumWidth(kColumnWidth);
    deleteCard->setMaximumWidth(kColumnWidth);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("account-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. With the horizontal scroll bar switched off,
    // content wider than the window could not be reached.
    scroll->setWidgetResizable(true);
    // The controls inside take the focus; the area scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll, 1);

    // Filled once: later changes of the profile do not overwrite what is being typed.
    const auto &profile = controller_.session().account();
    email_->setText(profileText(profile, "account").value_or(QString()));
    name_->setText(profileText(profile, "nickname").value_or(QString()));

    connect(back_, &QToolButton::clicked, this, &AccountEditPage::closePage);
    connect(save_, &QPushButton::clicked, this, [this] { runDetached(this, save()); });
    connect(delete_, &QPushButton::clicked, this, [this] { runDetached(this, deleteAccount()); });
    // Enter in any field saves, as in a desktop form.
    for (QLineEdit *field : {email_, name_, currentPassword_, newPassword_, confirmPassword_}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { runDetached(this, save()); });
    }

    // The labels and buttons have no text until this first call, which also applies the read-only
    // and hidden states for accounts without a password.
    rebuild();
    setFocusProxy(email_);
}

AccountEditPage::~AccountEditPage() = default;

// Can be repeated at any time: it sets labels, states and the error line but never the text of an
// input field, so typing survives a refusal or a failed call.
void AccountEditPage::rebuild() {
    const auto text = [this](const char *zh, const char *en) {
        return l10n::tr(this, QString::fromUtf8(zh), QString::fromUtf8(en));
    };
    const bool withPassword = hasPassword();
    title_->setText(text("修改账号信息", "Edit account"));
    // The toolkit's own back control carries its own translated name.
    back_->setToolTip(locale().language() == QLocale::Chinese
                          ? QStringLiteral("返回")
                          : QCoreApplication::translate("QFileDialog", "Back"));
    // The button shows only an icon, so assistive tools need a name. It is read back from the
    // tooltip, which therefore has to be set first.
    back_->setAccessibleName(back_->toolTip());

    emailLabel_->setText(text("Email（邮箱）", "Email"));
    // Read-only rather than disabled, so the address can still be selected and copied.
    email_->setReadOnly(!withPassword);
    emailNote_->setText(text("邮箱由 Apple 账号提供", "Email is provided by your Apple account"));
    emailNote_->setVisible(!withPassword);
    nameLabel_->setText(text("名称", "Name"));
    passwordFields_->setVisible(withPassword);
    currentPasswordLabel_->setText(text("当前密码", "Current password"));
    currentPasswordNote_->setText(
        text("修改邮箱或密码时填写", "Required to change email or password"));
    newPasswordLabel_->setText(text("新密码（至少 8 位）", "New password (at least 8 characters)"));
    confirmPasswordLabel_->setText(text("确认新密码", "Confirm new password"));
    FormStyle::setError(errorLine_, error_);
    save_->setText(text("保存修改", "Save changes"));

    deleteTitle_->setText(text("删除账号", "Delete account"));
    deleteText_->setText(text("永久删除账号及云端同步数据。本机录音不会被删除。",
                              "Permanently delete your account and cloud sync data. Recordings "
                              "on this device will remain."));
    delete_->setText(text("删除账号", "Delete account"));

    // Qt takes the focus away from a widget that is disabled, so parking comes before setEnabled.
    // Restoring comes after it, because a disabled button cannot receive focus. With no operation
    // running, as on the first rebuild, restore is called with nothing parked.
    if (busy_) {
        parkedFocus_.park({save_, delete_});
    }
    save_->setEnabled(!busy_);
    delete_->setEnabled(!busy_);
    if (!busy_) {
        parkedFocus_.restore();
    }
}

void AccountEditPage::setBusy(bool busy) {
    busy_ = busy;
    rebuild();
}

// Only a literal false in the profile means no password; a missing key, a null or a 0 counts as
// having one. The is_boolean test must precede get<bool>, which throws on other types.
bool AccountEditPage::hasPassword() const {
    const auto &profile = controller_.session().account();
    if (!profile || !profile->is_object()) {
        return true;
    }
    const auto found = profile->find("hasPassword");
    return found == profile->end() || !found->is_boolean() || found->get<bool>();
}

// In a page stack, membership decides rather than visibility: a page covered by another one still
// counts as shown. closing_ is tested first, so a page that has begun to leave is not shown even
// if the stack still holds it.
bool AccountEditPage::shown() const {
    if (closing_) {
        return false;
    }
    if (PageStack *stack = PageStack::of(this)) {
        return stack->indexOf(const_cast<AccountEditPage *>(this)) >= 0;
    }
    return isVisible();
}

void AccountEditPage::closePage() {
    if (!shown()) {
        return;
    }
    // Set before the page is popped or closed, so that a second call arriving meanwhile stops at
    // the shown() check above.
    closing_ = true;
    PageStack *stack = PageStack::of(this);
    // pop takes no argument, so it is called only when this page is the top one.
    if (stack && stack->top() == this) {
        stack->pop();
    } else if (!stack) {
        close();
    }
}

// The order of the checks decides which message the user sees when several apply. Sign-in comes
// first because hasPassword also answers true without a profile, so the next check would let a
// signed-out user pass.
QString AccountEditPage::saveRefusal(bool emailChanged, bool passwordChange) const {
    const auto text = [this](const char *zh, const char *en) {
        return l10n::tr(this, QString::fromUtf8(zh), QString::fromUtf8(en));
    };
    if (!controller_.session().account()) {
        return text("请先登录你的账号", "Sign in first");
    }
    // rebuild already locks or hides these fields, but hiding a field does not clear it, so text
    // entered earlier could still arrive here.
    if (!hasPassword() && (emailChanged || passwordChange)) {
        return text("Apple 登录账号不能直接修改邮箱或密码",
                    "Apple sign-in accounts cannot directly change email or password");
    }
    if (!accountform::validEmail(email_->text().trimmed())) {
        return text("请输入有效的 Email 邮箱地址", "Enter a valid email address");
    }
    const qsizetype nameLength = accountform::codePoints(name_->text().trimmed());
    if (nameLength < 1 || nameLength > kMaxName) {
        return text("名称需为 1–60 位", "Name must be 1–60 characters");
    }
    // Passwords are not trimmed, unlike the e-mail and the name: leading and trailing spaces count
    // towards the length and take part in the comparison below.
    if (passwordChange && !accountform::validPasswordLength(newPassword_->text())) {
        return text("密码需为 8–256 位", "Password must be 8–256 characters");
    }
    if (passwordChange && confirmPassword_->text() != newPassword_->text()) {
        return text("两次输入的新密码不一致", "New passwords do not match");
    }
    // A change of the name alone needs no current password.
    if ((emailChanged || passwordChange) && currentPassword_->text().isEmpty()) {
        return text("请输入当前密码", "Enter your current password");
    }
    // An empty string means that nothing is refused; save tests for exactly that.
    return {};
}

QCoro::Task<> AccountEditPage::save() {
    if (busy_) {
        co_return;
    }
    const auto &profile = controller_.session().account();
    const QString email = email_->text().trimmed();
    const QString name = name_->text().trimmed();
    const auto storedEmail = profileText(profile, "account");
    const auto storedName = profileText(profile, "nickname");
    // The service keeps e-mails in lower case; typing another case changes nothing.
    const bool emailChanged = !storedEmail || email.toLower() != *storedEmail;
    const bool nameChanged = !storedName || name != *storedName;
    // The new password field alone decides. A current password typed without a new one changes
    // nothing by itself.
    const bool passwordChange = !newPassword_->text().isEmpty();

    // Runs before the test for changes, so even an untouched form is refused if its e-mail or name
    // breaks the rules.
    if (const QString refusal = saveRefusal(emailChanged, passwordChange); !refusal.isEmpty()) {
        error_ = refusal;
        rebuild();
        co_return;
    }
    // Nothing differs from the stored profile, so the page closes without calling the service.
    if (!emailChanged && !nameChanged && !passwordChange) {
        closePage();
        co_return;
    }

    // Named before the wait: GCC 12 releases the result of a conditional expression twice when
    // it stands in the co_await's own expression, which freed the field's text under it.
    std::optional<QString> currentPassword;
    // Stays none for a change of the name alone, even if something was typed into the field.
    if (emailChanged || passwordChange) {
        currentPassword = currentPassword_->text();
    }
    std::optional<QString> newPassword;
    if (passwordChange) {
        newPassword = newPassword_->text();
    }
    // The e-mail and name are passed even when unchanged; the passwords are none unless needed.
    // The call moves the captured passwords out, which is why the lambda is mutable and must run
    // only once, as runBusy does.
    std::function<QCoro::Task<>()> update = [this, email, name,
                                             currentPassword = std::move(currentPassword),
                                             newPassword = std::move(newPassword)]() mutable {
        return controller_.session().updateProfile(email, std::move(currentPassword),
                                                   std::move(newPassword), name);
    };
    co_await runBusy(std::move(update));
}

QCoro::Task<> AccountEditPage::deleteAccount() {
    if (busy_) {
        co_return;
    }
    if (hasPassword()) {
        co_await deleteWithPassword();
    } else {
        co_await deleteWithoutPassword();
    }
}

QCoro::Task<> AccountEditPage::deleteWithPassword() {
    // The dialog is a child of the page and dies with it, so either pointer can be null after the
    // wait. The guard lives in the coroutine's frame and stays valid even when `this` does not.
    QPointer<AccountEditPage> guard(this);
    QPointer<DeleteAccountDialog> dialog = new DeleteAccountDialog(this);
    const int result = co_await DialogOutcome::show(dialog);
    // Copied out before the dialog is released. deleteLater leaves the destruction to the event
    // loop, as this coroutine may be resuming from within one of the dialog's own signals.
    const QString password = dialog ? dialog->password() : QString();
    if (dialog) {
        dialog->deleteLater();
    }
    // The order matters: `guard` must be tested before shown() and before busy_, which is read
    // through `this`. busy_ is checked again because it is not set while the dialog is open, so a
    // save may have started in the meantime.
    if (result != QDialog::Accepted || !guard || !guard->shown() || busy_) {
        co_return;
    }
    std::function<QCoro::Task<>()> deletion = [this, password] {
        return controller_.session().deleteAccount(password);
    };
    co_await runBusy(std::move(deletion));
}

// Follows the same steps as deleteWithPassword, with the same checks after the wait, but the
// dialog's acceptance is all that is needed.
QCoro::Task<> AccountEditPage::deleteWithoutPassword() {
    QPointer<AccountEditPage> guard(this);
    QPointer<DeleteAppleAccountDialog> dialog = new DeleteAppleAccountDialog(this);
    const int result = co_await DialogOutcome::show(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    if (result != QDialog::Accepted || !guard || !guard->shown() || busy_) {
        co_return;
    }
    std::function<QCoro::Task<>()> deletion = [this] {
        return controller_.session().deleteAppleAccount();
    };
    co_await runBusy(std::move(deletion));
}

QCoro::Task<> AccountEditPage::runBusy(std::function<QCoro::Task<>()> start) {
    // Set before the first wait, so a second click or Enter finds busy_ true and returns. The old
    // error is cleared in the same rebuild.
    busy_ = true;
    error_.clear();
    rebuild();
    QPointer<AccountEditPage> guard(this);
    // The exception is kept rather than reported in the handler, because success and failure alike
    // must first learn whether the page still exists.
    std::exception_ptr failure;
    try {
        co_await start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || !guard->shown()) {
        co_return;
    }
    if (failure) {
        error_ = errorText(failure);
    }
    // error_ is already set here, so this one rebuild shows the message and enables the buttons
    // together.
    setBusy(false);
    if (!failure) {
        // Comes last because leaving may end the page's life; no member is used afterwards. After
        // a failure the page stays open with the typed text, ready for another try.
        closePage();
    }
}
