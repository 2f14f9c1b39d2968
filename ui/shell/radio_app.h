#pragma once

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <memory>

class PageStack;
class QTranslator;
class RadioController;
class RadioHomeState;
class StationArtworkCache;

/// The root of App's widgets. On every notification of the controller it brings the theme,
/// the locale (with Qt's own control texts), the title and the home screen up to date, in
/// place, so a language change takes effect at once and nothing on screen is lost.
class RadioApp : public QWidget {
    Q_OBJECT

public:
    /// `controller` and `artwork` (the station logos every screen shows) must outlive this
    /// widget.
    RadioApp(RadioController *controller, StationArtworkCache *artwork, QWidget *parent = nullptr);
    ~RadioApp() override;

    [[nodiscard]] RadioController &controller() const { return *controller_; }
    [[nodiscard]] RadioHomeState *home() const { return home_; }
    /// The home screen and the pages pushed over it.
    [[nodiscard]] PageStack *pages() const { return pages_; }

    /// The locale the app runs in: the chosen language, or else the first of the system's
    /// preferred languages that the app supports, or else English.
    [[nodiscard]] QLocale activeLocale() const;

    [[nodiscard]] QSize sizeHint() const override;

public slots:
    void rebuild();

private:
    void applyLocale(const QLocale &locale);

    RadioController *controller_;
    PageStack *pages_ = nullptr;
    RadioHomeState *home_ = nullptr;
    std::unique_ptr<QTranslator> qtTranslator_;
    bool localeApplied_ = false;
};
