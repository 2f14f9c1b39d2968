#pragma once

#include "platform/clock.h"
#include "platform/testing/memory_preferences_store.h"
#include "platform/testing/memory_secure_storage.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class BinaryMessenger;
class FakeAudioPlayer;
class QWidget;
class RadioApp;
class RadioController;
class RadioHomeState;
class StationArtworkCache;

/// A controller on test services (fake player, preferences in memory, temporary folders, its
/// own pair of messengers) talking to the API at `apiBase`, and the App shell on top of it.
class UiTestHarness {
public:
    /// The default API origin refuses connections, for tests that expect no request. Without
    /// `clock`, the controller runs on the system's.
    explicit UiTestHarness(const QUrl &apiBase = QUrl(QStringLiteral("http://127.0.0.1:9")),
                           std::unique_ptr<Clock> clock = nullptr);
    ~UiTestHarness();
    UiTestHarness(const UiTestHarness &) = delete;
    UiTestHarness &operator=(const UiTestHarness &) = delete;

    [[nodiscard]] RadioController &controller() const { return *controller_; }
    [[nodiscard]] FakeAudioPlayer &player() const { return *player_; }
    [[nodiscard]] MemoryPreferencesStore &preferences() { return preferences_; }
    /// The keychain a sign-in saves its token in.
    [[nodiscard]] MemorySecureStorage &keychain() { return keychain_; }
    /// The shell's station logos, kept in this harness's folder.
    [[nodiscard]] StationArtworkCache &artwork() const { return *artwork_; }
    /// App's end of the channels, which the controller uses.
    [[nodiscard]] BinaryMessenger &messenger() const { return *messenger_; }
    /// The host's end, where a test answers App's calls as the host would (by default a host
    /// with nothing queued that always grants audio).
    [[nodiscard]] BinaryMessenger &hostMessenger() const { return *hostMessenger_; }

    /// Station logos are downloaded from `origin` (the logo's path kept) into this harness's
    /// folder. Until this is called every logo download is refused, so no test leaves the machine.
    void fetchLogosFrom(const QUrl &origin);

    /// Ends the shell and the controller and builds a new controller on the same preferences,
    /// keychain, folders and channels, as the next launch of the app would; createApp() then
    /// starts it. The host end answers the saved-token request from keychain() unless a test
    /// answers "quil/credentials" itself.
    void restart();

    /// Builds the shell (and so starts the controller's start-up sequence).
    RadioApp &createApp();
    [[nodiscard]] RadioApp &app() const { return *app_; }
    /// Ends the shell; the controller lives on, as it does for the whole process.
    void destroyApp();
    [[nodiscard]] RadioHomeState &home() const;

    /// Sets the language preference the way the Me tab does and waits for it to apply.
    void setLanguage(const QString &language);
    /// Waits until the start-up sequence has finished, and the home screen has taken its result.
    [[nodiscard]] bool waitUntilReady();

    /// Every visible text of `root` that does not fit the space it was given.
    [[nodiscard]] static QStringList clippedTexts(const QWidget *root);

private:
    void makeController(std::unique_ptr<Clock> clock);

    QTemporaryDir folder_;
    QUrl apiBase_;
    MemoryPreferencesStore preferences_;
    MemorySecureStorage keychain_;
    std::unique_ptr<BinaryMessenger> hostMessenger_;
    std::unique_ptr<BinaryMessenger> messenger_;
    FakeAudioPlayer *player_ = nullptr;
    std::unique_ptr<StationArtworkCache> artwork_;
    std::unique_ptr<RadioController> controller_;
    std::unique_ptr<RadioApp> app_;
};
