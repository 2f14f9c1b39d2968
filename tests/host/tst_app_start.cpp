/*
 * Starts the app library through the engine without giving it a preferences store, and checks that
 * the start fails with an error that names the missing store.
 */
#include "embedding/app_engine.h"
#include "embedding/app_load_error.h"

#include <QStandardPaths>
#include <QTest>

class TestAppStart : public QObject {
    Q_OBJECT

private slots:
    // Keeps the standard paths away from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Without the host's preferences store App quietly kept a file of its own.
    void missingPreferencesStoreStopsTheStartWithItsName() {
        AppEngine engine(QStringLiteral(QUILLON_APP_LIBRARY));
        QString failure;
        try {
            // Should the start succeed, the result is deleted and the empty failure text fails the
            // checks below.
            delete engine.run();
        } catch (const AppLoadError &e) {
            failure = QString::fromUtf8(e.what());
        }
        QVERIFY2(failure.startsWith(QStringLiteral("App could not start: ")), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("preferences store")), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("\"preferences_store\"")), qPrintable(failure));
    }
};

QTEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
