/*
 * Builds the offer of a new release: the constructor does all the work, putting the version into
 * the title and the notes with the install steps into one scrolling label. The text is set before
 * the layout is sized, because its height decides the height of the scroll area. Both buttons just
 * end the dialog, as accepted or rejected; nothing here starts a download.
 */
#include "ui/me/update_dialog.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 380;
constexpr int kMaxMessageHeight = 320;

} // namespace

UpdateDialog::UpdateDialog(const QString &version, const QString &notes, QWidget *parent)
    : FormDialog(QStringLiteral("update-dialog"), kWidth, parent) {
    setTitle(l10n::tr(this, QStringLiteral("新版本 ") + version,
                      QStringLiteral("New version ") + version));
    message_ =
        notes + QStringLiteral("\n\n") +
        text("将在系统浏览器中下载更新包，请下载后打开并覆盖安装。不要卸载旧版，以免丢失本地录音"
             "。",
             "The update will download in your browser. Open it and install over the "
             "current app; do not uninstall the old version or local recordings may be "
             "lost.");
    auto *label = FormStyle::bodyText(this);
    label->setObjectName(QStringLiteral("update-message"));
    label->setText(message_);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long notes scroll inside the dialog instead of stretching it past the screen.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("update-message-scroll"));
    scroll->setAccessibleName(title());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the label's background filling on; off again, the
    // dialog's own colour shows through.
    label->setAutoFillBackground(false);
    scroll->setMinimumWidth(kWidth);
    // The height is measured at the minimum width set above: a text that needs 180 px gets 180,
    // one that needs 900 gets 320 and scrolls.
    scroll->setFixedHeight(std::min(kMaxMessageHeight, label->heightForWidth(kWidth)));
    body()->addWidget(scroll);

    QPushButton *cancel = addTextAction(QStringLiteral("update-cancel"), text("取消", "Cancel"));
    QPushButton *download =
        addFilledAction(QStringLiteral("update-download"), text("下载更新", "Download update"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(download, &QPushButton::clicked, this, &QDialog::accept);
    // The keyboard starts on the download button, so Space takes the update.
    download->setFocus(Qt::OtherFocusReason);
}

QString UpdateDialog::message() const {
    return message_;
}
