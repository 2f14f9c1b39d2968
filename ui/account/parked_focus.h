#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

/// Keeps the focus in place while controls are disabled for a while. A focused control that is
/// disabled hands its focus to the next one, which then shows a focus ring as if the user had
/// moved there; parked, the focus waits and comes back when the controls are enabled again.
class ParkedFocus {
public:
    /// Call before disabling `controls`: the one of them that has the focus gives it up.
    void park(const QList<QWidget *> &controls);
    /// Call after enabling them again: the parked control takes the focus back, unless the user
    /// has put it elsewhere meanwhile.
    void restore();

private:
    QPointer<QWidget> parked_;
};
