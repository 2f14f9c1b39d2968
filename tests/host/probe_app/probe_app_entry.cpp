// A stand-in for App that the host's tests load in its place. It reports what the host does on
// the channel "quil/ios" and acts as App when the test asks it to:
// - in the test's own process, probe_app_messenger() gives App's end of the channels;
// - in a separate Quillon program, it works through the folder named by QUILLON_PROBE_DIR:
//   it appends one JSON line per event to "events.jsonl" ({"plugins": [...]},
//   {"ready": [...]}, {"commands": [...]}, {"windowState": "minimized" or "normal"}), calls
//   "ready" when a file "ready" appears, sends "state" with the JSON object of each file
//   "state-<n>.json" that appears, and minimizes the window it is shown in when a file
//   "minimize" appears, logging every change of that window's state from then on.

#include "embedding/app_entry.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/plugin_registry.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPointer>
#include <QSet>

namespace {

QPointer<BinaryMessenger> appMessenger;

// Sized like App's shell: a preferred size and a minimum it asks for.
class ProbeRoot : public QLabel {
public:
    ProbeRoot() : QLabel(QStringLiteral("Probe")) {}
    [[nodiscard]] QSize sizeHint() const override { return {900, 680}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {360, 560}; }
};

class Probe : public QObject {
public:
    Probe(BinaryMessenger *messenger, QString folder, QWidget *root)
        : QObject(root), root_(root), messenger_(messenger), folder_(std::move(folder)) {
        auto *watcher = new QFileSystemWatcher({folder_}, this);
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, &Probe::look);
        look();
    }

    void log(const EncodableValue &event) const {
        QFile file(QDir(folder_).filePath(QStringLiteral("events.jsonl")));
        if (file.open(QIODevice::Append)) {
            file.write(QByteArray::fromStdString(event.dump() + "\n"));
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::WindowStateChange) {
            const bool minimized = root_->window()->isMinimized();
            log({{"windowState", minimized ? "minimized" : "normal"}});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look() {
        const QDir dir(folder_);
        if (!readyCalled_ && dir.exists(QStringLiteral("ready"))) {
            readyCalled_ = true;
            callReady();
        }
        if (!minimized_ && dir.exists(QStringLiteral("minimize"))) {
            minimized_ = true;
            root_->window()->installEventFilter(this);
            root_->window()->showMinimized();
        }
        const QStringList states =
            dir.entryList({QStringLiteral("state-*.json")}, QDir::Files, QDir::Name);
        for (const QString &name : states) {
            if (sent_.contains(name)) {
                continue;
            }
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = file.readAll();
            const EncodableValue state = EncodableValue::parse(text.toStdString(), nullptr, false);
            if (state.is_discarded()) {
                continue; // Still being written.
            }
            sent_.insert(name);
            send(state);
        }
    }

    void callReady() {
        [](QPointer<Probe> self, BinaryMessenger *messenger) -> QCoro::Task<> {
            const EncodableValue queued =
                co_await MethodChannel(messenger, QStringLiteral("quil/ios"))
                    .invokeMethod(QStringLiteral("ready"));
            if (self) {
                self->log({{"ready", queued}});
            }
        }(this, messenger_);
    }

    void send(EncodableValue state) {
        [](BinaryMessenger *messenger, EncodableValue value) -> QCoro::Task<> {
            co_await MethodChannel(messenger, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("state"), std::move(value));
        }(messenger_, std::move(state));
    }

    QWidget *root_;
    BinaryMessenger *messenger_;
    QString folder_;
    bool readyCalled_ = false;
    bool minimized_ = false;
    QSet<QString> sent_;
};

} // namespace

extern "C" Q_DECL_EXPORT BinaryMessenger *probe_app_messenger() {
    return appMessenger;
}

QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry, QString *) {
    appMessenger = messenger;
    auto *root = new ProbeRoot;
    root->setObjectName(QStringLiteral("probeRoot"));
    root->setWindowTitle(QStringLiteral("Quillon Probe"));
    const QString folder = qEnvironmentVariable("QUILLON_PROBE_DIR");
    if (folder.isEmpty()) {
        return root;
    }
    auto *probe = new Probe(messenger, folder, root);
    EncodableValue names = EncodableValue::array();
    for (const QString &name : registry->names()) {
        names.push_back(name.toStdString());
    }
    probe->log({{"plugins", names}});
    MethodChannel(messenger, QStringLiteral("quil/ios"))
        .setMethodCallHandler(
            [probe = QPointer(probe)](MethodCall call) -> QCoro::Task<MethodResult> {
                if (probe && call.method == QLatin1String("commands")) {
                    probe->log({{"commands", call.arguments}});
                }
                co_return MethodResult();
            });
    return root;
}
