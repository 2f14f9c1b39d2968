/*
 * Gives pages shared access to the controller, artwork and screen, and runs their actions so that
 * failures end up as snack bar messages. launch() wraps an action in act() and detaches it.
 */
#include "ui/shell/home_context.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "platform/detached_task.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/page_stack.h"

#include <QPointer>
#include <QWidget>

QKeySequence HomeContext::playPauseShortcut() {
    return QKeySequence(Qt::Key_Space);
}

HomeContext::HomeContext(RadioController &controller, StationArtworkCache &artwork, QWidget &screen)
    : QObject(&screen), controller_(controller), artwork_(artwork), screen_(screen) {
}

QStringList HomeContext::titles() const {
    // The order must match the Tab enum, whose values index this list.
    return {
        l10n::tr(&screen_, QStringLiteral("收藏"), QStringLiteral("Favorites")),
        l10n::tr(&screen_, QStringLiteral("电台"), QStringLiteral("Stations")),
        l10n::tr(&screen_, QStringLiteral("最近"), QStringLiteral("Recent")),
        l10n::tr(&screen_, QStringLiteral("闹钟"), QStringLiteral("Alarms")),
        l10n::tr(&screen_, QStringLiteral("我的"), QStringLiteral("Me")),
    };
}

void HomeContext::setSnackBar(SnackBar *snackBar) {
    snackBar_ = snackBar;
}

QCoro::Task<> HomeContext::act(QCoro::Task<> action) {
    // The awaited action may outlast the screen, which owns this object, so the message is shown
    // only if the guard still holds.
    QPointer<HomeContext> guard(this);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && guard) {
        guard->showSnackBar(errorText(failure));
    }
}

void HomeContext::launch(QCoro::Task<> action) {
    // act() never fails; the helper only keeps the task from being dropped.
    runDetached(this, act(std::move(action)));
}

void HomeContext::showSnackBar(const QString &text) {
    // The pointer is null until setSnackBar() has run, so that call must come before any message
    // or failing action.
    snackBar_->showMessage(text);
}

void HomeContext::pushPage(QWidget *page) {
    if (auto *stack = PageStack::of(&screen_)) {
        stack->push(page);
        return;
    }
    // Qt::Window makes the page a top-level window although the screen stays its parent, and
    // closing it deletes it.
    page->setParent(&screen_, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
}
