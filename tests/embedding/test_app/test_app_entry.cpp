// A minimal App: refuses to start without any plugin, answers "names" with the
// plugins it was given and shows a label.

#include "embedding/app_entry.h"
#include "embedding/method_channel.h"
#include "embedding/plugin_registry.h"

#include <QLabel>

QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry, QString *failure) {
    if (registry->names().isEmpty()) {
        *failure = QStringLiteral("the host registered no services");
        return nullptr;
    }
    MethodChannel(messenger, QStringLiteral("test/app"))
        .setMethodCallHandler([registry](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method != QLatin1String("names")) {
                co_return MethodResult::notImplemented();
            }
            EncodableValue names = EncodableValue::array();
            for (const QString &name : registry->names()) {
                names.push_back(name.toStdString());
            }
            co_return MethodResult::success(std::move(names));
        });
    auto *label = new QLabel(QStringLiteral("App root"));
    label->setObjectName(QStringLiteral("appRoot"));
    return label;
}
