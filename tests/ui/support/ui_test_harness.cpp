/*
 * Runs the controller and the App shell inside the test process, with the harness playing the
 * host. Calls the controller makes on messenger_ arrive at hostMessenger_, where the handlers set
 * in the constructor answer them. The shell points to the controller and the logo cache, so it is
 * ended before them. Preferences, keychain, folders and channels belong to the harness and live
 * through restart(), which replaces only what stands on them.
 */
#include "tests/ui/support/ui_test_harness.h"

#include "core/api/radio_api.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/shared_names.h"
#include "platform/net/network_error.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/support/coro_test.h"
#include "ui/shell/navigation_destination.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

// A device that knows where it is, so no lookup ever leaves the machine.
LocationSteps berlin() {
    // Each step answers at once with a fixed value, so the result does not depend on the machine
    // or its permissions.
    LocationSteps steps;
    steps.serviceEnabled = []() -> QCoro::Task<bool> { co_return true; };
    steps.checkPermission = []() -> QCoro::Task<LocationPermission> {
        co_return LocationPermission::WhileInUse;
    };
    steps.requestPermission = []() -> QCoro::Task<LocationPermission> {
        co_return LocationPermission::WhileInUse;
    };
    steps.currentPosition = [](std::chrono::milliseconds) -> QCoro::Task<GeoPosition> {
        co_return GeoPosition{52.52, 13.405};
    };
    steps.reverseGeocode = [](GeoPosition) -> QCoro::Task<QList<Placemark>> {
        co_return QList<Placemark>{Placemark{QStringLiteral("DE"), QStringLiteral("Berlin"), {}}};
    };
    return steps;
}

} // namespace

UiTestHarness::UiTestHarness(const QUrl &apiBase, std::unique_ptr<Clock> clock)
    : apiBase_(apiBase), hostMessenger_(std::make_unique<BinaryMessenger>()),
      messenger_(std::make_unique<BinaryMessenger>()) {
    // The ends are joined before the controller gets its messenger. The handlers can follow later,
    // since the start-up sequence begins only with createApp().
    BinaryMessenger::pair(*hostMessenger_, *messenger_);
    makeController(std::move(clock));
    // A quiet host: nothing queued, audio always available. Tests replace it to play the host.
    MethodChannel(hostMessenger_.get(), sharednames::kMediaChannel)
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("ready") || call.method == QLatin1String("drain")) {
                co_return MethodResult::success(EncodableValue::array());
            }
            co_return MethodResult::success();
        });
    // The host's keychain reader: the token a sign-in saved, whatever service it went under.
    MethodChannel(hostMessenger_.get(), sharednames::kCredentialsChannel)
        .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
            // The keychain is read at the time of the call, so a token saved later is found too.
            // Entries are matched on the second part of their key alone; without a match the
            // answer is a success with no value, not an error.
            if (call.method == QLatin1String("readSessionToken") && call.arguments.is_string()) {
                const QString key = QString::fromStdString(call.arguments.get<std::string>());
                for (auto it = keychain_.values.cbegin(); it != keychain_.values.cend(); ++it) {
                    if (it.key().second == key) {
                        co_return MethodResult::success(it.value().toStdString());
                    }
                }
            }
            co_return MethodResult::success();
        });
    artwork_ = std::make_unique<StationArtworkCache>();
    artwork_->setRootProvider(
        [root = folder_.filePath(QStringLiteral("artwork"))] { return root; });
    artwork_->setFetchBytes([](QUrl url) -> QCoro::Task<QByteArray> {
        throw SocketError("logo downloads are off in this test: " + url.toString().toStdString());
        // Never reached, but it makes the lambda a coroutine: the error then goes to whoever
        // awaits the task instead of being thrown by the call itself.
        co_return QByteArray();
    });
}

void UiTestHarness::makeController(std::unique_ptr<Clock> clock) {
    auto player = std::make_unique<FakeAudioPlayer>();
    // Kept before the player is moved into the services, which own it from then on. restart()
    // makes a new player, so a reference from player() must be fetched again afterwards.
    player_ = player.get();
    RadioControllerServices services =
        testcontroller::services(std::move(player), preferences_, *messenger_,
                                 {folder_.filePath(QStringLiteral("support")),
                                  folder_.filePath(QStringLiteral("documents"))},
                                 std::move(clock));
    // Only a pointer is handed over; keychain_ is declared before controller_ and so outlives it.
    services.secureStorage = &keychain_;
    services.locationSteps = berlin();
    // Refuses connections: the device position is always there, so this is never asked.
    services.ipLookupUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    controller_ = std::make_unique<RadioController>(std::make_unique<RadioApi>(apiBase_),
                                                    std::move(services));
}

// The old controller has to be gone before the next one opens the same preferences and folders. A
// clock given to the constructor is not carried over: the new controller runs on the system's.
void UiTestHarness::restart() {
    app_.reset();
    controller_.reset();
    makeController(nullptr);
}

void UiTestHarness::fetchLogosFrom(const QUrl &origin) {
    artwork_->setFetchBytes([origin](QUrl url) {
        // Only the path comes from the logo's address: /logos/a.png is fetched from the same path
        // on the origin, and any query is dropped.
        QUrl local = origin;
        local.setPath(url.path());
        return StationArtworkCache::defaultFetchBytes(local);
    });
}

// The results of both waits are ignored, so after at most 10 and 20 seconds the teardown goes on
// regardless.
UiTestHarness::~UiTestHarness() {
    // A start-up still waiting for the host's answer would never resume once the channels are
    // gone, and its coroutines would outlive the test program.
    if (controller_) {
        (void)QTest::qWaitFor([this] { return !controller_->activity().starting(); }, 10000);
    }
    app_.reset();
    controller_.reset();
    // Logo downloads still running would outlive the test program otherwise.
    (void)QTest::qWaitFor([this] { return artwork_->inFlightCount() == 0; }, 20000);
    artwork_.reset();
}

// End an earlier shell first: the assignment would destroy it only after the new one is built,
// leaving two on one controller for a while.
RadioApp &UiTestHarness::createApp() {
    app_ = std::make_unique<RadioApp>(controller_.get(), artwork_.get());
    return *app_;
}

void UiTestHarness::destroyApp() {
    app_.reset();
}

RadioHomeState &UiTestHarness::home() const {
    return *app_->home();
}

void UiTestHarness::setLanguage(const QString &language) {
    runCoroutine(controller_->updateDeviceSettings({.language = language}));
}

// Without a shell only the controller is asked. Gives false after ten seconds.
bool UiTestHarness::waitUntilReady() {
    return QTest::qWaitFor(
        [this] { return controller_->ready() && (!app_ || app_->home()->startupFinished()); },
        10000);
}

// Looks at labels and buttons at any depth below the root, but not at the root itself.
QStringList UiTestHarness::clippedTexts(const QWidget *root) {
    QStringList clipped;
    const auto describe = [](const QWidget *widget, const QString &text) {
        return QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
            .arg(widget->objectName().isEmpty()
                     ? QString::fromLatin1(widget->metaObject()->className())
                     : widget->objectName(),
                 text)
            .arg(widget->width())
            .arg(widget->height())
            .arg(qobject_cast<const QAbstractButton *>(widget) ? widget->minimumSizeHint().width()
                                                               : widget->sizeHint().width())
            .arg(widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                             : widget->sizeHint().height());
    };
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is judged relative to the root, so the root itself need not be shown.
        if (!label->isVisibleTo(root) || label->text().isEmpty()) {
            continue;
        }
        // A wrapped label is judged by height at its present width: 20 high where 40 is needed is
        // clipped. Other labels are judged by width alone.
        const bool fits = label->wordWrap()
                              ? label->height() >= label->heightForWidth(label->width())
                              : label->width() >= label->sizeHint().width();
        if (!fits) {
            clipped.append(describe(label, label->text()));
        }
    }
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty()) {
            continue;
        }
        // A button may be narrower than its preferred size; only falling below its minimum counts,
        // and its height is not checked.
        if (button->width() < button->minimumSizeHint().width()) {
            clipped.append(describe(button, button->text()));
        }
    }
    return clipped;
}
