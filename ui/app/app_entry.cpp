// App's one exported function: the host's engine calls it once and shows what it returns.

#include "embedding/app_entry.h"

#include "base/errors/error_text.h"
#include "ui/app/app_runtime.h"
#include "ui/shell/radio_app.h"

#include <exception>
#include <memory>

QWidget *quillon_app_entry(BinaryMessenger *messenger, PluginRegistry *registry, QString *failure) {
    try {
        // The API client and the controller first, then the shell; nothing here waits for the
        // network, and the start-up sequence begins with the home screen.
        auto runtime = std::make_unique<AppRuntime>(messenger, registry);
        auto *root = new RadioApp(&runtime->controller(), &runtime->artwork());
        // Children go in the order they were added, so the screens go before the controller.
        runtime.release()->setParent(root);
        return root;
    } catch (...) {
        // The host shows the reason and ends; App never starts half-wired.
        if (failure) {
            *failure = errorText(std::current_exception());
        }
        return nullptr;
    }
}
