// The Debian package: cpack builds it from the build tree; its files are the expected ones, its
// dependencies name what the program loads at run time, the program from the package answers
// --version with the libraries of the package and --help with the options of its manual page,
// and lintian finds no error in it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kToolMs = 600000;

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments, const QString &folder = {}) {
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(kToolMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        for (const char *tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
            }
        }
        const QString build = qEnvironmentVariable("QUILLON_BINARY_DIR");
        QVERIFY(QFile::exists(build + "/CPackConfig.cmake"));
        const Run cpack =
            run("cpack", {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", out_.path()},
                out_.path());
        QVERIFY2(cpack.code == 0, (cpack.out + cpack.err).constData());
        const QStringList debs = QDir(out_.path()).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        deb_ = QDir(out_.path()).filePath(debs.first());
    }

    void filesAreTheExpectedOnes() {
        const Run contents = run("dpkg-deb", {"--contents", deb_});
        QCOMPARE(contents.code, 0);
        QStringList files;
        for (const QByteArray &line : contents.out.split('\n')) {
            const qsizetype at = line.indexOf(" ./");
            if (at >= 0) {
                files << QString::fromUtf8(line.mid(at + 2));
            }
        }
        QFile expected(QStringLiteral(QUILLON_HOST_TEST_DATA "/package-contents.txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QStringList wanted = QString::fromUtf8(expected.readAll())
                                       .replace("@ARCH@", QStringLiteral(QUILLON_LIBRARY_ARCH))
                                       .split('\n', Qt::SkipEmptyParts);
        QCOMPARE(files, wanted);
    }

    void dependenciesNameWhatIsLoadedLater() {
        const Run control = run("dpkg-deb", {"--field", deb_, "Package", "Version", "Depends"});
        QCOMPARE(control.code, 0);
        const QString fields = QString::fromUtf8(control.out);
        QVERIFY(fields.contains("Package: quillon"));
        QVERIFY(fields.contains("Version: " + QString::fromLatin1(QUILLON_VERSION)));
        // Found by the libraries' links, and the ones they do not show.
        for (const char *package : {"libqt6widgets6", "libqt6dbus6", "libplist3", "libcurl4",
                                    "libmpv2", "ffmpeg", "libqt6svg6", "fonts-noto-cjk"}) {
            QVERIFY2(fields.contains(QLatin1String(package)), package);
        }
    }

    void packagedProgramRuns() {
        const QString root = unpacked();
        const Run version = run(root + "/usr/bin/Quillon", {"--version"});
        QVERIFY2(version.code == 0, version.err.constData());
        QCOMPARE(version.out, "Quillon " + QByteArray(QUILLON_VERSION) + "\n");
        // Its own libraries come from the package, not from the build tree.
        const Run libraries = run("ldd", {root + "/usr/bin/Quillon"});
        QVERIFY(libraries.out.contains(QFile::encodeName(root) + "/usr/bin/../lib/" +
                                       QUILLON_LIBRARY_ARCH "/quillon/libquillon_platform.so"));
        QVERIFY2(!libraries.out.contains("not found"), libraries.out.constData());
    }

    // The program had no manual page, and its --help named none of its launch arguments.
    void helpListsTheOptionsOfTheManualPage() {
        const QString root = unpacked();
        const Run help = run(root + "/usr/bin/Quillon", {"--help"});
        QCOMPARE(help.code, 0);
        const Run manual = run("gzip", {"-dc", root + "/usr/share/man/man1/Quillon.1.gz"});
        QCOMPARE(manual.code, 0);
        // roff writes a minus sign as "\-".
        const QSet<QString> documented =
            longOptions(QString::fromUtf8(manual.out).replace("\\-", "-"));
        const QSet<QString> helped = longOptions(QString::fromUtf8(help.out));
        QCOMPARE(helped, documented);
        for (const char *option : {"--help", "--version", "--quil-alarm-station", "--quil-alarm-at",
                                   "--quil-record-schedule", "--quil-record-at"}) {
            QVERIFY2(helped.contains(QLatin1String(option)), option);
        }
    }

    // Both said that every second start brings the window to the front; the starts by the
    // timers of alarms and scheduled recordings leave it where it is.
    void helpAndManualPageSayWhichStartsBringTheWindow() {
        const QString root = unpacked();
        const Run help = run(root + "/usr/bin/Quillon", {"--help"});
        QCOMPARE(help.code, 0);
        const Run manual = run("gzip", {"-dc", root + "/usr/share/man/man1/Quillon.1.gz"});
        QCOMPARE(manual.code, 0);
        const QString said = QStringLiteral(
            "A start from the launcher or the command line brings the running window to the "
            "front; a start with the launch arguments of an alarm or a scheduled recording leaves "
            "the window where it is.");
        for (const QString &text : {prose(help.out), prose(manual.out)}) {
            QVERIFY2(text.contains(said), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("which comes to the front")), qPrintable(text));
        }
    }

    // lintian found three errors (no copyright file, no changelog, a maintainer at localhost)
    // and warnings (ldconfig in the scripts, no manual page, a long description line).
    void lintianFindsNoError() {
        const QString lintian = QStandardPaths::findExecutable("lintian");
        if (lintian.isEmpty()) {
            QSKIP("lintian is not installed (scripts/install-deps does)");
        }
        const Run check = run(lintian, {"--tag-display-limit", "0", deb_});
        const QString report = QString::fromUtf8(check.out + check.err);
        // What lintian still says shows in the test's output.
        qInfo().noquote() << report;
        static const QRegularExpression fixed(
            QStringLiteral("^E: |maintscript-calls-ldconfig|no-manual-page|"
                           "extended-description-line-too-long|bogus-mail-host|"
                           "no-copyright-file|no-changelog"));
        const QStringList unwanted = report.split('\n').filter(fixed);
        QVERIFY2(unwanted.isEmpty(), qPrintable(unwanted.join('\n')));
        // Without an error lintian ends with 0; anything else is a failure of its own.
        QVERIFY2(check.code == 0, qPrintable(report));
    }

    void desktopEntryIsValid() {
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (validate.isEmpty()) {
            QSKIP("desktop-file-validate is not installed");
        }
        const Run check =
            run(validate, {QStringLiteral(QUILLON_SOURCE_DIR "/packaging/quillon.desktop")});
        QVERIFY2(check.code == 0 && check.out.isEmpty(), (check.out + check.err).constData());
    }

private:
    // The package's files, unpacked once.
    QString unpacked() {
        const QString root = out_.filePath("root");
        if (!QFileInfo::exists(root)) {
            const Run unpack = run("dpkg-deb", {"-x", deb_, root});
            if (unpack.code != 0) {
                return {};
            }
        }
        return root;
    }

    // The running text of a help text or a manual page, without roff's requests, on one line.
    static QString prose(const QByteArray &text) {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(text).split('\n')) {
            if (!line.startsWith('.')) {
                lines.append(line);
            }
        }
        return lines.join(' ').replace("\\-", "-").simplified();
    }

    static QSet<QString> longOptions(const QString &text) {
        static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
        QSet<QString> found;
        for (const QRegularExpressionMatch &match : option.globalMatch(text)) {
            found.insert(match.captured());
        }
        return found;
    }

    QTemporaryDir out_;
    QString deb_;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
