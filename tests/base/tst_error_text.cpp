/*
 * Checks how errorText turns a caught exception into a sentence for the user. A data row holds a
 * function that throws and the sentence expected in English, German and Chinese; the test catches
 * the exception once, then words it under one language after another. Failures built from a
 * Chinese and an English text must follow the language, while a library's single message comes
 * back as it was. A second table asks the catalogues directly for translations of fixed texts. The
 * language override is shared by the whole process, so it is put back after each test.
 */
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "platform/audio_player.h"
#include "platform/bilingual_text.h"
#include "platform/net/network_error.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace std::chrono_literals;

// addColumn and QFETCH handle a column's type as a Qt metatype; this lets a row carry the function
// that throws.
Q_DECLARE_METATYPE(std::function<void()>)

// The texts the app writes itself showed in English inside a German or Chinese banner; those
// of libraries and the system stay as they were written.
class TestErrorText : public QObject {
    Q_OBJECT

private slots:
    // Qt Test also runs this after each data row and after a failed check, so an override left by
    // an early return does not reach the next row.
    void cleanup() { l10n::setLanguageOverride(QStringLiteral("system")); }

    void ownTextsFollowTheAppLanguage_data() {
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("chinese");
        // The Chinese text goes first in the constructor, the English second. The code 2 appears
        // in none of the expected sentences.
        QTest::newRow("player") << std::function<void()>([] {
            throw PlayerFailure(2, QStringLiteral("播放器不可用"),
                                QStringLiteral("The player is not available"));
        }) << "The player is not available"
                                << "Der Player ist nicht verfügbar"
                                << "播放器不可用";
        // The number is carried over into the translated sentence and stays in milliseconds: 25000
        // ms is not turned into 25 s.
        QTest::newRow("time limit") << std::function<void()>([] { throw TimeoutError(25000ms); })
                                    << "Timed out after 25000 ms"
                                    << "Zeitüberschreitung nach 25000 ms"
                                    << "25000 毫秒后超时";
        // The system's reason is the system's, in whatever language it speaks.
        const QString full =
            QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
        // The expected sentence is the app's text, the system's reason and then the path in
        // brackets. Chinese takes full-width punctuation around the same two values.
        QTest::newRow("file system")
            << std::function<void()>([] {
                   throw FileSystemFailure(QStringLiteral("无法写入录音文件"),
                                           QStringLiteral("Cannot write the recording file"),
                                           QStringLiteral("/r/a.mp3.part"),
                                           std::make_error_code(std::errc::no_space_on_device));
               })
            << "Cannot write the recording file: " + full + " (/r/a.mp3.part)"
            << "Die Aufnahmedatei kann nicht geschrieben werden: " + full + " (/r/a.mp3.part)"
            << "无法写入录音文件：" + full + "（/r/a.mp3.part）";
        // Has the same code and path as the row above, so the sentence given to the exception is
        // what makes the difference. These are the words throwWriteFailure uses when there is no
        // room, and they must match the catalogue to be translated.
        QTest::newRow("full disk") << std::function<void()>([] {
            throw FileSystemFailure(QStringLiteral("磁盘已满，录音已停止"),
                                    QStringLiteral("The disk is full; the recording stopped"),
                                    QStringLiteral("/r/a.mp3.part"),
                                    std::make_error_code(std::errc::no_space_on_device));
        }) << "The disk is full; the recording stopped: " + full + " (/r/a.mp3.part)"
                                   << "Der Datenträger ist voll; die Aufnahme wurde beendet: " +
                                          full + " (/r/a.mp3.part)"
                                   << "磁盘已满，录音已停止：" + full + "（/r/a.mp3.part）";
        QTest::newRow("audio library")
            << std::function<void()>([] {
                   throw BilingualFailure(
                       QStringLiteral("无法载入音频库 libmpv.so.2：not found"),
                       QStringLiteral("Cannot load the audio library libmpv.so.2: not found"));
               })
            << "Cannot load the audio library libmpv.so.2: not found"
            << "Die Audiobibliothek libmpv.so.2 kann nicht geladen werden: not found"
            << "无法载入音频库 libmpv.so.2：not found";
        // Built from one message instead of a Chinese and English pair, so the three languages
        // expect the same words.
        QTest::newRow("a library's own message")
            << std::function<void()>([] { throw PlayerFailure(-13, "loading failed"); })
            << "loading failed"
            << "loading failed"
            << "loading failed";
        QTest::newRow("a network library's message")
            << std::function<void()>([] { throw SocketError("Connection refused"); })
            << "Connection refused"
            << "Connection refused"
            << "Connection refused";
        QTest::newRow("anything else")
            << std::function<void()>([] { throw std::runtime_error("Stop in 5 minutes"); })
            << "Stop in 5 minutes"
            << "Stop in 5 minutes"
            << "Stop in 5 minutes";
    }

    void ownTextsFollowTheAppLanguage() {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QFETCH(QString, chinese);
        std::exception_ptr failure;
        try {
            raise();
        } catch (...) {
            // Keeps the exception alive beyond the catch block, so that one failure can be worded
            // three times.
            failure = std::current_exception();
        }
        for (const auto &[language, expected] :
             {std::pair{QStringLiteral("en"), english}, std::pair{QStringLiteral("de"), german},
              std::pair{QStringLiteral("zh"), chinese}}) {
            // The override is set after the exception was thrown, so the language must be picked
            // when errorText runs, not when the failure is made.
            l10n::setLanguageOverride(language);
            QCOMPARE(errorText(failure), expected);
        }
    }

    void unknownFailure() {
        l10n::setLanguageOverride(QStringLiteral("fr"));
        // An int is no std::exception and has no message to show, so the general text is expected,
        // here in French.
        QCOMPARE(errorText(std::make_exception_ptr(42)), QStringLiteral("Erreur inconnue"));
    }

    // Every text the player, the relay and the recorder write themselves has its row or
    // template, so none shows in English in a catalogue language.
    void ownTextsHaveCatalogueRows_data() {
        QTest::addColumn<QString>("english");
        // Variable parts are filled in with samples, such as 15000 or "busy", because the lookup
        // is given the finished sentence and has to find the template behind it.
        for (const char *text :
             {"The player is not available",
              "The player cannot start",
              "Invalid request header",
              "Nothing to play",
              "Cannot start playback",
              "The stream ended",
              "The stream could not be opened",
              "The stream's format is not supported",
              "No sound output could be opened",
              "The stream has no audio",
              "Unknown error",
              "No HTTP response head",
              "Timed out after 15000 ms",
              "Cannot load the audio library libmpv.so.2: gone",
              "The audio library libmpv.so.2 lacks mpv_create",
              "The audio library libmpv.so.2 has an incompatible API version",
              "The loopback relay cannot listen: busy",
              "Cannot create the recordings folder: Not a directory (/r/2025-03-01)",
              "Cannot create the recording file: Permission denied (/r/a.mp3.part)",
              "Cannot write the recording file: File too large (/r/a.mp3.part)",
              "Cannot delete the recording: No such file or directory (/r/a.mp3)"}) {
            QTest::newRow(text) << QString::fromUtf8(text);
        }
    }

    void ownTextsHaveCatalogueRows() {
        QFETCH(QString, english);
        // English and Chinese are left out: localizedText returns the English text unchanged for
        // them, which the check below would take for a missing row.
        for (const QString &language :
             {QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
              QStringLiteral("pt"), QStringLiteral("nl"), QStringLiteral("sv"),
              QStringLiteral("nb"), QStringLiteral("da")}) {
            // localizedText hands back its input when nothing matches, so a difference is the sign
            // of a translation. A row whose translation equals the English would fail here too.
            QVERIFY2(l10n::localizedText(language, english) != english,
                     qPrintable(language + QStringLiteral(": ") + english));
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
