/*
 * Checks a string store kept as one flat JSON object in a file, working on real files inside
 * temporary folders. The tests write through one store, then look at the result through a second
 * store on the same path or by reading the raw bytes, so both the values in memory and those on
 * disk are covered. Data-driven tests take their rows from the slot of the same name ending in
 * _data. The subjects are persistence, unreadable contents, writes that fail, and leftover
 * temporary files removed when a store is constructed.
 */
#include "platform/json_file_preferences_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kOriginKey = QStringLiteral("radio-browse-cache-v1-https://api.example:8443/v1");

// A file that cannot be opened gives the same empty result as an empty one, so comparisons against
// expected bytes are what tell the two apart.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because QVERIFY and QCOMPARE leave the enclosing function with a plain return when
// they fail. Comparing the written count with the size also catches a short write.
void writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestJsonFilePreferencesStore : public QObject {
    Q_OBJECT

private slots:
    void roundTripSurvivesReopening() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            JsonFilePreferencesStore store(path);
            // The file does not exist yet: a missing file means an empty store, not an error.
            QVERIFY(store.keys().isEmpty());
            QVERIFY(store.setString(kOriginKey, QStringLiteral("{\"a\":1}")));
            QVERIFY(store.setString(QStringLiteral("radio-profile-x"), QStringLiteral("电台 ✓")));
            QVERIFY(store.setString(QStringLiteral("gone"), QStringLiteral("soon")));
            QVERIFY(store.remove(QStringLiteral("gone")));
            // Removing a key that was never set counts as success.
            QVERIFY(store.remove(QStringLiteral("never-there")));
            QCOMPARE(store.getString(kOriginKey), QStringLiteral("{\"a\":1}"));
        }
        // The first store went out of scope above, so these values can only come from the file.
        JsonFilePreferencesStore reopened(path);
        QCOMPARE(reopened.getString(kOriginKey), QStringLiteral("{\"a\":1}"));
        QCOMPARE(reopened.getString(QStringLiteral("radio-profile-x")), QStringLiteral("电台 ✓"));
        // A removed key reads as no value at all, which is distinct from an empty string.
        QCOMPARE(reopened.getString(QStringLiteral("gone")), std::nullopt);
        QCOMPARE(reopened.keys(), (QStringList{kOriginKey, QStringLiteral("radio-profile-x")}));
        // Other readers see one flat JSON object: the keys' ":" and "/" are not split.
        const auto object = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(object.value(kOriginKey).toString(), QStringLiteral("{\"a\":1}"));
    }

    void unreadableFileReadsEmptyAndIsReplacedOnWrite_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("{\"half\": \"writ");
        QTest::newRow("not an object") << QByteArray("[\"a\", \"b\"]");
        // One value of the wrong type discards the whole object: "a" holds good text here, yet the
        // test expects it to be absent too.
        QTest::newRow("non-text value") << QByteArray("{\"a\": \"x\", \"b\": 2}");
        QTest::newRow("empty file") << QByteArray();
    }

    void unreadableFileReadsEmptyAndIsReplacedOnWrite() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeAll(path, contents);
        JsonFilePreferencesStore store(path);
        QVERIFY(store.keys().isEmpty());
        QCOMPARE(store.getString(QStringLiteral("a")), std::nullopt);
        QCOMPARE(readAll(path), contents); // nothing is rewritten by reading
        QVERIFY(store.setString(QStringLiteral("k"), QStringLiteral("v")));
        // A fresh store lists just "k", so the write replaced the old contents and merged nothing
        // from them.
        QCOMPARE(JsonFilePreferencesStore(path).keys(), QStringList{QStringLiteral("k")});
    }

    void failedWriteKeepsOldValue_data() {
        QTest::addColumn<bool>("removeFolder");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("folder gone") << true;
    }

    // A write that cannot reach the disk must return false and leave the store as it was, in
    // memory and in the file. The first write succeeds on purpose, so that there is an old value
    // to keep.
    void failedWriteKeepsOldValue() {
        QFETCH(bool, removeFolder);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("support"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/preferences.json");
        JsonFilePreferencesStore store(path);
        QVERIFY(store.setString(QStringLiteral("k"), QStringLiteral("old")));
        const QByteArray onDisk = readAll(path);

        if (removeFolder) {
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            // Without the write bit no new file can be created in the folder; the execute bit
            // stays so that the existing file can still be reached and read.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            QFile probe(folder + QStringLiteral("/probe"));
            // If the probe file can be created, the permissions have no effect and the writes
            // below would succeed, so the case is skipped. The write bit is restored first to let
            // QTemporaryDir delete the folder.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
                QSKIP("permissions do not bind this user (root)");
            }
        }

        QVERIFY(!store.setString(QStringLiteral("k"), QStringLiteral("new")));
        QVERIFY(!store.setString(QStringLiteral("other"), QStringLiteral("x")));
        QVERIFY(!store.remove(QStringLiteral("k")));
        // In the "folder gone" row the file no longer exists, so this value must come from memory.
        QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("old"));
        QCOMPARE(store.keys(), QStringList{QStringLiteral("k")});
        if (!removeFolder) {
            QCOMPARE(readAll(path), onDisk);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        }
    }

    // A kill between QSaveFile's write and its rename left "preferences.json.XXXXXX" behind,
    // one more on every such kill.
    void staleTemporariesAreSweptAtStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("removed");
        QTest::newRow("stale temporary") << "preferences.json.aB3xZ9" << 60 << true;
        QTest::newRow("just written") << "preferences.json.aB3xZ9" << 1 << false;
        QTest::newRow("five letters") << "preferences.json.aB3xZ" << 60 << false;
        QTest::newRow("seven letters") << "preferences.json.aB3xZ9q" << 60 << false;
        QTest::newRow("not a letter") << "preferences.json.aB3-Z9" << 60 << false;
        QTest::newRow("another file's") << "settings.json.aB3xZ9" << 60 << false;
        QTest::newRow("a backup") << "preferences.json.old" << 60 << false;
    }

    // The sweep depends on name and age together: the store's own file name, a dot and exactly six
    // letters or digits, and a modification time far enough back. In the rows 60 minutes is old
    // enough and 1 minute is not, which spares a file another writer may still be using.
    void staleTemporariesAreSweptAtStart() {
        QFETCH(QString, name);
        QFETCH(int, ageMinutes);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeAll(path, "{\"k\": \"v\"}");
        const QString leftover = dir.filePath(name);
        writeAll(leftover, "{\"k\": \"half");
        QFile file(leftover);
        // setFileTime needs an open file, and ReadWrite opens it without truncating. The time is
        // set after the contents because writing would move it forward again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * ageMinutes),
                                 QFileDevice::FileModificationTime));
        file.close();

        const JsonFilePreferencesStore store(path);
        // Constructing the store is enough to trigger the sweep; no read or write comes before
        // this check.
        QCOMPARE(QFile::exists(leftover), !removed);
        QCOMPARE(store.getString(QStringLiteral("k")), QStringLiteral("v"));
    }
};

QTEST_GUILESS_MAIN(TestJsonFilePreferencesStore)
#include "tst_json_file_preferences_store.moc"
