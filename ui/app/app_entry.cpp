// App's one exported function: the host's engine calls it once and shows what it returns.

#include "embedding/app_entry.h"

#include "core/api/error_text.h"
#include "ui/app/app_runtime.h"
#include "ui/shell/radio_app.h"

#include <QDebug>

#include <exception>
#include <memory>

QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry) {
    try {
        // The API client and the controller first, then the shell; nothing here waits for the
        // network, and the start-up sequence begins with the home screen.
        auto runtime = std::make_unique<AppRuntime>(messenger, registry);
        auto *root = new RadioApp(&runtime->controller());
        // Children go in the order they were added, so the screens go before the controller.
        runtime.release()->setParent(root);
        return root;
    } catch (...) {
        // The engine reports a missing root as a load failure; the cause goes to the log.
        qCritical().noquote() << "Quillon could not start:" << errorText(std::current_exception());
        return nullptr;
    }
}
