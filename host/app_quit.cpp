/*
 * Sends App the quit call under a time limit and turns each way it can end into an Outcome. The
 * specific exceptions are caught before the general ones, because the first matching handler wins.
 */
#include "host/app_quit.h"

#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/shared_names.h"
#include "platform/with_time_limit.h"

#include <QDebug>

#include <exception>

namespace appquit {

QCoro::Task<Outcome> finish(BinaryMessenger *messenger, Clock &clock,
                            std::chrono::milliseconds limit) {
    // The channel lives in the coroutine's frame and so lasts through the wait; `messenger` and
    // `clock` are not owned and must last as long.
    const MethodChannel channel(messenger, sharednames::kLifecycleChannel);
    try {
        co_await withTimeLimit(clock, channel.invokeMethod(sharednames::kQuitMethod), limit);
        co_return Outcome::Finished;
    } catch (const MissingPluginException &) {
        co_return Outcome::NotOffered;
    } catch (const TimeoutError &) {
        qWarning("Quillon: App did not finish within %lld seconds; ending without it",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    } catch (const std::exception &e) {
        qWarning("Quillon: App could not finish (%s); ending without it", e.what());
    } catch (...) {
        qWarning("Quillon: App could not finish; ending without it");
    }
    // Reached only from the three handlers that log a warning.
    co_return Outcome::GaveUp;
}

} // namespace appquit
