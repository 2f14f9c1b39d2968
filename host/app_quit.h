#pragma once

#include <QCoroTask>

#include <chrono>

class BinaryMessenger;
class Clock;

/// The host's side of channel "quil/lifecycle": before the program exits, App is asked to
/// finish its running recording and store what it holds.
namespace appquit {

/// How long the program waits for App: longer than the recorder's own limits for FFmpeg's
/// last words (20 s, then 10 s after cancelling it), well short of the 90 s a service manager
/// gives a unit before it kills it.
inline constexpr std::chrono::seconds kTimeLimit{40};

enum class Outcome {
    /// App answered: its recordings are finished and its data stored.
    Finished,
    /// App has nothing to finish (it offers no "quit").
    NotOffered,
    /// App did not answer within the limit, or failed; it is ended without it.
    GaveUp,
};

/// Calls "quit" on `messenger` and completes once App has answered, once App turns out not to
/// offer it, or after `limit` on `clock` (the timer is named "time limit"). Never throws.
QCoro::Task<Outcome> finish(BinaryMessenger *messenger, Clock &clock,
                            std::chrono::milliseconds limit);

} // namespace appquit
