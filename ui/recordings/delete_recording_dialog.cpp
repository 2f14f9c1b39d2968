/*
 * Builds a modal question whose outcome is just the dialog's result: the buttons lead to reject()
 * and accept(), and the deleting is left to the code that opened it. The texts are written once,
 * in the constructor, in the parent's locale.
 */
#include "ui/recordings/delete_recording_dialog.h"

#include "base/l10n/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 24;
constexpr int kTextWidth = 320;

} // namespace

DeleteRecordingDialog::DeleteRecordingDialog(const QString &stationName, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("delete-recording-dialog"));
    setModal(true);
    // Tall enough for the buttons' rounded focus ring.
    setStyleSheet(QStringLiteral("QPushButton[role=\"text-button\"] { min-height: 22px; }"));
    // A dialog is a window and starts with the default locale, not its parent's. This has to come
    // before the first l10n::tr() call, which takes the dialog as its context.
    if (parent) {
        setLocale(parent->locale());
    }
    const QString title =
        l10n::tr(this, QStringLiteral("删除录音？"), QStringLiteral("Delete recording?"));
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    // The bottom margin is smaller, 24 - 8 = 16.
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 8);
    layout->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("delete-recording-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: #203440; font-size: 22px;"));
    layout->addWidget(heading);

    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("delete-recording-text"));
    // The text contains the station's name; as plain text, a name holding something like "<b>" is
    // shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(kTextWidth);
    text->setStyleSheet(QStringLiteral("color: #536D7B;"));
    text->setText(
        l10n::tr(this, QStringLiteral("删除“%1”后无法恢复。").arg(stationName),
                 QStringLiteral("“%1” cannot be recovered after deletion.").arg(stationName)));
    layout->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ =
        new QPushButton(l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")), this);
    cancel_->setObjectName(QStringLiteral("delete-recording-cancel"));
    delete_ =
        new QPushButton(l10n::tr(this, QStringLiteral("删除"), QStringLiteral("Delete")), this);
    delete_->setObjectName(QStringLiteral("delete-recording-confirm"));
    for (QPushButton *button : {cancel_, delete_}) {
        button->setProperty("role", QStringLiteral("text-button"));
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
    }
    cancel_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(delete_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    // Being the default is not enough: push buttons in a dialog are auto-default, so the one with
    // the focus is the one Enter presses.
    cancel_->setFocus(Qt::OtherFocusReason);
}
