/*
 * Shows the saved recordings in a stack of three pages, loading, message and list, from which
 * showState() picks by loading_, error_ and recordings_. The work runs in detached coroutines:
 * refresh() gets the library from source_ when there is none yet, keeps it, lists it and fills
 * both recordings_ and the list's model. The list answers with row numbers, which open() and
 * askToDelete() check against recordings_. The page can be destroyed while a coroutine waits, so
 * its members are used after a wait only once a QPointer guard has been checked.
 */
#include "ui/recordings/recordings_page.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "platform/detached_task.h"
#include "ui/recordings/delete_recording_dialog.h"
#include "ui/recordings/recording_list_model.h"
#include "ui/recordings/recording_list_view.h"
#include "ui/shell/app_bar.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/dialog_result.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/page_stack.h"
#include "ui/widgets/radio_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char16_t kArrowBack = 0xe5c4;
constexpr char16_t kRefresh = 0xe5d5;
constexpr int kIconSize = 24;
constexpr int kButtonSize = 40;
constexpr int kSnackBarMargin = 8;

// The page's loading indicator: an arc turning in the middle of the page.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("recordings-loading"));
        setFixedSize(kSize, kSize);
        timer_.setInterval(kStepMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // 6 degrees every 16 ms make a full turn in 60 steps, a little under a second.
            angle_ = (angle_ + kStepDegrees) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so a hidden one causes no repaints.
    void showEvent(QShowEvent *) override { timer_.start(); }
    void hideEvent(QHideEvent *) override { timer_.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(RadioTheme::kPrimary), kStroke, Qt::SolidLine, Qt::RoundCap));
        const qreal inset = kStroke;
        // drawArc() counts in sixteenths of a degree and counterclockwise, so the negative start
        // makes the arc turn clockwise; 270 * 16 draws three quarters of the circle. The inset
        // keeps the thick stroke from being cut at the widget's edge.
        painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16,
                        270 * 16);
    }

private:
    static constexpr int kSize = 40;
    static constexpr int kStroke = 4;
    static constexpr int kStepMs = 16;
    static constexpr int kStepDegrees = 6;
    QTimer timer_;
    int angle_ = 0;
};

QToolButton *iconButton(char16_t glyph, const QString &objectName, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kAppBarForeground)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    // Reached by Tab but not focused by a click, so using the button with the mouse leaves the
    // focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

} // namespace

RecordingsPage::RecordingsPage(LibrarySource source, QWidget *parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("recordings-page"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#recordings-page { background: #F3FAFF; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    appBar_ = new AppBar(this);
    back_ = iconButton(kArrowBack, QStringLiteral("recordings-back"), appBar_);
    if (auto *bar = qobject_cast<QHBoxLayout *>(appBar_->layout())) {
        bar->setContentsMargins(8, 0, 8, 0);
        bar->insertWidget(0, back_);
    }
    connect(back_, &QToolButton::clicked, this, [this] {
        // Inside a page stack the page is popped; anywhere else it closes itself.
        if (auto *stack = PageStack::of(this)) {
            stack->pop();
        } else {
            close();
        }
    });
    refresh_ = appBar_->addAction(kRefresh, QStringLiteral("recordings-refresh"));
    connect(refresh_, &QToolButton::clicked, this, [this] { runDetached(this, refresh()); });
    layout->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("recordings-body"));
    auto *loading = new QWidget(body_);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(loading), 0, Qt::AlignCenter);
    // showState() selects this page as index 0 and the message as index 1, so the order in which
    // they are added matters.
    body_->addWidget(loading);

    message_ = new QLabel(body_);
    message_->setObjectName(QStringLiteral("recordings-message"));
    message_->setProperty("role", QStringLiteral("empty-text"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(24, 24, 24, 24);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(message_);

    list_ = new RecordingListView(body_);
    connect(list_, &RecordingListView::openRequested, this, &RecordingsPage::open);
    connect(list_, &RecordingListView::deleteRequested, this, &RecordingsPage::askToDelete);
    body_->addWidget(list_);
    layout->addWidget(body_, 1);

    // Not part of the layout: it floats above the page, and being created after the body puts it
    // on top of it.
    snackBar_ = new SnackBar(this);
    snackBar_->setBottomOffset(kSnackBarMargin);

    setTabOrder(back_, refresh_);
    setTabOrder(refresh_, list_);
    // Keys work on the page at once (Alt+Left, Tab); the list takes the focus while shown.
    setFocusPolicy(Qt::StrongFocus);

    // These use the widgets made above and therefore come last. A QCoro task starts at once and
    // runs to its first suspension, so refresh() too needs a finished page.
    retranslate();
    showState();
    runDetached(this, refresh());
}

RecordingsPage::~RecordingsPage() = default;

void RecordingsPage::retranslate() {
    appBar_->setTitle(l10n::tr(this, QStringLiteral("历史录音"), QStringLiteral("Recordings")));
    back_->setToolTip(l10n::tr(this, QStringLiteral("返回"), QStringLiteral("Back")));
    back_->setAccessibleName(back_->toolTip());
    refresh_->setAccessibleName(l10n::tr(this, QStringLiteral("刷新"), QStringLiteral("Refresh")));
    list_->setAccessibleName(appBar_->title());
    setAccessibleName(appBar_->title());
    // Rewrites the text for an empty list in the new language; a stored error keeps the words it
    // was created with.
    showState();
    // The size lines and their units are translated while painting, so the entries need a repaint.
    list_->viewport()->update();
}

void RecordingsPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        retranslate();
    }
}

void RecordingsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    snackBar_->raise();
}

void RecordingsPage::showState() {
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    if (error_ || recordings_.isEmpty()) {
        // An error takes precedence over the text for an empty list.
        message_->setText(error_.value_or(l10n::tr(this, QStringLiteral("还没有已保存的录音"),
                                                   QStringLiteral("No saved recordings"))));
        // Read before the switch, because hiding the list takes the focus away from it.
        const bool listHadFocus = list_->hasFocus();
        body_->setCurrentIndex(1);
        // Has to precede setFocus(), which would otherwise pass the focus on to the hidden list.
        setFocusProxy(nullptr);
        if (listHadFocus) {
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Read before the list becomes the proxy, since hasFocus() answers for the proxy from then on.
    const bool pageHadFocus = hasFocus();
    body_->setCurrentWidget(list_);
    setFocusProxy(list_);
    if (pageHadFocus) {
        list_->setFocus(Qt::OtherFocusReason);
    }
}

// Ends with either a list or an error text, and applies it after the try block so that both
// outcomes pass the same guard. Refreshes may overlap; each applies its own result when it
// finishes, so the last to finish decides what is shown.
QCoro::Task<> RecordingsPage::refresh() {
    const QPointer guard(this);
    std::optional<QList<SavedRecording>> listed;
    QString failure;
    try {
        if (!library_) {
            RecordingLibrary library = co_await source_();
            if (!guard) {
                co_return;
            }
            // Another refresh may have stored a library during the wait; the one stored first is
            // kept.
            if (!library_) {
                library_.emplace(std::move(library));
            }
        }
        // The library may be read while another refresh waits; each keeps its own copy.
        const RecordingLibrary library = *library_;
        listed = co_await library.list();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard) {
        co_return;
    }
    // Cleared on failure as well, so that the error can be shown. It is not set again at the start
    // of a refresh, so a later one leaves the current page up while it runs.
    loading_ = false;
    if (listed) {
        recordings_ = std::move(*listed);
        error_.reset();
        // The model reset below drops the current entry. A list with the focus gets its first row
        // back as current, unless the reveal has chosen one, because the keys do nothing without a
        // current entry.
        const bool hadFocus = list_->hasFocus();
        list_->recordingModel()->setRecordings(recordings_);
        applyReveal();
        if (hadFocus && !list_->currentIndex().isValid() && !recordings_.isEmpty()) {
            list_->setCurrentIndex(list_->model()->index(0, 0));
        }
    } else {
        // The previous list stays in the state, though it is not shown while this is.
        error_ = failure;
    }
    showState();
    emit refreshed();
}

void RecordingsPage::reveal(const QString &file, const QString &day) {
    // Replaces any request still waiting. While the page is loading or shows an error it is kept,
    // and the next successful refresh() applies it.
    reveal_ = {file, day};
    if (!loading_ && !error_) {
        applyReveal();
    }
}

void RecordingsPage::applyReveal() {
    if (!reveal_) {
        return;
    }
    const int row = list_->recordingModel()->rowFor(reveal_->first, reveal_->second);
    // Used up even when no row matches, so a later refresh does not jump to it unexpectedly.
    reveal_.reset();
    if (row < 0) {
        return;
    }
    const QModelIndex index = list_->model()->index(row, 0);
    list_->setCurrentIndex(index);
    // The list lays itself out later; scrolling waits for it.
    QTimer::singleShot(0, list_, [view = QPointer(list_), index = QPersistentModelIndex(index)] {
        // A model reset in the meantime invalidates the persistent index, so a newer list is not
        // scrolled to an old row.
        if (view && index.isValid()) {
            view->scrollTo(index, QAbstractItemView::PositionAtTop);
        }
    });
}

// Awaits an action and shows what it throws in the snack bar. A null failure means that nothing
// was caught, and if the page is gone the error is dropped.
QCoro::Task<> RecordingsPage::run(QCoro::Task<> action) {
    const QPointer guard(this);
    QString failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (guard && !failure.isNull()) {
        snackBar_->showMessage(failure);
        snackBar_->raise();
    }
}

void RecordingsPage::open(int row) {
    if (!library_ || row < 0 || row >= recordings_.size()) {
        return;
    }
    // The lambda takes copies as parameters instead of capturing: parameters live in the
    // coroutine's frame, while captures would die with the lambda object at the end of this
    // statement, before the task is done.
    runDetached(this, run([](RecordingLibrary library, SavedRecording recording) -> QCoro::Task<> {
                    QCoro::Task<> opening = library.open(std::move(recording));
                    co_await std::move(opening);
                }(*library_, recordings_.at(row))));
}

void RecordingsPage::askToDelete(int row) {
    if (!library_ || row < 0 || row >= recordings_.size()) {
        return;
    }
    // Passes the recording and not its row, because a refresh while the dialog is open may move
    // the rows.
    runDetached(this, confirmAndDelete(recordings_.at(row)));
}

QCoro::Task<> RecordingsPage::confirmAndDelete(SavedRecording recording) {
    const QPointer guard(this);
    // Held by a QPointer because the dialog deletes itself when closed and is also destroyed along
    // with the page.
    QPointer dialog = new DeleteRecordingDialog(recording.stationName, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the coroutine then waits for the answer without a nested event loop.
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (!guard || result != QDialog::Accepted) {
        co_return;
    }
    // Wrapped in run(), so a failed deletion appears in the snack bar.
    QCoro::Task<> deleting = run(deleteAndRefresh(std::move(recording)));
    co_await std::move(deleting);
}

QCoro::Task<> RecordingsPage::deleteAndRefresh(SavedRecording recording) {
    const QPointer guard(this);
    // Needs library_ to be set, which askToDelete() has checked. The copy belongs to the
    // coroutine, so the deletion does not depend on the page's member while it waits.
    const RecordingLibrary library = *library_;
    QCoro::Task<> deleting = library.deleteRecording(std::move(recording));
    co_await std::move(deleting);
    // Not reached when the deletion throws: the list stays as it was and run() reports the error.
    // Errors of the refresh itself are caught there and shown on the page.
    if (guard) {
        co_await refresh();
    }
}
