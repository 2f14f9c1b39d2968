// The busy flags of the account's parts and the one way work runs under them.
#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "platform/latch.h"
#include "tests/support/coro_test.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

// Lets the flag be stored in a QVariant, which the test data columns need.
Q_DECLARE_METATYPE(AccountActivity::Flag)

class TestAccountActivity : public QObject {
    Q_OBJECT

private slots:
    // One test compares the refusal's English text, so the language must not depend on the
    // machine.
    void initTestCase() { l10n::setLanguageOverride(QStringLiteral("en")); }

    void flagHoldsUntilTheWorkEnds_data() {
        QTest::addColumn<AccountActivity::Flag>("flag");
        QTest::addColumn<bool>("fails");
        QTest::newRow("sync") << AccountActivity::Flag::Syncing << false;
        QTest::newRow("failed sync") << AccountActivity::Flag::Syncing << true;
        QTest::newRow("sign-in") << AccountActivity::Flag::SigningIn << false;
        QTest::newRow("failed sign-in") << AccountActivity::Flag::SigningIn << true;
    }

    // The latch keeps the work suspended while the flags are checked, then lets it end normally or
    // with an exception. Both endings must clear the flag, or every later edit would be refused.
    void flagHoldsUntilTheWorkEnds() {
        QFETCH(AccountActivity::Flag, flag);
        QFETCH(bool, fails);
        AccountActivity activity;
        Latch release;
        AccountActivity::Work work = [&release, fails]() -> QCoro::Task<> {
            co_await release.wait();
            if (fails) {
                throw std::runtime_error("work failed");
            }
        };
        // A QCoro task runs at once up to its first suspension, so the flag is already set here
        // although nothing has awaited the task.
        QCoro::Task<> running = activity.exclusively(flag, std::move(work));
        QCOMPARE(activity.syncing(), flag == AccountActivity::Flag::Syncing);
        QCOMPARE(activity.signingIn(), flag == AccountActivity::Flag::SigningIn);
        QVERIFY(activity.busy());
        QVERIFY_THROWS_EXCEPTION(StateError, activity.requireIdle());
        release.open();
        bool failed = false;
        runCoroutine(
            [&]() -> QCoro::Task<> {
                try {
                    // The work's own exception comes out of exclusively() to whoever awaits it. It
                    // is caught here so that the comparison can run outside the coroutine.
                    co_await std::move(running);
                } catch (const std::runtime_error &) {
                    failed = true;
                }
            }(),
            10s);
        QCOMPARE(failed, fails);
        QVERIFY(!activity.busy());
        // Passes by not throwing, since an idle activity refuses nothing.
        activity.requireIdle();
    }

    void refusalSaysToWait() {
        AccountActivity activity;
        Latch release;
        AccountActivity::Work work = [&release]() -> QCoro::Task<> { co_await release.wait(); };
        QCoro::Task<> running =
            activity.exclusively(AccountActivity::Flag::SigningIn, std::move(work));
        try {
            activity.requireIdle();
            QFAIL("not refused");
        } catch (const StateError &e) {
            QCOMPARE(e.text(), QStringLiteral("Syncing or signing in. Please wait."));
        }
        // The work refers to the local latch, so it has to finish before the test returns.
        release.open();
        runCoroutine(std::move(running), 10s);
    }

    void onlyALoudRunIsAnnounced_data() {
        QTest::addColumn<bool>("loud");
        QTest::newRow("quiet") << false;
        QTest::newRow("loud") << true;
    }

    void onlyALoudRunIsAnnounced() {
        QFETCH(bool, loud);
        AccountActivity activity;
        QList<bool> seen;
        // Each signal notes the flag's value at that moment. A loud run therefore leaves true then
        // false, which proves that the flag changes before it is announced, and a quiet run leaves
        // nothing.
        connect(&activity, &AccountActivity::changed, this,
                [&] { seen.append(activity.syncing()); });
        AccountActivity::Work work = []() -> QCoro::Task<> { co_return; };
        runCoroutine(activity.exclusively(AccountActivity::Flag::Syncing, std::move(work),
                                          loud ? AccountActivity::Announce::Loudly
                                               : AccountActivity::Announce::Quietly),
                     10s);
        QCOMPARE(seen, loud ? (QList<bool>{true, false}) : QList<bool>());
    }

    // Starting is kept apart from syncing and signing in: it does not make the activity busy, so
    // it would not make requireIdle() refuse work.
    void startingIsItsOwnFlag() {
        AccountActivity activity;
        activity.setStarting(true);
        QVERIFY(activity.starting());
        QVERIFY(!activity.busy());
        activity.setStarting(false);
        QVERIFY(!activity.starting());
    }
};

QTEST_GUILESS_MAIN(TestAccountActivity)
#include "tst_account_activity.moc"
