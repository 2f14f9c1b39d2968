// The data folder's lock on its own: a second holder is refused without writing anything, and
// the lock of a process that was killed is taken over. The killed holder is this test program
// started again with --hold-lock.
#include "host/data_folder_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;

// Takes the lock of the folder, says so on its output and waits to be killed.
int holdLock(const QString &folder) {
    DataFolderLock lock(folder);
    if (!lock.tryLock()) {
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}

QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDataFolderLock : public QObject {
    Q_OBJECT

private slots:
    void secondHolderIsRefusedAndWritesNothing() {
        QTemporaryDir folder;
        DataFolderLock first(folder.path());
        QVERIFY(first.tryLock());
        const QStringList before = entriesOf(folder.path());
        const QByteArray lockBefore = contentsOf(first.filePath());

        DataFolderLock second(folder.path());
        QVERIFY(!second.tryLock());
        QCOMPARE(entriesOf(folder.path()), before);
        QCOMPARE(contentsOf(first.filePath()), lockBefore);
        QCOMPARE(second.holder(), QCoreApplication::applicationPid());
        const QString line = second.refusalLine();
        QVERIFY2(!line.contains(u'\n'), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("already running")), qPrintable(line));
        QVERIFY2(line.contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(line));
    }

    // A program runs for hours: its lock must not count as stale by its age alone.
    void aLockHeldForHoursStillRefuses() {
        QTemporaryDir folder;
        DataFolderLock first(folder.path());
        QVERIFY(first.tryLock());
        QFile lockFile(first.filePath());
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                     QFileDevice::FileModificationTime));
        lockFile.close();
        DataFolderLock second(folder.path());
        QVERIFY(!second.tryLock());
        QCOMPARE(second.holder(), QCoreApplication::applicationPid());
    }

    // A copy killed while it ran kept the user out until someone removed its lock by hand.
    void lockOfAKilledProcessIsTakenOver() {
        QTemporaryDir folder;
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), folder.path()});
        QVERIFY(holder.waitForStarted(kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return holder.canReadLine(); }, kWaitMs));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        DataFolderLock refused(folder.path());
        QVERIFY(!refused.tryLock());
        QCOMPARE(refused.holder(), holder.processId());

        QCOMPARE(::kill(static_cast<pid_t>(holder.processId()), SIGKILL), 0);
        QVERIFY(holder.waitForFinished(kWaitMs));
        QVERIFY(QFileInfo::exists(refused.filePath()));
        DataFolderLock next(folder.path());
        QVERIFY(next.tryLock());
        QCOMPARE(next.holder(), QCoreApplication::applicationPid());
    }

    // Released with the object: the next start finds the folder free.
    void releasedWhenItGoes() {
        QTemporaryDir folder;
        {
            DataFolderLock lock(folder.path());
            QVERIFY(lock.tryLock());
        }
        DataFolderLock again(folder.path());
        QVERIFY(again.tryLock());
    }
};

int main(int argc, char *argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication application(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    TestDataFolderLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_data_folder_lock.moc"
