/*
 * Builds the common frame of a modal dialog and turns a dialog's outcome into something a
 * coroutine can await. The constructor wires the two buttons to reject() and accept(), and both
 * end in finished(). run() connects that signal and the dialog's destruction to one shared
 * promise, opens the dialog and waits for the promise's future. It works with any QDialog, not
 * just with this class.
 */
#include "ui/favorites/modal_dialog.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

constexpr int kMargin = 24;
constexpr int kSpacing = 16;
constexpr int kButtonSpacing = 8;
constexpr int kMinimumWidth = 320;

// Filled buttons, segmented buttons, chips and the large time button, in the theme's colours;
// every control shows a ring while it has the keyboard focus.
const char *const kStyleSheet = R"css(
QLabel#dialog-headline { color: #203440; font-size: 20px; }
QLabel[role="field-label"] { color: #536D7B; font-size: 12px; font-weight: 600; }
QLabel[role="field-counter"] { color: #536D7B; font-size: 12px; }
QLabel[role="dialog-text"] { color: #536D7B; font-size: 14px; }
QPushButton[role="text-button"] { min-height: 22px; }

QPushButton[role="filled-button"] {
    background: #4F93F6; color: #102C4A; border: 2px solid #4F93F6; border-radius: 18px;
    min-height: 22px; padding: 6px 20px; font-weight: 600;
}
QPushButton[role="filled-button"]:hover { background: #4A89E5; border-color: #4A89E5; }
QPushButton[role="filled-button"]:pressed { background: #4782DB; border-color: #4782DB; }
QPushButton[role="filled-button"]:focus { border-color: #102C4A; }
QPushButton[role="filled-button"]:disabled {
    background: rgba(32, 52, 64, 31); color: rgba(32, 52, 64, 97); border-color: transparent;
}

QPushButton[role="segment"] {
    background: #FFFFFF; color: #203440; border: 1px solid #8CAEBF; min-height: 18px;
    padding: 8px 12px; font-weight: 600;
}
QPushButton[role="segment"][position="first"] {
    border-top-left-radius: 18px; border-bottom-left-radius: 18px;
}
QPushButton[role="segment"][position="last"] {
    border-top-right-radius: 18px; border-bottom-right-radius: 18px;
}
QPushButton[role="segment"]:hover { background: #EDF7FD; }
QPushButton[role="segment"]:checked { background: #E1F3FF; color: #4F93F6; }
QPushButton[role="segment"]:focus { border: 2px solid #4F93F6; padding: 7px 11px; }

QPushButton[role="chip"] {
    background: #FFFFFF; color: #536D7B; border: 1px solid #8CAEBF; border-radius: 8px;
    padding: 6px 4px; font-weight: 600;
}
QPushButton[role="chip"]:hover { background: #EDF7FD; }
QPushButton[role="chip"]:checked { background: #E1F3FF; color: #102C4A; border-color: #E1F3FF; }
QPushButton[role="chip"]:focus { border: 2px solid #4F93F6; padding: 5px 3px; }

QPushButton#alarm-time {
    background: transparent; color: #203440; border: 2px solid transparent; border-radius: 12px;
    font-size: 32px; padding: 2px 8px 2px 0;
}
QPushButton#alarm-time:hover { background: rgba(79, 147, 246, 20); }
QPushButton#alarm-time:pressed { background: rgba(79, 147, 246, 31); }
QPushButton#alarm-time:focus { border-color: #4F93F6; }
)css";

} // namespace

ModalDialog::ModalDialog(QWidget *parent)
    : QDialog(parent), headline_(new QLabel(this)), body_(new QVBoxLayout),
      cancel_(new QPushButton(this)), accept_(new QPushButton(this)) {
    setModal(true);
    // This is the static function below, which hides QWidget::styleSheet(), so the shared text is
    // applied and not the widget's own current sheet. Its rules select by object name and by the
    // "role" property; the names and roles set below must stay equal to the strings in the sheet
    // or the controls lose their look.
    setStyleSheet(styleSheet());
    setMinimumWidth(kMinimumWidth);

    headline_->setObjectName(QStringLiteral("dialog-headline"));
    // Markup in a headline is shown literally instead of being rendered.
    headline_->setTextFormat(Qt::PlainText);
    headline_->setWordWrap(true);

    cancel_->setObjectName(QStringLiteral("dialog-cancel"));
    cancel_->setProperty("role", QStringLiteral("text-button"));
    // An auto-default button takes over Enter while it has the focus. With this off on both
    // buttons, Enter goes to the default button, accept_, even when Cancel is focused; Space still
    // presses the focused button.
    cancel_->setAutoDefault(false);
    cancel_->setCursor(Qt::PointingHandCursor);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    accept_->setObjectName(QStringLiteral("dialog-accept"));
    accept_->setProperty("role", QStringLiteral("filled-button"));
    accept_->setAutoDefault(false);
    accept_->setDefault(true);
    accept_->setCursor(Qt::PointingHandCursor);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonSpacing);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(accept_);

    body_->setSpacing(12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    layout->addWidget(headline_);
    // body_ was created without a parent; adding it here gives it to the dialog's layout, which
    // owns it from then on.
    layout->addLayout(body_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void ModalDialog::setHeadline(const QString &text) {
    headline_->setText(text);
    setWindowTitle(text);
}

// In the sheet, a focused segment or chip gives up one pixel of padding for its thicker border, so
// focus does not resize it: a segment has 1 + 8 pixels above its text normally and 2 + 7 when
// focused. Change border and padding together.
QString ModalDialog::styleSheet() {
    return QString::fromUtf8(kStyleSheet);
}

QCoro::Task<int> ModalDialog::run(QDialog *dialog) {
    // Settled once: by finished(), or by the dialog's destruction while it is still open.
    auto promise = std::make_shared<QPromise<int>>();
    // Taken before the dialog opens, so the wait at the end needs nothing from the dialog, which
    // may be gone by then.
    QFuture<int> future = promise->future();
    promise->start();
    // Each connected copy of this lambda shares ownership of the promise, so it lives as long as a
    // signal can still settle it. A dialog that finishes and is deleted later calls it twice; the
    // check keeps the first result and drops the Rejected from the destruction.
    const auto settle = [promise](int result) {
        if (promise->future().isFinished()) {
            return;
        }
        promise->addResult(result);
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, settle);
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(QDialog::Rejected); });
    // Both connections are in place before this, so no outcome can be missed. open() returns at
    // once and does not run a nested event loop as exec() would; the coroutine suspends on the
    // future instead.
    dialog->open();
    co_return co_await future;
}
