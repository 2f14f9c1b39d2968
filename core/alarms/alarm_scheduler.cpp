#include "core/alarms/alarm_scheduler.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kTickInterval = 1s;

} // namespace

AlarmScheduler::AlarmScheduler(QObject *parent) : QObject(parent) {
    connect(&ticker_, &QTimer::timeout, this, [this] { checkAlarms(); });
    ticker_.start(kTickInterval);
}

AlarmScheduler::~AlarmScheduler() = default;

void AlarmScheduler::dispose() {
    ticker_.stop();
}

void AlarmScheduler::checkAlarms() {
}

QCoro::Task<> AlarmScheduler::scheduleAlarms() {
    co_return;
}

QCoro::Task<> AlarmScheduler::cancelAlarmFade() {
    co_return;
}
