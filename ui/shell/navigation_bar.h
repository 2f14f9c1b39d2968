#pragma once

#include <QKeySequence>
#include <QList>
#include <QWidget>

class NavigationDestination;
class QBoxLayout;
class QSpacerItem;

/// The navigation between the home screen's destinations, one of them selected: a bar along
/// the bottom, or on a wide window a rail down the left side with the same destinations in the
/// same order.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    /// Appends a destination named `objectName`; returns its index.
    int addDestination(char16_t glyph, const QString &objectName);
    void setLabel(int index, const QString &label);
    /// The keys that choose the destination at `index`, shown in its tooltip.
    void setShortcut(int index, const QKeySequence &keys);
    /// Selects `index` without emitting destinationSelected.
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return current_; }
    [[nodiscard]] NavigationDestination *destination(int index) const;
    [[nodiscard]] int count() const { return static_cast<int>(destinations_.size()); }

    /// A rail down the side instead of a bar along the bottom.
    void setRail(bool rail);
    [[nodiscard]] bool isRail() const { return rail_; }

signals:
    /// The user chose the destination at `index`.
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateToolTip(int index);
    void fitRail();

    QBoxLayout *layout_;
    QList<NavigationDestination *> destinations_;
    QList<QKeySequence> shortcuts_;
    /// Keeps the rail's destinations together at its top.
    QSpacerItem *railEnd_ = nullptr;
    int current_ = -1;
    bool rail_ = false;
};
