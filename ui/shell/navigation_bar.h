#pragma once

#include <QList>
#include <QWidget>

class NavigationDestination;

/// The bottom navigation bar: destinations side by side, one of them selected.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    /// Appends a destination named `objectName`; returns its index.
    int addDestination(char16_t glyph, const QString &objectName);
    void setLabel(int index, const QString &label);
    /// Selects `index` without emitting destinationSelected.
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return current_; }
    [[nodiscard]] NavigationDestination *destination(int index) const;

signals:
    /// The user chose the destination at `index`.
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<NavigationDestination *> destinations_;
    int current_ = -1;
};
