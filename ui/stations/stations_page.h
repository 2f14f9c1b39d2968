#pragma once

#include <QCoroTask>
#include <QWidget>

#include <cstdint>

class QHBoxLayout;
class QLabel;
struct BrowseState;
class HomeContext;
class StationListView;

/// The Stations tab: a header with the count of stations found (and, in local mode, the place
/// they are near), then the controller's station list. Nearing the end of the list asks for the
/// next page; an over-scroll at the top or F5 reloads the first page.
class StationsPage : public QWidget {
    Q_OBJECT

public:
    /// `browse` is the home screen's, read as it stands.
    StationsPage(HomeContext &home, const BrowseState &browse, QWidget *parent = nullptr);

    [[nodiscard]] StationListView *list() const { return list_; }

    /// Reloads the first page in the current mode; finishes when the reload has finished or
    /// failed. Not held back by a running query.
    QCoro::Task<> refreshBrowse();
    /// Animates the list back to its top.
    void scrollToTop();

    /// Wide enough for the header on one line in the current language.
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    /// The list was scrolled near its end while more stations exist and no query runs.
    void loadMoreRequested();
    /// The list was scrolled past two viewport heights down (`show`) or back above them.
    void backToTopChanged(bool show);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The header and the empty text: the count, the place and the language.
    void refreshTexts();
    /// The rows, from the controller's catalogue.
    void refreshList();
    /// The hearts, from the listener's favorites.
    void refreshFavorites();
    void onBrowseScroll();
    [[nodiscard]] QString headerText() const;
    /// "N stations found", with the note of the service's cap when `capped`.
    [[nodiscard]] QString countText(std::int64_t count, bool capped) const;
    void play(int row);
    void toggleFavorite(int row);

    HomeContext &home_;
    const BrowseState &browse_;
    QHBoxLayout *headerRow_;
    QLabel *header_;
    QLabel *place_;
    StationListView *list_;
    int minimumWidth_ = 0;
};
