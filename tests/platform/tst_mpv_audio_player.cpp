/*
 * Runs the mpv-based player against a local HTTP server and checks the states, errors and task
 * results it reports. initTestCase encodes short tones and registers routes that play endlessly,
 * break off in different ways or deliver a whole file. Each test then builds its own player inside
 * a coroutine, awaits its calls and compares the outcome. Route handlers run on the server's
 * threads, so what they record for the tests is guarded by a mutex, and an atomic flag ends the
 * endless streams before the server is stopped.
 */
#include "platform/mpv_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/player_outcome.h"
#include "tests/support/silent_mpv_player.h"
#include "tests/support/test_audio.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Upper bound on what one call of a content provider sends. The cut-off limits below are multiples
// of it, so a stream stops exactly at its limit.
constexpr size_t kChunkBytes = 8192;

} // namespace

class TestMpvAudioPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    LocalHttpServer server_;
    // Set by the test thread and read by the providers on server threads, hence atomic.
    std::atomic_bool closing_ = false;
    // Guards lastTestHeader_ and rangeStarts_, which handlers write while the test thread reads or
    // clears them.
    std::mutex headerMutex_;
    std::string lastTestHeader_;
    // First byte asked for by each request to /cut-ranged.mp3, in order of arrival; 0 when the
    // request carried no byte range.
    std::vector<long long> rangeStarts_;

    QByteArray makeAudio(const QString &name, const QStringList &encoding, int seconds) {
        return testaudio::makeTone(dir_.filePath(name), seconds, encoding);
    }

    /// Serves `audio` chunked with no length, as a radio station does: over and over until the
    /// listener leaves, or only `limit` bytes and then an abrupt close or a clean end.
    void serveLive(const std::string &path, const std::string &type, const QByteArray &audio,
                   size_t limit = 0, bool abrupt = false) {
        // The handler outlives this call, so it captures its own copy of the audio and not a view
        // into the caller's array.
        const std::string bytes(audio.constData(), static_cast<size_t>(audio.size()));
        server_.server().Get(
            path, [this, bytes, type, limit, abrupt](const httplib::Request &request,
                                                     httplib::Response &response) {
                {
                    const std::lock_guard lock(headerMutex_);
                    lastTestHeader_ = request.get_header_value("X-Quillon-Test");
                }
                response.set_chunked_content_provider(
                    type, [this, bytes, limit, abrupt](size_t offset, httplib::DataSink &sink) {
                        // The offset counts the bytes already sent. With a limit of 24,576 the
                        // calls at 0, 8,192 and 16,384 send a full piece each, and the call at
                        // 24,576 ends the stream.
                        if (closing_ || (limit > 0 && offset >= limit)) {
                            if (!abrupt && !closing_) {
                                // Writes the final empty chunk, which makes the end a proper one.
                                // Returning false instead drops the connection without it, so the
                                // client sees a response that was cut off.
                                sink.done();
                                return true;
                            }
                            return false;
                        }
                        // The remainder wraps the position back to the start of the audio, and the
                        // length is cut at its end. With 80,000 bytes of audio, offset 73,728
                        // sends the last 6,272 bytes and the next call starts again at 0.
                        const size_t start = offset % bytes.size();
                        const size_t length = std::min(kChunkBytes, bytes.size() - start);
                        return sink.write(bytes.data() + start, length);
                    });
            });
    }

    // Lets the system pick a free port, then closes the listener. Nothing accepts connections on
    // that port afterwards, so a connection attempt is refused at once and does not have to time
    // out.
    QUrl refusingUrl() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/gone.mp3").arg(port));
    }

private slots:
    void initTestCase() {
        // Registered before the tests so that QSignalSpy can store these types as signal arguments
        // and hand them back through value<>().
        qRegisterMetaType<PlayerState>();
        qRegisterMetaType<PlayerError>();
        QVERIFY(dir_.isValid());
        // Bare MP3 frames, without tags or a length header, so that copies join seamlessly.
        const QByteArray mp3 =
            makeAudio(QStringLiteral("tone.mp3"),
                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                       QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0"),
                       QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-f"),
                       QStringLiteral("mp3")},
                      5);
        const QByteArray aac =
            makeAudio(QStringLiteral("tone.aac"),
                      {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                       QStringLiteral("96k"), QStringLiteral("-f"), QStringLiteral("adts")},
                      5);
        // Unlike the tone above, this one is written as an ordinary MP3 file with the encoder's
        // default headers, since it is served whole and not looped.
        const QByteArray shortFile =
            makeAudio(QStringLiteral("short.mp3"),
                      {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                       QStringLiteral("128k")},
                      1);
        // The providers take offsets modulo the size of the audio, so an empty tone would mean a
        // division by zero on a server thread.
        QVERIFY(!mp3.isEmpty() && !aac.isEmpty() && !shortFile.isEmpty());

        serveLive("/live.mp3", "audio/mpeg", mp3);
        serveLive("/live.aac", "audio/aac", aac);
        // About 1.5 s of 128 kbit/s audio, then the origin goes away.
        serveLive("/cut-abrupt.mp3", "audio/mpeg", mp3, 24 * 1024, true);
        serveLive("/cut-clean.mp3", "audio/mpeg", mp3, 24 * 1024, false);
        // Declares 64 MiB, sends about 3 s of 128 kbit/s audio, then closes the connection.
        const std::string bytes(mp3.constData(), static_cast<size_t>(mp3.size()));
        server_.server().Get(
            "/cut-declared.mp3", [bytes](const httplib::Request &, httplib::Response &response) {
                response.set_content_provider(
                    64 * 1024 * 1024, "audio/mpeg",
                    [bytes](size_t offset, size_t, httplib::DataSink &sink) {
                        // 48 KiB is six pieces of 8,192 bytes, or 49,152 bytes; at 16,000 bytes a
                        // second that is about 3.07 s. Returning false then closes the connection
                        // with most of the declared length still owed.
                        if (offset >= 48 * 1024) {
                            return false;
                        }
                        const size_t start = offset % bytes.size();
                        return sink.write(bytes.data() + start,
                                          std::min(kChunkBytes, bytes.size() - start));
                    });
            });
        // The same, but seekable: it says it takes byte ranges, so it could be fetched again
        // from where it broke off.
        server_.server().Get("/cut-ranged.mp3", [this, bytes](const httplib::Request &request,
                                                              httplib::Response &response) {
            {
                // "bytes=N-": where this request takes the stream up.
                const std::string range = request.get_header_value("Range");
                const std::lock_guard lock(headerMutex_);
                // The prefix is six characters long and strtoll stops at the dash, so
                // "bytes=49152-" gives 49152. A suffix range such as "bytes=-128" gives -128, and
                // a request without a range counts as starting at 0.
                rangeStarts_.push_back(range.rfind("bytes=", 0) == 0
                                           ? std::strtoll(range.c_str() + 6, nullptr, 10)
                                           : 0);
            }
            response.set_header("Accept-Ranges", "bytes");
            response.set_content_provider(64 * 1024 * 1024, "audio/mpeg",
                                          [bytes](size_t offset, size_t, httplib::DataSink &sink) {
                                              // For a range request the offset starts at the
                                              // requested position, so a request at or beyond
                                              // 49,152 gets no audio at all. Fetching again can
                                              // therefore never get past the break.
                                              if (offset >= 48 * 1024) {
                                                  return false;
                                              }
                                              const size_t start = offset % bytes.size();
                                              return sink.write(
                                                  bytes.data() + start,
                                                  std::min(kChunkBytes, bytes.size() - start));
                                          });
        });
        const std::string file(shortFile.constData(), static_cast<size_t>(shortFile.size()));
        server_.server().Get("/short.mp3",
                             [file](const httplib::Request &, httplib::Response &response) {
                                 response.set_content(file, "audio/mpeg");
                             });
        // Started last, when all routes are in place, so no handler is added while the server
        // threads look routes up.
        server_.start();
    }

    void cleanupTestCase() {
        // Must come before stop(): the live routes would otherwise go on sending for as long as a
        // listener stays connected.
        closing_ = true;
        server_.stop();
    }

    void playsStreamUntilStopped_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("live MP3") << QStringLiteral("/live.mp3");
        QTest::newRow("live AAC") << QStringLiteral("/live.aac");
        QTest::newRow("MP3 file") << QStringLiteral("/short.mp3");
    }

    // Takes one player through load, play, pause and stop and checks the exact state after each
    // awaited call. The stop comes before the one-second file can play out, because reaching the
    // end would be reported as an error.
    void playsStreamUntilStopped() {
        QFETCH(QString, path);
        // The captures live in the lambda object, not in the coroutine frame. That object is a
        // temporary of this statement, so the task has to finish before runCoroutine returns. The
        // other tests rely on the same rule.
        runCoroutine([this, path]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            QSignalSpy states(player.get(), &AudioPlayer::stateChanged);
            QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
            // Set before there is a source; the check after play() shows that loading does not
            // reset it.
            co_await player->setVolume(0.25);

            AudioPlayer::Headers headers;
            headers.insert(QStringLiteral("X-Quillon-Test"), QStringLiteral("sent"));
            co_await player->load(server_.url(path), headers);
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Ready}));
            // The spy was attached before load, so the first recorded signal is the step to
            // Loading, which is already over when load completes.
            CO_COMPARE(states.first().first().value<PlayerState>().processingState,
                       ProcessingState::Loading);
            {
                const std::lock_guard lock(headerMutex_);
                CO_COMPARE(lastTestHeader_, std::string("sent"));
            }

            co_await player->play();
            CO_COMPARE(player->state(), (PlayerState{true, ProcessingState::Ready}));
            CO_COMPARE(player->volume(), 0.25);

            co_await player->pause();
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Ready}));

            co_await player->stop();
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Idle}));
            CO_COMPARE(states.last().first().value<PlayerState>(), player->state());
            CO_COMPARE(errors.count(), 0);
            // Neighbouring signals must differ: stateChanged is emitted for real changes, not
            // repeated for the same state.
            for (qsizetype i = 1; i < states.count(); ++i) {
                CO_VERIFY(states.at(i).first().value<PlayerState>() !=
                          states.at(i - 1).first().value<PlayerState>());
            }
        }());
    }

    // A load that fails reports through its own task: the awaited result carries the code and
    // errorOccurred stays silent, so a caller does not hear of one failure twice. The player falls
    // back to Idle with no source, and a later play() fails with kNoSourceCode.
    void refusedConnectionFailsLoad() {
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
            const QString result = co_await playerOutcome(player->load(refusingUrl()));
            // mpv's error codes are negative, so the minus sign shows that the failure came from
            // mpv and not from one of the player's own checks.
            CO_VERIFY(result.startsWith(QStringLiteral("failed -")));
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Idle}));
            CO_COMPARE(co_await playerOutcome(player->play()),
                       QStringLiteral("failed %1").arg(MpvAudioPlayer::kNoSourceCode));
            CO_COMPARE(errors.count(), 0);
        }());
    }

    // A header value must not be able to add lines of its own to the request.
    void headerWithLineBreakIsRefused() {
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            AudioPlayer::Headers headers;
            headers.insert(QStringLiteral("X-Quillon-Test"), QStringLiteral("a\r\nX-Evil: 1"));
            const QString result = co_await playerOutcome(
                player->load(server_.url(QStringLiteral("/live.mp3")), headers));
            // The URL is one that plays in other tests, so the header is what makes this load
            // fail.
            CO_VERIFY(result.startsWith(QStringLiteral("failed")));
            CO_COMPARE(player->processingState(), ProcessingState::Idle);
        }());
    }

    void newerLoadInterruptsOlder() {
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            // Both loads are started before either is awaited, so the second arrives while the
            // first is still pending. The older task must finish as "interrupted", not as a
            // failure and not by hanging, while the newer one goes on to Ready.
            auto first = playerOutcome(player->load(server_.url(QStringLiteral("/live.mp3"))));
            auto second = playerOutcome(player->load(server_.url(QStringLiteral("/live.aac"))));
            CO_COMPARE(co_await first, QStringLiteral("interrupted"));
            CO_COMPARE(co_await second, QStringLiteral("ok"));
            CO_COMPARE(player->processingState(), ProcessingState::Ready);
            co_await player->play();
            CO_VERIFY(player->playing());
        }());
    }

    void stopInterruptsLoadAndReturnsToIdle() {
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            QSignalSpy states(player.get(), &AudioPlayer::stateChanged);
            auto loading = playerOutcome(player->load(server_.url(QStringLiteral("/live.mp3"))));
            // Checked before anything is awaited: load must have moved the state to Loading by the
            // time it hands back its task.
            CO_COMPARE(player->processingState(), ProcessingState::Loading);
            co_await player->stop();
            // stop() also settles the pending load, so whoever awaits it is released.
            CO_COMPARE(co_await loading, QStringLiteral("interrupted"));
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Idle}));
            // The old source's late events change nothing.
            co_await player->load(server_.url(QStringLiteral("/live.mp3")));
            CO_COMPARE(player->processingState(), ProcessingState::Ready);
            // A late event from the interrupted source would show up here as a fifth signal.
            CO_COMPARE(states.count(), 4); // loading, idle, loading, ready
        }());
    }

    // mpv reads a stream that breaks off as an ordinary end of file, so the player itself
    // reports it: the state goes to completed and errorOccurred says the stream ended. A station
    // that declared a length and sent less used to pass for a finished file, in silence.
    void streamThatEndsReportsError_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("connection dropped") << QStringLiteral("/cut-abrupt.mp3");
        QTest::newRow("response ended") << QStringLiteral("/cut-clean.mp3");
        QTest::newRow("declared length cut short") << QStringLiteral("/cut-declared.mp3");
        // A file played to its natural end is reported in the same way, because the player treats
        // reaching the end of any source as the stream having ended.
        QTest::newRow("whole file") << QStringLiteral("/short.mp3");
    }

    void streamThatEndsReportsError() {
        QFETCH(QString, path);
        runCoroutine([this, path]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
            co_await player->load(server_.url(path));
            co_await player->play();
            // The signal may already have fired while play() was awaited. Waiting for it then
            // would run into the 15 s limit, so the spy is asked first.
            CO_VERIFY(!errors.isEmpty() ||
                      co_await signalled(player.get(), &AudioPlayer::errorOccurred, 15s));
            CO_COMPARE(errors.count(), 1);
            const auto error = errors.first().first().value<PlayerError>();
            CO_COMPARE(error.code, MpvAudioPlayer::kStreamEndedCode);
            CO_VERIFY(error.message.has_value());
            CO_COMPARE(player->processingState(), ProcessingState::Completed);
            // Completed leaves no source behind, so playing on needs a new load.
            CO_COMPARE(co_await playerOutcome(player->play()),
                       QStringLiteral("failed %1").arg(MpvAudioPlayer::kNoSourceCode));
        }());
    }

    // FFmpeg inside the player fetched a seekable stream that broke off four more times from
    // where it broke off, over some 11 silent seconds, before the app heard of the end and could
    // reconnect visibly. (Reading the tail for a tag and going back to the start are seeks.)
    void cutShortStreamIsNotFetchedAgainByThePlayer() {
        runCoroutine([this]() -> QCoro::Task<> {
            {
                const std::lock_guard lock(headerMutex_);
                // Empties the list so that only requests made from here on are judged.
                rangeStarts_.clear();
            }
            auto player = silentMpvPlayer();
            QSignalSpy errors(player.get(), &AudioPlayer::errorOccurred);
            co_await player->load(server_.url(QStringLiteral("/cut-ranged.mp3")));
            co_await player->play();
            // The wait is longer than the 11 or so seconds of repeated fetching, so that such
            // fetches would be recorded before the check and not missed by a timeout.
            CO_VERIFY(!errors.isEmpty() ||
                      co_await signalled(player.get(), &AudioPlayer::errorOccurred, 30s));
            CO_COMPARE(errors.first().first().value<PlayerError>().code,
                       MpvAudioPlayer::kStreamEndedCode);
            std::vector<long long> resumed;
            {
                const std::lock_guard lock(headerMutex_);
                for (const long long start : rangeStarts_) {
                    // Picks out requests that resume in the middle. One at 49,152, where the
                    // stream broke off, would count. A return to the start (0), a suffix range
                    // (negative) or a read of the tail, such as 67,108,736 in the declared
                    // 67,108,864 bytes, does not.
                    if (start > 0 && start < 32LL * 1024 * 1024) {
                        resumed.push_back(start);
                    }
                }
            }
            CO_COMPARE(resumed.size(), std::size_t{0});
        }());
    }

    // Qt may apply the user's locale again once the player exists (an application object made
    // later does); libmpv needs C numbers for as long as it runs, so every load puts them back.
    void loadKeepsNumbersInTheCLocale() {
        // German numbers use a decimal comma, which would upset number parsing that expects "0.5".
        // The test changes the process-wide locale between two loads of the same player and
        // expects the second load to set it back.
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            co_await player->load(server_.url(QStringLiteral("/live.mp3")));
            const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            // The German locale may not be installed. C.UTF-8 writes numbers as "C" does but has a
            // different name, which is enough to see whether load puts "C" back.
            if (!german) {
                std::setlocale(LC_NUMERIC, "C.UTF-8");
            }
            // Passing nullptr queries the locale without changing it. This makes sure the switch
            // took effect; otherwise the check after the load would prove nothing.
            CO_VERIFY(QByteArray(std::setlocale(LC_NUMERIC, nullptr)) != "C");
            co_await player->load(server_.url(QStringLiteral("/live.aac")));
            CO_COMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
            co_await player->play();
            CO_VERIFY(player->playing());

            // A player created under the user's locale starts too.
            std::setlocale(LC_NUMERIC, german ? "de_DE.UTF-8" : "C.UTF-8");
            // Created with the foreign locale already active, so this player cannot profit from
            // the reset done by the first one's load.
            auto second = silentMpvPlayer();
            co_await second->load(server_.url(QStringLiteral("/live.mp3")));
            CO_COMPARE(second->processingState(), ProcessingState::Ready);
        }());
    }

    // libmpv is loaded by the first load; without it that load fails and says what is missing.
    void missingLibraryFailsLoad() {
        runCoroutine([this]() -> QCoro::Task<> {
            // Built directly, not through silentMpvPlayer, to pass a library name that cannot be
            // found. Construction has to succeed, since the library is not needed until load.
            MpvAudioPlayer player(MpvAudioPlayer::Options{
                QStringLiteral("null"), 5s, QStringLiteral("libquillon-no-mpv.so.2")});
            QString message;
            // Caught here because the test needs the message as well as the code. If load did not
            // throw, message would stay empty and the check for the library name would fail.
            try {
                co_await player.load(server_.url(QStringLiteral("/live.mp3")));
            } catch (const PlayerFailure &failure) {
                CO_COMPARE(failure.code(), MpvAudioPlayer::kNoLibraryCode);
                message = QString::fromUtf8(failure.what());
            }
            CO_VERIFY(message.contains(QStringLiteral("libquillon-no-mpv.so.2")));
            CO_COMPARE(player.processingState(), ProcessingState::Idle);
        }());
    }

    void disposeReleasesPlayer() {
        runCoroutine([this]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            co_await player->load(server_.url(QStringLiteral("/live.mp3")));
            co_await player->play();
            // dispose() is not awaited, so the state must be Idle as soon as it returns, even in
            // the middle of playback. The object stays callable: a later load ends in a failure
            // with kNoSourceCode and does not hang.
            player->dispose();
            CO_COMPARE(player->state(), (PlayerState{false, ProcessingState::Idle}));
            CO_COMPARE(
                co_await playerOutcome(player->load(server_.url(QStringLiteral("/live.mp3")))),
                QStringLiteral("failed %1").arg(MpvAudioPlayer::kNoSourceCode));
        }());
    }

    void volumeIsClamped_data() {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("expected");
        QTest::newRow("inside") << 0.5 << 0.5;
        QTest::newRow("below") << -0.2 << 0.0;
        QTest::newRow("above") << 1.7 << 1.0;
    }

    // Volume runs from 0.0 to 1.0, and values outside go to the nearer end: -0.2 becomes 0.0 and
    // 1.7 becomes 1.0. No source is loaded, so setting and reading the volume must work on an idle
    // player.
    void volumeIsClamped() {
        QFETCH(double, requested);
        QFETCH(double, expected);
        runCoroutine([requested, expected]() -> QCoro::Task<> {
            auto player = silentMpvPlayer();
            // A new player starts at full volume.
            CO_COMPARE(player->volume(), 1.0);
            co_await player->setVolume(requested);
            CO_COMPARE(player->volume(), expected);
        }());
    }
};

QTEST_GUILESS_MAIN(TestMpvAudioPlayer)
#include "tst_mpv_audio_player.moc"
