#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <vector>

/// A one-shot gate: closed until open() is called, then open for good. Any number of
/// coroutines can wait for it; all of them resume on the event loop when it opens, also when
/// the latch itself is gone by then.
class Latch : public QObject {
    Q_OBJECT

public:
    explicit Latch(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] bool isOpen() const { return open_; }
    void open();

    /// Completes at once when already open, else when open() is called.
    QCoro::Task<> wait();

signals:
    void opened();

private:
    struct Waiter;
    class Awaiter;

    bool open_ = false;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};
