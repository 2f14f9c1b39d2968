#pragma once

#include <QWidget>

class HomeContext;
class StationListView;

/// The Recent tab: the stations played last, newest first. A row plays its station with the
/// recent list as the queue, so next and previous step through the recent stations.
class RecentPage : public QWidget {
    Q_OBJECT

public:
    explicit RecentPage(HomeContext &home, QWidget *parent = nullptr);

    [[nodiscard]] StationListView *list() const { return list_; }

private:
    void refreshList();
    void refreshTexts();
    void play(int row);
    void toggleFavorite(int row);

    HomeContext &home_;
    StationListView *list_;
};
