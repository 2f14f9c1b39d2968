// The Debian package: cpack builds it from the build tree; its files are the expected ones, its
// dependencies name what the program loads at run time, and the program from the package answers
// --version with the libraries of the package.
#include <QDir>
#include <QFile>
#include <QProcess>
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
        const QStringList wanted =
            QString::fromUtf8(expected.readAll()).split('\n', Qt::SkipEmptyParts);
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
        const QString root = out_.filePath("root");
        QCOMPARE(run("dpkg-deb", {"-x", deb_, root}).code, 0);
        const Run version = run(root + "/usr/bin/Quillon", {"--version"});
        QVERIFY2(version.code == 0, version.err.constData());
        QCOMPARE(version.out, "Quillon " + QByteArray(QUILLON_VERSION) + "\n");
        // Its own libraries come from the package, not from the build tree.
        const Run libraries = run("ldd", {root + "/usr/bin/Quillon"});
        QVERIFY(libraries.out.contains(QFile::encodeName(root) +
                                       "/usr/bin/../lib/quillon/libquillon_platform.so"));
        QVERIFY2(!libraries.out.contains("not found"), libraries.out.constData());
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
    QTemporaryDir out_;
    QString deb_;
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
