/*
 * Runs real ffmpeg processes through ProcessFfmpegSessionRunner and checks how each session ends.
 * The helper run() starts a session, may cancel it, waits on a latch that the completion callback
 * opens, and gathers the callbacks and return code in an Outcome for the tests to judge. They
 * cover success, bad input, cancelling and a program that does not exist. The last test instead
 * kills a separate app that has ffmpeg as its child and expects the child to end too.
 */
#include "platform/process_ffmpeg_session_runner.h"

#include "platform/latch.h"
#include "tests/support/child_processes.h"
#include "tests/support/coro_test.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

// Silence generated by ffmpeg itself and sent to the null muxer, so the run needs no input file
// and leaves no output.
const QStringList kShortRun = {QStringLiteral("-hide_banner"),
                               QStringLiteral("-nostdin"),
                               QStringLiteral("-f"),
                               QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("anullsrc=duration=0.5"),
                               QStringLiteral("-f"),
                               QStringLiteral("null"),
                               QStringLiteral("-")};
// Reads in real time, so it runs for minutes unless cancelled.
const QStringList kLongRun = {QStringLiteral("-hide_banner"),
                              QStringLiteral("-nostdin"),
                              QStringLiteral("-re"),
                              QStringLiteral("-f"),
                              QStringLiteral("lavfi"),
                              QStringLiteral("-i"),
                              QStringLiteral("sine=duration=600"),
                              QStringLiteral("-f"),
                              QStringLiteral("null"),
                              QStringLiteral("-")};
// At the error log level the message naming the missing input still comes through, and the test
// looks for that path in the log.
const QStringList kBadRun = {QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"),
                             QStringLiteral("error"),
                             QStringLiteral("-i"),
                             QStringLiteral("/nonexistent/in.wav"),
                             QStringLiteral("-f"),
                             QStringLiteral("null"),
                             QStringLiteral("-")};

// code stays empty when the runner reports none, which differs from a run that ended with 0.
struct Outcome {
    FfmpegSession started;
    int completions = 0;
    bool completedInsideStart = false;
    std::optional<std::int64_t> code;
    QStringList log;
};

} // namespace

class TestFfmpegSessionRunner : public QObject {
    Q_OBJECT

private slots:
    void runEndsWithItsReturnCode_data();
    void runEndsWithItsReturnCode();
    void cancelledRunEndsWithNonZeroCode();
    void missingProgramCompletesLater();
    void runEndsWithAKilledApp();

private:
    /// Starts a run, optionally cancels it once started, and waits for its completion.
    static Outcome run(ProcessFfmpegSessionRunner &runner, const QStringList &arguments,
                       bool cancel = false);
};

Outcome TestFfmpegSessionRunner::run(ProcessFfmpegSessionRunner &runner,
                                     const QStringList &arguments, bool cancel) {
    Outcome outcome;
    runCoroutine([&]() -> QCoro::Task<> {
        Latch ended;
        // True only until executeAsync() has returned, so the callback can record whether it was
        // called from within it.
        bool starting = true;
        outcome.started = runner.executeAsync(
            arguments,
            [&](FfmpegSession session) {
                ++outcome.completions;
                outcome.completedInsideStart = starting;
                // The identifier is stored only when executeAsync() returns; a completion inside
                // that call would find it empty here.
                QVERIFY(session.sessionId == outcome.started.sessionId);
                ended.open();
            },
            [&](const QString &line) { outcome.log.append(line); });
        starting = false;
        CO_VERIFY(outcome.started.sessionId.has_value());
        // No code exists before the run ends, and this holds for a missing program too.
        CO_COMPARE(co_await runner.returnCode(outcome.started), std::optional<std::int64_t>());
        if (cancel) {
            co_await runner.cancel(*outcome.started.sessionId);
        }
        // The callback captures locals of this coroutine by reference, so it must not leave before
        // the callback has run.
        co_await ended.wait();
        outcome.code = co_await runner.returnCode(outcome.started);
    }());
    // A second completion would arrive from the event loop.
    QTest::qWait(50);
    return outcome;
}

void TestFfmpegSessionRunner::runEndsWithItsReturnCode_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("success") << kShortRun << true;
    QTest::newRow("input missing") << kBadRun << false;
}

void TestFfmpegSessionRunner::runEndsWithItsReturnCode() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, succeeds);
    ProcessFfmpegSessionRunner runner;
    const Outcome outcome = run(runner, arguments);
    QCOMPARE(outcome.completions, 1);
    QVERIFY(outcome.code.has_value());
    QCOMPARE(*outcome.code == 0, succeeds);
    if (!succeeds) {
        QVERIFY(outcome.log.join(u'\n').contains(QStringLiteral("/nonexistent/in.wav")));
    }
}

void TestFfmpegSessionRunner::cancelledRunEndsWithNonZeroCode() {
    ProcessFfmpegSessionRunner runner;
    const Outcome first = run(runner, kLongRun, true);
    QCOMPARE(first.completions, 1);
    QVERIFY(first.code.has_value());
    QVERIFY(*first.code != 0);
    // Sessions keep their own identifiers and codes.
    const Outcome second = run(runner, kShortRun);
    QVERIFY(*second.started.sessionId != *first.started.sessionId);
    QCOMPARE(second.code, std::optional<std::int64_t>(0));
    runCoroutine([&]() -> QCoro::Task<> {
        // The first session's code can still be read after a later session has ended; a session
        // without an identifier has none.
        CO_COMPARE(co_await runner.returnCode(first.started), first.code);
        CO_COMPARE(co_await runner.returnCode(FfmpegSession{}), std::optional<std::int64_t>());
    }());
}

void TestFfmpegSessionRunner::missingProgramCompletesLater() {
    ProcessFfmpegSessionRunner runner(QStringLiteral("/nonexistent/ffmpeg"));
    const Outcome outcome = run(runner, kShortRun);
    QCOMPARE(outcome.completions, 1);
    QVERIFY(!outcome.completedInsideStart);
    // The completion still arrives, but with no code, as no process ran to give one.
    QCOMPARE(outcome.code, std::optional<std::int64_t>());
}

// FFmpeg kept encoding for minutes after the app was killed, writing the recording's ".part".
void TestFfmpegSessionRunner::runEndsWithAKilledApp() {
    QProcess app;
    app.start(QStringLiteral(FFMPEG_RUNNER_CHILD), {});
    QVERIFY(app.waitForStarted());
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += app.readAllStandardOutput();
            return said.contains("running") || app.state() != QProcess::Running;
        },
        60000));
    // The wait also stops when the app exits early, so running is checked separately.
    QCOMPARE(app.state(), QProcess::Running);
    const auto appPid = static_cast<pid_t>(app.processId());
    QList<pid_t> ffmpeg;
    // The assignment inside the condition keeps the pids that ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(ffmpeg = childprocesses::childrenOf(appPid, QByteArrayLiteral("ffmpeg"))).isEmpty(),
        60000);

    ::kill(appPid, SIGKILL);
    // SIGKILL cannot be caught, so the app had no chance to stop ffmpeg itself.
    QVERIFY(app.waitForFinished(60000));
    const bool ended =
        QTest::qWaitFor([&] { return !childprocesses::runs(ffmpeg.first()); }, 30000);
    // A leftover ffmpeg is killed before the check, because a failing QVERIFY returns at once.
    if (!ended) {
        ::kill(ffmpeg.first(), SIGKILL);
    }
    QVERIFY(ended);
}

QTEST_GUILESS_MAIN(TestFfmpegSessionRunner)
#include "tst_ffmpeg_session_runner.moc"
