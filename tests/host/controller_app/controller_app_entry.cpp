// A stand-in for App that runs App's real controller without its screens, for the tests that
// run the Quillon program and need what the controller does with files: it takes the host's
// preferences store and keychain, plays through mpv's null audio output and asks the service at
// QUILLON_TEST_API (the stand-in on 127.0.0.1). It works through the folder named by
// QUILLON_PROBE_DIR: when a file "record.json" (a station as the service lists it) appears, it
// plays that station and records it, and appends {"recording": <bytes>} to "events.jsonl" once
// some audio is on disk, or {"failed": <text>} when it cannot.

#include "base/errors/error_text.h"
#include "core/api/radio_api.h"
#include "core/model/station.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/app_entry.h"
#include "embedding/plugin_registry.h"
#include "embedding/shared_names.h"
#include "platform/app_directories.h"
#include "platform/detached_task.h"
#include "platform/preferences_store.h"
#include "platform/secure_storage.h"
#include "recording/stream_recorder.h"
#include "tests/support/silent_mpv_player.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace {

// Two seconds of the stand-in's 64 kbit/s streams.
constexpr std::int64_t kEnoughBytes = 16000;

class Recorder : public QObject {
public:
    Recorder(RadioController *controller, QString folder, QObject *parent)
        : QObject(parent), controller_(controller), folder_(std::move(folder)) {
        auto *watcher = new QFileSystemWatcher({folder_}, this);
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, &Recorder::look);
        poll_.setInterval(100);
        connect(&poll_, &QTimer::timeout, this, &Recorder::check);
        look();
    }

private:
    void log(const nlohmann::ordered_json &event) const {
        QFile file(QDir(folder_).filePath(QStringLiteral("events.jsonl")));
        if (file.open(QIODevice::Append)) {
            file.write(QByteArray::fromStdString(event.dump() + "\n"));
        }
    }

    void look() {
        QFile file(QDir(folder_).filePath(QStringLiteral("record.json")));
        if (started_ || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        const auto json =
            nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (json.is_discarded()) {
            return; // Still being written.
        }
        started_ = true;
        runDetached(this, record(json));
    }

    QCoro::Task<> record(nlohmann::ordered_json json) {
        const QPointer guard(this);
        try {
            const Station station = Station::fromJson(json);
            QList<Station> queue{station};
            co_await controller_->play(station, std::move(queue));
            if (guard) {
                co_await controller_->toggleRecording();
            }
        } catch (...) {
            if (guard) {
                log({{"failed", errorText(std::current_exception()).toStdString()}});
            }
            co_return;
        }
        if (guard) {
            poll_.start();
        }
    }

    void check() {
        const StreamRecorder &recorder = controller_->recorder();
        if (recorder.isRecording() && recorder.bytesWritten() >= kEnoughBytes) {
            poll_.stop();
            log({{"recording", recorder.bytesWritten()}});
        }
    }

    QPointer<RadioController> controller_;
    QString folder_;
    QTimer poll_;
    bool started_ = false;
};

} // namespace

QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry, QString *failure) {
    auto *preferences =
        registry->plugin<PreferencesStore>(QString(sharednames::kPreferencesPlugin));
    auto *keychain = registry->plugin<SecureStorage>(QString(sharednames::kSecureStorePlugin));
    if (!preferences || !keychain) {
        *failure = QStringLiteral("the host registered no preferences store or keychain");
        return nullptr;
    }
    RadioControllerServices services;
    services.preferences = preferences;
    services.secureStorage = keychain;
    services.directories = AppDirectories::system();
    services.messenger = messenger;
    services.player = silentMpvPlayer();
    auto *root = new QLabel(QStringLiteral("Controller"));
    root->setObjectName(QStringLiteral("controllerRoot"));
    auto *controller = new RadioController(
        std::make_unique<RadioApi>(QUrl(qEnvironmentVariable("QUILLON_TEST_API"))),
        std::move(services), root);
    new Recorder(controller, qEnvironmentVariable("QUILLON_PROBE_DIR"), root);
    return root;
}
