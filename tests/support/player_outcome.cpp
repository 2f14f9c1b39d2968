/*
 * Turns the way an awaited player task ended into text a test can compare; exceptions of other
 * types reach the caller.
 */
#include "tests/support/player_outcome.h"

#include "platform/audio_player.h"

QCoro::Task<QString> playerOutcome(QCoro::Task<> task) {
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const PlayerInterruptedError &) {
        co_return QStringLiteral("interrupted");
    } catch (const PlayerFailure &e) {
        co_return QStringLiteral("failed %1").arg(e.code());
    }
}
