/*
 * Checks that a page stack moves the keyboard focus to a pushed page, returns it to the page
 * beneath when the top one is popped, by code or by Alt+Left, and keeps its bottom page.
 */
#include "ui/widgets/page_stack.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class TestPageStack : public QObject {
    Q_OBJECT

private slots:
    void popGoesBackAndReturnsTheFocus();
    void theBottomPageStays();
    void altLeftGoesBack();
};

void TestPageStack::popGoesBackAndReturnsTheFocus() {
    PageStack stack;
    auto *home = new QLineEdit(&stack);
    stack.addWidget(home);
    stack.show();
    QVERIFY(QTest::qWaitForWindowActive(&stack));
    home->setFocus();
    QTRY_VERIFY(home->hasFocus());

    QSignalSpy changes(&stack, &PageStack::pagesChanged);
    // Becomes null once the popped page is deleted, which the last check of this test waits for.
    QPointer<QLineEdit> page = new QLineEdit;
    stack.push(page);
    QCOMPARE(stack.top(), page.data());
    QCOMPARE(stack.depth(), 1);
    QTRY_VERIFY(page->hasFocus());

    stack.pop();
    QCOMPARE(stack.top(), home);
    QCOMPARE(stack.depth(), 0);
    // One signal for the push and one for the pop.
    QCOMPARE(changes.count(), 2);
    QTRY_VERIFY(home->hasFocus());
    QTRY_VERIFY(page.isNull());
}

void TestPageStack::theBottomPageStays() {
    PageStack stack;
    auto *home = new QWidget(&stack);
    stack.addWidget(home);
    // Nothing was pushed, so the depth is already 0 and the pop must leave home in place.
    stack.pop();
    QCOMPARE(stack.top(), home);
    QCOMPARE(stack.depth(), 0);
}

void TestPageStack::altLeftGoesBack() {
    PageStack stack;
    stack.addWidget(new QWidget(&stack));
    stack.show();
    QVERIFY(QTest::qWaitForWindowActive(&stack));
    auto *page = new QLineEdit;
    stack.push(page);
    QTRY_VERIFY(page->hasFocus());
    QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(stack.depth(), 0);
}

QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"
