/*
 * Limits how often a callback runs: the first request runs at once, later ones within the interval
 * share a single delayed run.
 */
#include "ui/widgets/refresh_throttle.h"

RefreshThrottle::RefreshThrottle(std::function<void()> refresh, QObject *parent,
                                 std::chrono::milliseconds interval)
    : QObject(parent), refresh_(std::move(refresh)), interval_(interval) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RefreshThrottle::run);
}

void RefreshThrottle::request() {
    if (timer_.isActive()) {
        return;
    }
    const auto since = std::chrono::milliseconds(sinceLast_.isValid() ? sinceLast_.elapsed() : 0);
    if (!sinceLast_.isValid() || since >= interval_) {
        run();
        return;
    }
    // With a 500 ms interval and 200 ms gone, it waits 300 ms.
    timer_.start(interval_ - since);
}

void RefreshThrottle::now() {
    timer_.stop();
    run();
}

void RefreshThrottle::run() {
    // Restarted before the callback, so the callback's own running time counts.
    sinceLast_.start();
    refresh_();
}
