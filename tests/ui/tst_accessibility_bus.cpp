// What a screen reader reads of the app's controls over the accessibility bus (AT-SPI): Qt's
// bridge on X11, a bus and registry of the test's own, and the client library that screen readers
// use, in a reader process apart (tests/ui/atspi_reader). The offscreen platform has no bridge,
// so this program starts itself again under dbus-run-session and xvfb-run; without them, or
// without the bus, it skips.
#include "core/model/station.h"
#include "tests/support/desktop_session.h"
#include "tests/ui/support/accessibility_bus.h"
#include "tests/ui/support/ui_test_harness.h"
#include "ui/alarms/alarm_edit.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/shell/radio_app.h"
#include "ui/widgets/eliding_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 60000;

Station station(const char *id, const char *name) {
    return Station::fromJson({{"id", id},
                              {"name", name},
                              {"country_code", "DE"},
                              {"favicon", ""},
                              {"stream_url", std::string("https://radio.example/") + id},
                              {"language", nlohmann::ordered_json::array()},
                              {"tags", nlohmann::ordered_json::array()}});
}

// The object with `role` and `name` among `nodes`, if there is one.
std::optional<AccessibilityBus::Node> find(const QList<AccessibilityBus::Node> &nodes,
                                           const QString &role, const QString &name) {
    for (const AccessibilityBus::Node &node : nodes) {
        if (node.role == role && node.name == name) {
            return node;
        }
    }
    return std::nullopt;
}

QString describe(const QList<AccessibilityBus::Node> &nodes) {
    QStringList lines;
    for (const AccessibilityBus::Node &node : nodes) {
        lines << node.role + QStringLiteral(" \"") + node.name + u'"' +
                     (node.text ? QStringLiteral(" text \"") + *node.text + u'"' : QString());
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

class TestAccessibilityBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!desktopsession::active()) {
            QSKIP("needs dbus-run-session and xvfb-run (scripts/install-deps installs them)");
        }
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        bus_ = std::make_unique<AccessibilityBus>(QStringLiteral(QUILLON_ATSPI_READER));
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
    }

    void cleanupTestCase() {
        harness_.reset();
        bus_.reset();
    }

    void closedDropDownAndTimeButton_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("timeName");
        QTest::newRow("English") << "en" << QStringLiteral("Time");
        QTest::newRow("German") << "de" << QStringLiteral("Uhrzeit");
        QTest::newRow("Chinese") << "zh" << QStringLiteral("时间");
    }

    // A closed drop-down read as its row alone, and the time button as its time alone.
    void closedDropDownAndTimeButton() {
        QFETCH(QString, language);
        QFETCH(QString, timeName);
        harness_->setLanguage(language);
        QPointer<AlarmEditorDialog> dialog = new AlarmEditorDialog(
            false, {station("s1", "Morgenfunk"), station("s2", "Nachtwelle")},
            initialAlarmValues(std::nullopt, {QStringLiteral("s1"), QStringLiteral("s2")},
                               QStringLiteral("s2"), QDate(2026, 2, 10)),
            &harness_->app());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const ElidingComboBox *selector = dialog->stationSelector();
        QVERIFY(!selector->view()->isVisible());
        const QString row = selector->accessibleName();
        QVERIFY(!row.isEmpty());
        const QString time = dialog->locale().toString(QTime(7, 30), QLocale::ShortFormat);
        QCOMPARE(dialog->timeButton()->text(), time);

        QList<AccessibilityBus::Node> nodes;
        QString failure;
        const auto shown = [&] {
            nodes = bus_->read(&failure);
            return find(nodes, QStringLiteral("combo box"), row).has_value() &&
                   find(nodes, QStringLiteral("push button"), timeName).has_value();
        };
        QVERIFY2(QTest::qWaitFor(shown, kWaitMs), qPrintable(failure + u' ' + describe(nodes)));
        const AccessibilityBus::Node box = *find(nodes, QStringLiteral("combo box"), row);
        QVERIFY2(box.text, "the drop-down offers no text");
        QCOMPARE(*box.text, QStringLiteral("Nachtwelle"));
        const AccessibilityBus::Node button = *find(nodes, QStringLiteral("push button"), timeName);
        QVERIFY2(button.text, "the time button offers no text");
        QCOMPARE(*button.text, time);

        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

private:
    std::unique_ptr<AccessibilityBus> bus_;
    std::unique_ptr<UiTestHarness> harness_;
};

int main(int argc, char *argv[]) {
    // Qt's bridge takes part on its own, as it does when a screen reader runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    desktopsession::enter(argc, argv);
    QApplication application(argc, argv);
    TestAccessibilityBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility_bus.moc"
