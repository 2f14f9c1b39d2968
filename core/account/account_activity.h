#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

/// What keeps the account's operations apart: a sync or account operation runs (syncing), a
/// sign-in runs (signing in), or the app is still starting up, during which no background sync
/// or listening-time commit runs. One object shared by the account's parts; owned by the
/// controller.
class AccountActivity : public QObject {
    Q_OBJECT

public:
    enum class Flag { Syncing, SigningIn };
    /// Whether listeners hear of a flag when it is set and again when it is cleared.
    enum class Announce { Quietly, Loudly };
    using Work = std::function<QCoro::Task<>()>;

    using QObject::QObject;

    [[nodiscard]] bool syncing() const { return syncing_; }
    [[nodiscard]] bool signingIn() const { return signingIn_; }
    /// A sync, an account operation or a sign-in runs.
    [[nodiscard]] bool busy() const { return syncing_ || signingIn_; }
    [[nodiscard]] bool starting() const { return starting_; }
    void setStarting(bool starting) { starting_ = starting; }

    /// Throws the state error "Syncing or signing in. Please wait." while busy().
    void requireIdle() const;

    /// Runs `work` with `flag` set and clears the flag when it ends, failed or not; its failure
    /// passes on. `announce` Loudly emits changed() right after setting and after clearing.
    /// Checking whether the work may start at all is the caller's.
    QCoro::Task<> exclusively(Flag flag, Work work, Announce announce = Announce::Quietly);

signals:
    /// A flag run Loudly was set or cleared.
    void changed();

private:
    void set(Flag flag, bool on, Announce announce);

    bool syncing_ = false;
    bool signingIn_ = false;
    bool starting_ = false;
};
