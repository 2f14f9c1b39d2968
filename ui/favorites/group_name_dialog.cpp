/*
 * Asks for a group name in a one-field form and hands the result to a coroutine. The field's text
 * is the state: each change rewrites the counter, and prompt() copies it out once the dialog has
 * closed. Save and Cancel end the dialog through accept() and reject(), whose result code decides
 * whether prompt() returns the text.
 */
#include "ui/favorites/group_name_dialog.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 352;

} // namespace

GroupNameDialog::GroupNameDialog(const QString &initial, QWidget *parent)
    : FormDialog(QStringLiteral("group-name-dialog"), kColumnWidth, parent),
      field_(new QLineEdit(this)), counter_(FormStyle::supportingText(this)) {
    setTitle(
        initial.isEmpty()
            ? l10n::tr(this, QStringLiteral("新建收藏分组"), QStringLiteral("New favorite group"))
            : l10n::tr(this, QStringLiteral("修改分组名称"), QStringLiteral("Rename group")));

    QLabel *label = FormStyle::fieldLabel(field_, this);
    label->setText(l10n::tr(this, QStringLiteral("分组名称"), QStringLiteral("Group name")));
    label->setObjectName(QStringLiteral("group-name-label"));
    field_->setObjectName(QStringLiteral("group-name-field"));
    // Set before the text, so that a longer initial name is cut to the limit too.
    field_->setMaxLength(kMaxLength);
    field_->setText(initial);
    field_->setAccessibleName(label->text());
    counter_->setObjectName(QStringLiteral("group-name-counter"));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(field_, &QLineEdit::textChanged, this, &GroupNameDialog::updateCounter);
    // The initial text was set before the signal was connected, so the counter needs this first
    // call; a new group starts at "0/40".
    updateCounter();

    body()->setSpacing(4);
    body()->addWidget(label);
    body()->addWidget(field_);
    body()->addWidget(counter_);

    cancel_ = addTextAction(QStringLiteral("dialog-cancel"),
                            l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")));
    accept_ = addFilledAction(QStringLiteral("dialog-accept"),
                              l10n::tr(this, QStringLiteral("保存"), QStringLiteral("Save")));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, accept_);
    field_->setFocus(Qt::OtherFocusReason);
}

QString GroupNameDialog::text() const {
    return field_->text();
}

void GroupNameDialog::updateCounter() {
    // size() counts UTF-16 units, as the field's limit does: "Jazz" gives "4/40", while an emoji
    // outside the basic plane counts as two.
    counter_->setText(QStringLiteral("%1/%2").arg(field_->text().size()).arg(kMaxLength));
}

QCoro::Task<std::optional<QString>> GroupNameDialog::prompt(QWidget *parent, QString initial) {
    QPointer<GroupNameDialog> dialog = new GroupNameDialog(initial, parent);
    const int result = co_await DialogOutcome::show(dialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    // Copied while the dialog still exists. Saving an empty field returns an empty string, which
    // differs from the nullopt of a dismissal.
    const QString text = dialog->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return text;
}
