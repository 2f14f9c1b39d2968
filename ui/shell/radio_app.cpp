/*
 * Sets up the app's root widget and keeps it current. Construction applies the theme and locale,
 * then creates the home screen inside a page stack, and later changes arrive through the
 * controller's signal into rebuild(). There activeLocale() chooses a locale and applyLocale() puts
 * it into effect, returning early while the language stays the same. The translator for Qt's own
 * texts is owned here but registered with the application, so it is unregistered before it is
 * replaced or destroyed.
 */
#include "ui/shell/radio_app.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/shell/radio_home_state.h"
#include "ui/widgets/combo_box_accessible.h"
#include "ui/widgets/page_stack.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/value_button_accessible.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// A desktop window: room for the rows' readable column and the navigation, and it fits a
// 1366×768 screen with its panels.
constexpr QSize kPreferredSize(900, 680);

} // namespace

RadioApp::RadioApp(RadioController *controller, StationArtworkCache *artwork, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("radio-app"));
    radioTheme().applyTo(*qApp);
    ComboBoxAccessible::install();
    ValueButtonAccessible::install();
    // The locale comes first: every text of the home screen is built in it.
    applyLocale(activeLocale());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new PageStack(this);
    home_ = new RadioHomeState(controller, artwork, pages_);
    pages_->addWidget(home_);
    layout->addWidget(pages_);

    // The signal reports only later changes, so the direct call sets the window title for the
    // first time.
    connect(controller, &RadioController::changed, this, &RadioApp::rebuild);
    rebuild();
}

RadioApp::~RadioApp() {
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
    }
}

QLocale RadioApp::activeLocale() const {
    if (controller_) {
        if (auto fixed = l10n::localeForPreference(controller_->settings().language())) {
            return *fixed;
        }
    }
    return l10n::resolveRadioLocale(l10n::systemPreferredLocales(), l10n::supportedLocales());
}

QSize RadioApp::sizeHint() const {
    // Takes the larger value per dimension: a minimum of 1000×600 gives 1000×680.
    return kPreferredSize.expandedTo(minimumSizeHint());
}

void RadioApp::rebuild() {
    radioTheme().applyTo(*qApp);
    applyLocale(activeLocale());
    setWindowTitle(l10n::tr(this, QStringLiteral("澄铃"), QStringLiteral("Quillon")));
    home_->rebuild();
}

void RadioApp::applyLocale(const QLocale &locale) {
    // Only the language counts, so en_US to en_GB changes nothing. The flag lets the first call
    // through even when the widget's initial locale already has that language.
    if (localeApplied_ && locale.language() == this->locale().language()) {
        return;
    }
    localeApplied_ = true;
    // Dialogs are windows of their own and take the default locale, not ours.
    QLocale::setDefault(locale);
    setLocale(locale);

    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    // Qt's built-in texts are English already; the old translator is gone by now, so switching to
    // English leaves none installed.
    if (locale.language() == QLocale::English) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    // If no matching file loads, qtTranslator_ stays null and Qt's own texts remain English.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
    }
}
