#include "ui/favorites/group_name_dialog.h"

#include "base/l10n/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

GroupNameDialog::GroupNameDialog(const QString &initial, QWidget *parent)
    : ModalDialog(parent), field_(new QLineEdit(this)), counter_(new QLabel(this)) {
    setObjectName(QStringLiteral("group-name-dialog"));
    setHeadline(
        initial.isEmpty()
            ? l10n::tr(this, QStringLiteral("新建收藏分组"), QStringLiteral("New favorite group"))
            : l10n::tr(this, QStringLiteral("修改分组名称"), QStringLiteral("Rename group")));

    auto *label =
        new QLabel(l10n::tr(this, QStringLiteral("分组名称"), QStringLiteral("Group name")), this);
    label->setObjectName(QStringLiteral("group-name-label"));
    label->setProperty("role", QStringLiteral("field-label"));
    label->setBuddy(field_);
    field_->setObjectName(QStringLiteral("group-name-field"));
    field_->setMaxLength(kMaxLength);
    field_->setText(initial);
    field_->setAccessibleName(label->text());
    counter_->setObjectName(QStringLiteral("group-name-counter"));
    counter_->setProperty("role", QStringLiteral("field-counter"));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(field_, &QLineEdit::textChanged, this, &GroupNameDialog::updateCounter);
    updateCounter();

    body()->setSpacing(4);
    body()->addWidget(label);
    body()->addWidget(field_);
    body()->addWidget(counter_);

    cancelButton()->setText(l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")));
    acceptButton()->setText(l10n::tr(this, QStringLiteral("保存"), QStringLiteral("Save")));
    setTabOrder(field_, cancelButton());
    setTabOrder(cancelButton(), acceptButton());
    field_->setFocus(Qt::OtherFocusReason);
}

QString GroupNameDialog::text() const {
    return field_->text();
}

void GroupNameDialog::updateCounter() {
    counter_->setText(QStringLiteral("%1/%2").arg(field_->text().size()).arg(kMaxLength));
}

QCoro::Task<std::optional<QString>> GroupNameDialog::prompt(QWidget *parent, QString initial) {
    QPointer<GroupNameDialog> dialog = new GroupNameDialog(initial, parent);
    const int result = co_await ModalDialog::run(dialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    const QString text = dialog->text();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return text;
}
