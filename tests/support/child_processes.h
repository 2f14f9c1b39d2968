#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

/// What /proc says about processes, for tests that kill a program and check what it started.
namespace childprocesses {

/// The processes whose parent is `parent` and, when `name` is given, whose command name is it.
[[nodiscard]] QList<pid_t> childrenOf(pid_t parent, const QByteArray &name = {});

/// True while `pid` exists and has not ended (a zombie that nobody reaped counts as ended).
[[nodiscard]] bool runs(pid_t pid);

} // namespace childprocesses
