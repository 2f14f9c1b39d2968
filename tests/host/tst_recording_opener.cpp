// The recording opener: only MP3 and AAC files inside the recordings folder, compared after
// every link is resolved, reach the desktop's opener (a recording one here), by resolved path.
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "host/recording_opener.h"
#include "tests/support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Lets QtTest keep this type in a data column, as malformedCalls_data needs. It has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(EncodableValue)

namespace {

// How one call ended. open() fills in one outcome: success, an error with code and message, or not
// implemented; the other fields keep their defaults.
struct Answer {
    bool success = false;
    QString code;
    QString message;
    bool notImplemented = false;
};

} // namespace

// One folder tree is built up front and the tests only read it. Calls to open() go through a real
// method channel to a RecordingOpener whose desktop callback notes the URL in openedUrls_, so a
// test sees both the answer App gets and what would have been opened.
class TestRecordingOpener : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(temp_.isValid());
        // Canonical from the start, so expected paths compare as they are.
        root_ = QFile::encodeName(QDir(temp_.path()).canonicalPath());
        const QByteArray day = recordings() + "/2026-03-01";
        QVERIFY(QDir().mkpath(QFile::decodeName(day)));
        QVERIFY(QDir().mkpath(QFile::decodeName(root_ + "/docs/recordings-old")));
        QVERIFY(QDir().mkpath(QFile::decodeName(root_ + "/outside")));
        // A folder with an allowed extension, so the name alone cannot be enough to pass.
        QVERIFY(QDir().mkpath(QFile::decodeName(day + "/folder.mp3")));
        for (const QByteArray &file :
             {day + "/a.mp3", day + "/b.AAC", day + "/c.Mp3", day + "/a.mp3.json",
              day + "/d.mp3.part", day + "/e.ogg", day + "/noextension", recordings() + "/a2.mp3",
              day + "/raw\xff.mp3", day + "/real\xef\xbf\xbd.mp3", root_ + "/docs/outside.mp3",
              root_ + "/docs/recordings-old/x.mp3", root_ + "/outside/secret.mp3"}) {
            write(file);
        }
        // A pipe exists and has the right extension but is no regular file. Opening one for
        // reading blocks until a writer comes, so it must be refused without being opened.
        QCOMPARE(::mkfifo((day + "/pipe.mp3").constData(), 0600), 0);
        // Relative targets are resolved from the link's own folder, here the day folder. symlink()
        // does not check its target, which is what lets dangling.mp3 point to a file that is never
        // made.
        link("a.mp3", day + "/link-in.mp3");
        link(root_ + "/outside/secret.mp3", day + "/link-out.mp3");
        link("a.mp3.json", day + "/link-to-side-file.mp3");
        link("gone.mp3", day + "/dangling.mp3");
        link("raw\xff.mp3", day + "/link-to-raw.mp3");
        link(recordings(), root_ + "/alias");
        link(root_ + "/outside", recordings() + "/escape");
        link(root_ + "/docs", root_ + "/docs-link");
    }

    // Texts as App sends them; the opened URL names the resolved file.
    void paths_data() {
        QTest::addColumn<QByteArray>("path");   // below the test folder
        QTest::addColumn<QByteArray>("opened"); // below the test folder; empty: refused
        const QByteArray day = "docs/recordings/2026-03-01/";
        QTest::newRow("mp3") << day + "a.mp3" << day + "a.mp3";
        QTest::newRow("upper-case AAC") << day + "b.AAC" << day + "b.AAC";
        QTest::newRow("mixed-case Mp3") << day + "c.Mp3" << day + "c.Mp3";
        QTest::newRow("directly in the folder")
            << QByteArray("docs/recordings/a2.mp3") << QByteArray("docs/recordings/a2.mp3");
        QTest::newRow("side file") << day + "a.mp3.json" << QByteArray();
        QTest::newRow("part file") << day + "d.mp3.part" << QByteArray();
        QTest::newRow("other audio type") << day + "e.ogg" << QByteArray();
        QTest::newRow("no extension") << day + "noextension" << QByteArray();
        QTest::newRow("deleted recording") << day + "gone.mp3" << QByteArray();
        QTest::newRow("a folder named like a recording") << day + "folder.mp3" << QByteArray();
        QTest::newRow("a pipe named like a recording") << day + "pipe.mp3" << QByteArray();
        QTest::newRow("link inside pointing inside") << day + "link-in.mp3" << day + "a.mp3";
        QTest::newRow("link inside pointing outside") << day + "link-out.mp3" << QByteArray();
        QTest::newRow("link to a side file") << day + "link-to-side-file.mp3" << QByteArray();
        QTest::newRow("dangling link") << day + "dangling.mp3" << QByteArray();
        QTest::newRow("folder link pointing outside")
            << QByteArray("docs/recordings/escape/secret.mp3") << QByteArray();
        QTest::newRow("reached through a link elsewhere")
            << QByteArray("alias/2026-03-01/a.mp3") << day + "a.mp3";
        QTest::newRow("documents reached through a link")
            << QByteArray("docs-link/recordings/2026-03-01/c.Mp3") << day + "c.Mp3";
        // Resolves step by step to docs/recordings/a2.mp3, so dot-dot parts alone are no reason to
        // refuse.
        QTest::newRow("dot-dot staying inside")
            << day + "../2026-03-01/../a2.mp3" << QByteArray("docs/recordings/a2.mp3");
        // Resolves to docs/outside.mp3, which exists: the refusal comes from where the file lies,
        // not from a missing file.
        QTest::newRow("dot-dot leaving the folder") << day + "../../outside.mp3" << QByteArray();
        QTest::newRow("the recordings folder itself")
            << QByteArray("docs/recordings") << QByteArray();
        // Comparing bare text beginnings would let this through, because "docs/recordings-old"
        // starts with "docs/recordings". The match has to end at a folder boundary.
        QTest::newRow("sibling folder with the same beginning")
            << QByteArray("docs/recordings-old/x.mp3") << QByteArray();
        QTest::newRow("a real U+FFFD in the name")
            << day + "real\xef\xbf\xbd.mp3" << day + "real\xef\xbf\xbd.mp3";
        // A name that is no UTF-8 arrives as its lossy text: it names no file.
        QTest::newRow("lossy text of a non-UTF-8 name")
            << day + "raw\xef\xbf\xbd\xef\xbf\xbd.mp3" << QByteArray();
        // A link to such a file opens that very file, its bytes kept in the URL.
        QTest::newRow("link to a non-UTF-8 name") << day + "link-to-raw.mp3" << day + "raw\xff.mp3";
    }

    void paths() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, opened);
        const Answer answer = open(EncodableValue((root_ + "/" + path).toStdString()));
        if (opened.isEmpty()) {
            QCOMPARE(answer.code, QStringLiteral("path"));
            QCOMPARE(answer.message, QString::fromUtf8("录音不存在或路径无效"));
            QVERIFY(openedUrls_.isEmpty());
        } else {
            QVERIFY2(answer.success, qPrintable(answer.code + answer.message));
            // The expected URL comes from fileUrl() itself, so this checks which file is opened
            // and that it is opened once; the encoding is checked in
            // bytesThatAreNoUTF8StayInTheUrl.
            QCOMPARE(openedUrls_, QList<QUrl>{RecordingOpener::fileUrl(root_ + "/" + opened)});
        }
    }

    void bytesThatAreNoUTF8StayInTheUrl() {
        // Kept as bytes throughout, since the byte 0xFF would not survive decoding to a QString as
        // UTF-8. In the URL it has to appear as %FF.
        const QByteArray raw = recordings() + "/2026-03-01/raw\xff.mp3";
        QCOMPARE(RecordingOpener::allowedFile(raw, recordings()), std::optional(raw));
        const QUrl url = RecordingOpener::fileUrl(raw);
        QVERIFY(url.isValid());
        QVERIFY2(url.toEncoded().endsWith("/raw%FF.mp3"), url.toEncoded().constData());
        QVERIFY(url.isLocalFile());
    }

    void pathsWithANulAreRefused() {
        std::string path = (recordings() + "/2026-03-01/a.mp3").toStdString();
        // The length is given because the text starts with a NUL, where a plain C string would
        // end: 1 NUL and 28 characters make 29. The part before it names an allowed recording, so
        // cutting the path at the NUL would wrongly open a.mp3.
        path += std::string("\0/../../../outside/secret.mp3", 29);
        const Answer answer = open(EncodableValue(path));
        QCOMPARE(answer.code, QStringLiteral("path"));
        QVERIFY(openedUrls_.isEmpty());
    }

    void malformedCalls_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<EncodableValue>("argument");
        // An empty code marks the row where the method is unknown and the call must end as not
        // implemented.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("number") << "open" << EncodableValue(7) << "path"
                                << QString::fromUtf8("无效路径");
        QTest::newRow("no argument")
            << "open" << EncodableValue() << "path" << QString::fromUtf8("无效路径");
        QTest::newRow("list") << "open" << EncodableValue::array({"a.mp3"}) << "path"
                              << QString::fromUtf8("无效路径");
        QTest::newRow("other method") << "reveal" << EncodableValue("a.mp3") << ""
                                      << "";
    }

    void malformedCalls() {
        QFETCH(QString, method);
        QFETCH(EncodableValue, argument);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const Answer answer = open(argument, method);
        if (code.isEmpty()) {
            QVERIFY(answer.notImplemented);
        } else {
            QCOMPARE(answer.code, code);
            QCOMPARE(answer.message, message);
        }
        QVERIFY(openedUrls_.isEmpty());
    }

    void desktopWithoutAPlayer() {
        openerWorks_ = false;
        const Answer answer =
            open(EncodableValue((recordings() + "/2026-03-01/a.mp3").toStdString()));
        // Set back before the checks, because a failing QCOMPARE leaves the function at once and
        // later tests would still see a desktop that opens nothing.
        openerWorks_ = true;
        QCOMPARE(answer.code, QStringLiteral("no_player"));
        QCOMPARE(answer.message, QString::fromUtf8("无法调用系统播放器"));
        // The URL did reach the callback, which tells this error apart from a refused path.
        QCOMPARE(openedUrls_.size(), 1);
    }

    // QtTest runs this after each data row too. The checks for no URL or exactly one rely on
    // starting from an empty list.
    void cleanup() { openedUrls_.clear(); }

private:
    // open() hands over only the docs folder, so this subfolder must bear the name the opener
    // looks for below it.
    QByteArray recordings() const { return root_ + "/docs/recordings"; }

    static void write(const QByteArray &path) {
        // QFile cannot name bytes that are no UTF-8; the C library can.
        FILE *out = std::fopen(path.constData(), "w");
        QVERIFY2(out, path.constData());
        // The content is no real audio, yet these files are accepted: name, kind and place decide.
        std::fputs("audio", out);
        std::fclose(out);
    }

    static void link(const QByteArray &target, const QByteArray &at) {
        QVERIFY2(::symlink(target.constData(), at.constData()) == 0, at.constData());
    }

    // Sends one call from the App end to a fresh opener on the host end and waits for its answer.
    // The opener must exist before the call is made, or nothing would handle it.
    Answer open(const EncodableValue &argument, const QString &method = QStringLiteral("open")) {
        BinaryMessenger hostEnd;
        BinaryMessenger appEnd;
        BinaryMessenger::pair(hostEnd, appEnd);
        RecordingOpener opener(&hostEnd, QFile::decodeName(root_ + "/docs"),
                               [this](const QUrl &url) {
                                   openedUrls_.append(url);
                                   return openerWorks_;
                               });
        Answer answer;
        // The lambda captures nothing and gets its values as parameters, because a coroutine keeps
        // copies of by-value parameters but not of captures. The answer goes in by reference and
        // must outlive the coroutine.
        runCoroutine([](BinaryMessenger *app, QString name, EncodableValue value,
                        Answer &out) -> QCoro::Task<> {
            try {
                co_await MethodChannel(app, QStringLiteral("lumetide/recordings"))
                    .invokeMethod(name, std::move(value));
                out.success = true;
            } catch (const PlatformException &e) {
                out.code = e.code();
                out.message = e.message();
            } catch (const MissingPluginException &) {
                out.notImplemented = true;
            }
        }(&appEnd, method, argument, answer));
        return answer;
    }

    QTemporaryDir temp_;
    // Set in initTestCase and held as bytes, so names that are no UTF-8 can be appended unchanged.
    QByteArray root_;
    QList<QUrl> openedUrls_;
    // What the desktop callback returns; false plays a desktop that cannot open the file.
    bool openerWorks_ = true;
};

QTEST_GUILESS_MAIN(TestRecordingOpener)
#include "tst_recording_opener.moc"
