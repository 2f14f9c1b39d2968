#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class RadioController;
struct TrackHistoryEntry;

/// The songs the stations named while the listener was playing them on this device, newest
/// first: the title, the station and the time, each with a button that copies the title. It
/// follows the controller's track history; the Me tab clears it.
class TrackHistoryPage : public QWidget {
    Q_OBJECT

public:
    explicit TrackHistoryPage(RadioController &controller, QWidget *parent = nullptr);

    /// The second line of an entry: the station and when it played, in the page's language.
    [[nodiscard]] QString detailLine(const TrackHistoryEntry &entry) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void closePage();
    QWidget *entryRow(const TrackHistoryEntry &entry, int index);

    RadioController &controller_;
    QToolButton *back_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *empty_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *list_ = nullptr;
    QWidget *rowParent_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};
