/*
 * Checks the clean-up that removes the leftovers of a retired feature from the support folder and
 * from the preferences. Each test prepares a temporary folder and an in-memory store, runs
 * removeRetiredFeatureData() to its end through runCoroutine(), and then looks at what is left.
 * Listed leftovers must go in whatever form they are found, while unrelated files, unrelated
 * preferences and the targets of links stay. The tests also fix the failure rule: a refused
 * preference removal is reported and leaves the files for a later run.
 */
#include "core/startup/retired_feature_cleanup.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QVERIFY returns from this helper only, so after a failed open the calling test still runs on,
// already marked as failed. The parent folder must exist, since QFile does not create it.
void writeFile(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// exists() follows a link and is false when its target is missing, so isSymLink() is needed to
// notice a dangling link that was left behind.
bool present(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

class TestRetiredFeatureCleanup : public QObject {
    Q_OBJECT

private slots:
    void removesWhatIsThere_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("model folder") << "stt-models"
                                      << "folder";
        QTest::newRow("model folder as file") << "stt-models"
                                              << "file";
        QTest::newRow("audio file") << "subtitle-live.pcm"
                                    << "file";
        QTest::newRow("audio file as link") << "subtitle-live.pcm"
                                            << "link";
        QTest::newRow("folder as link") << "stt-models"
                                        << "folder link";
        QTest::newRow("dangling link") << "subtitle-live.pcm"
                                       << "dangling link";
        QTest::newRow("absent") << "stt-models"
                                << "none";
    }
    // The kind decides what is put at the path before the clean-up runs. "none" matches no branch,
    // so that row checks that a missing item is no error.
    void removesWhatIsThere() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir support;
        // Link targets live outside the support folder, so clearing that folder cannot account for
        // a lost target.
        QTemporaryDir elsewhere;
        const QString path = support.filePath(name);
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        if (kind == QLatin1String("folder")) {
            // The file sits one level down, so the folder can go only if it is removed with its
            // contents.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/nested")));
            writeFile(path + QStringLiteral("/nested/model.bin"));
        } else if (kind == QLatin1String("file")) {
            writeFile(path);
        } else if (kind == QLatin1String("link")) {
            writeFile(target);
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("folder link")) {
            QVERIFY(QDir().mkpath(target));
            writeFile(target + QStringLiteral("/keep.bin"));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("dangling link")) {
            // The target is never created, which is what makes this link dangle; the check on the
            // target further down therefore leaves this kind out.
            QVERIFY(QFile::link(target, path));
        }
        writeFile(support.filePath(QStringLiteral("unrelated.json")));

        MemoryPreferencesStore preferences;
        preferences.values.insert(QStringLiteral("stt_active_model_id"), QStringLiteral("base"));
        preferences.values.insert(QStringLiteral("radio-device-settings-v1"), QStringLiteral("{}"));
        // The captures live in the temporary lambda, which lasts until this statement ends, so the
        // coroutine must be finished before runCoroutine() returns.
        runCoroutine([&]() -> QCoro::Task<> {
            co_await removeRetiredFeatureData(support.path(), preferences);
        }());

        QVERIFY(!present(path));
        QVERIFY(present(support.filePath(QStringLiteral("unrelated.json"))));
        // A link goes, never what it points at.
        if (kind.contains(QLatin1String("link")) && kind != QLatin1String("dangling link")) {
            QVERIFY(present(target));
        }
        QVERIFY(!preferences.values.contains(QStringLiteral("stt_active_model_id")));
        QVERIFY(preferences.values.contains(QStringLiteral("radio-device-settings-v1")));
    }

    void refusedPreferenceRemovalFails() {
        MemoryPreferencesStore preferences;
        // The value is put straight into the map, before writes are refused, so there is something
        // to remove and the removal fails.
        preferences.values.insert(QStringLiteral("stt_active_model_id"), QStringLiteral("base"));
        preferences.refuseWrites = true;
        QTemporaryDir support;
        writeFile(support.filePath(QStringLiteral("subtitle-live.pcm")));
        bool failed = false;
        runCoroutine([&]() -> QCoro::Task<> {
            try {
                co_await removeRetiredFeatureData(support.path(), preferences);
            } catch (const std::runtime_error &) {
                // QVERIFY contains a plain return, which a coroutine does not allow, so the
                // outcome is carried out in a flag and checked afterwards.
                failed = true;
            }
        }());
        QVERIFY(failed);
        // The clean-up stopped at the failed step; the next start tries again.
        QVERIFY(present(support.filePath(QStringLiteral("subtitle-live.pcm"))));
    }

    // With no retired preference stored, a store that refuses writes must not make the clean-up
    // fail. Here any exception counts, not just a runtime_error.
    void nothingToDoWithRefusingStore() {
        MemoryPreferencesStore preferences;
        preferences.refuseWrites = true;
        QTemporaryDir support;
        bool failed = false;
        runCoroutine([&]() -> QCoro::Task<> {
            try {
                co_await removeRetiredFeatureData(support.path(), preferences);
            } catch (...) {
                failed = true;
            }
        }());
        QVERIFY(!failed);
    }
};

QTEST_GUILESS_MAIN(TestRetiredFeatureCleanup)
#include "tst_retired_feature_cleanup.moc"
