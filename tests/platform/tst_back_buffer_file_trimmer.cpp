#include "platform/back_buffer_file_trimmer.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;

/// A file opened and deleted at once, as mpv keeps its buffer; written in whole MiB.
class DeletedFile {
public:
    explicit DeletedFile(const QString &path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::unlink(QFile::encodeName(path).constData());
    }
    DeletedFile(const DeletedFile &) = delete;
    DeletedFile &operator=(const DeletedFile &) = delete;
    ~DeletedFile() { ::close(fd_); }

    [[nodiscard]] bool valid() const { return fd_ >= 0; }

    /// Appends `mebibytes` of non-zero bytes; the size written so far.
    std::int64_t append(int mebibytes) {
        const QByteArray block(kMiB, 'a');
        for (int i = 0; i < mebibytes; ++i) {
            if (::write(fd_, block.constData(), block.size()) != block.size()) {
                return -1;
            }
        }
        return size();
    }

    [[nodiscard]] std::int64_t size() const {
        struct stat status {};
        return ::fstat(fd_, &status) == 0 ? status.st_size : -1;
    }

    [[nodiscard]] std::int64_t allocated() const {
        struct stat status {};
        return ::fstat(fd_, &status) == 0 ? std::int64_t(status.st_blocks) * 512 : -1;
    }

    /// Whether the byte at `offset` still holds what was written.
    [[nodiscard]] bool intactAt(std::int64_t offset) const {
        char byte = 0;
        return ::pread(fd_, &byte, 1, offset) == 1 && byte == 'a';
    }

private:
    int fd_ = -1;
};

} // namespace

class TestBackBufferFileTrimmer : public QObject {
    Q_OBJECT

private slots:
    void freesOnlyWhatWasWrittenBeforeTheOldestHeld();
    void findsTheFileOfTheSizeItWasTold();
    void aNewFileStartsOver();
};

void TestBackBufferFileTrimmer::freesOnlyWhatWasWrittenBeforeTheOldestHeld() {
    QTemporaryDir dir;
    DeletedFile file(dir.filePath(QStringLiteral("buffer.dat")));
    QVERIFY(file.valid());
    BackBufferFileTrimmer trimmer(dir.path());

    // Seconds 0–100 take 4 MiB, 100–200 4 more, 200–300 4 more.
    trimmer.observe(100, 0, file.append(4));
    trimmer.observe(200, 0, file.append(4));
    // Nothing held is older than 125 s: still within the margin of the first mark.
    trimmer.observe(300, 125, file.append(4));
    QCOMPARE(trimmer.freedBytes(), std::int64_t(0));
    QVERIFY(file.intactAt(0));

    // Past it: what was written by the first mark goes, the rest stays.
    trimmer.observe(300, 135, file.size());
    QCOMPARE(trimmer.freedBytes(), 4 * kMiB);
    QVERIFY(!file.intactAt(0));
    QVERIFY(!file.intactAt(4 * kMiB - 1));
    QVERIFY(file.intactAt(4 * kMiB));
    QCOMPARE(file.size(), 12 * kMiB);
    QVERIFY2(file.allocated() <= 8 * kMiB + 64 * 1024,
             qPrintable(QString::number(file.allocated())));

    // Marks that have been used are not used twice; the next one frees the next stretch.
    trimmer.observe(300, 235, file.size());
    QCOMPARE(trimmer.freedBytes(), 8 * kMiB);
    QVERIFY(file.intactAt(8 * kMiB));
}

void TestBackBufferFileTrimmer::findsTheFileOfTheSizeItWasTold() {
    QTemporaryDir dir;
    DeletedFile other(dir.filePath(QStringLiteral("closing.dat")));
    DeletedFile file(dir.filePath(QStringLiteral("buffer.dat")));
    QVERIFY(other.valid() && file.valid());
    other.append(3);
    BackBufferFileTrimmer trimmer(dir.path());
    trimmer.observe(100, 0, file.append(2));
    trimmer.observe(200, 0, file.append(6));
    trimmer.observe(200, 150, file.size());
    QCOMPARE(trimmer.freedBytes(), 2 * kMiB);
    QVERIFY(!file.intactAt(0));
    QVERIFY(other.intactAt(0));
}

void TestBackBufferFileTrimmer::aNewFileStartsOver() {
    QTemporaryDir dir;
    BackBufferFileTrimmer trimmer(dir.path());
    {
        DeletedFile first(dir.filePath(QStringLiteral("first.dat")));
        trimmer.observe(100, 0, first.append(4));
        trimmer.observe(200, 0, first.append(4));
    }
    // A smaller file is another one: freed by a mark of its own, not by the first file's 8 MiB.
    DeletedFile second(dir.filePath(QStringLiteral("second.dat")));
    trimmer.observe(10, 0, second.append(3));
    trimmer.observe(250, 150, second.append(3));
    QCOMPARE(trimmer.freedBytes(), 3 * kMiB);
    QVERIFY(second.intactAt(3 * kMiB));

    // Told of a new source, it forgets what it freed.
    trimmer.restart();
    QCOMPARE(trimmer.freedBytes(), std::int64_t(0));
    trimmer.observe(100, 0, second.append(2));
    trimmer.observe(300, 200, second.size());
    QCOMPARE(trimmer.freedBytes(), 8 * kMiB);
    QVERIFY(!second.intactAt(7 * kMiB));
}

QTEST_GUILESS_MAIN(TestBackBufferFileTrimmer)
#include "tst_back_buffer_file_trimmer.moc"
