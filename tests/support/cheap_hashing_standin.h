#pragma once

#include "tools/standin/server/standin_options.h"

/// A stand-in whose password hashes cost little: tests of accounts need the protocol, not the
/// work factor, and a busy machine must not turn sign-ins into timeouts.
inline StandinOptions cheapHashingStandin() {
    return StandinOptions{.passwordHashRounds = 1000};
}
