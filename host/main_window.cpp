#include "host/main_window.h"

#include "embedding/app_engine.h"
#include "embedding/shared_names.h"
#include "host/credential_reader.h"
#include "host/media_controls.h"
#include "host/preferences_plugin.h"
#include "host/secure_store_plugin.h"
#include "platform/app_directories.h"

#include <QDir>
#include <QScreen>

MainWindow::MainWindow(const QString &appLibrary, QWidget *parent)
    : QMainWindow(parent), engine_(new AppEngine(appLibrary, this)) {
    setWindowTitle(QStringLiteral("Quillon"));
}

MainWindow::~MainWindow() {
    // App's widgets go before the services they use.
    delete appRoot_;
}

void MainWindow::start() {
    registerPlugins();
    mediaControls_ = new MediaControls(engine_->messenger(), this);
    new CredentialReader(engine_->messenger(), *secureStore_, this);
    QWidget *root = engine_->run();
    appRoot_ = root;
    // App names the window in its own language and renames it when the language changes.
    if (!root->windowTitle().isEmpty()) {
        setWindowTitle(root->windowTitle());
    }
    connect(root, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    setCentralWidget(root);
    // App's preferred size, kept within the screen of a small laptop.
    QSize size = root->sizeHint();
    if (const QScreen *screen = this->screen()) {
        size = size.boundedTo(screen->availableSize()).expandedTo(root->minimumSizeHint());
    }
    resize(size);
}

void MainWindow::registerPlugins() {
    // The services that exist so far; the others join here in the same fixed order.
    secureStore_ = new SecureStorePlugin(this);
    engine_->pluginRegistry()->registerPlugin(sharednames::kSecureStorePlugin, secureStore_);
    const AppDirectories directories = AppDirectories::system();
    preferences_ = new PreferencesPlugin(
        QDir(directories.applicationSupport).filePath(sharednames::kPreferencesFile), this);
    engine_->pluginRegistry()->registerPlugin(sharednames::kPreferencesPlugin, preferences_);
}
