/*
 * Treats a QStackedWidget as a stack whose last widget is the top page. push() and pop() each move
 * one page and one remembered focus together, then emit pagesChanged(); Alt+Left and the mouse's
 * Back button both end in pop().
 */
#include "ui/widgets/page_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

PageStack::PageStack(QWidget *parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("page-stack"));
    auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &PageStack::pop);
}

void PageStack::push(QWidget *page) {
    // Taken before the new page appears and takes the focus; it may be null.
    returnFocus_.append(QApplication::focusWidget());
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    emit pagesChanged();
}

void PageStack::pop() {
    if (count() <= 1) {
        return;
    }
    QWidget *page = widget(count() - 1);
    removeWidget(page);
    page->hide();
    // Deferred, as pop() may be called from a handler of the page itself.
    page->deleteLater();
    setCurrentIndex(count() - 1);
    // Needs one entry per popped page, so pages above the bottom one must come in through push().
    if (QPointer<QWidget> focus = returnFocus_.takeLast(); focus && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    emit pagesChanged();
}

QWidget *PageStack::top() const {
    return currentWidget();
}

int PageStack::depth() const {
    return count() - 1;
}

PageStack *PageStack::of(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w)) {
            return stack;
        }
    }
    return nullptr;
}

bool PageStack::event(QEvent *event) {
    // The mouse's Back button goes back, as in a browser or a file manager.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && depth() > 0) {
        pop();
        return true;
    }
    return QStackedWidget::event(event);
}
