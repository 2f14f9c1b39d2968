#pragma once

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>

/// What a detached task does with its failure.
using DetachedFailureHandler = std::function<void(std::exception_ptr failure)>;

/// Runs `task` to its end with nobody awaiting it. Its failure goes to `onFailure` while
/// `context` lives, and to the debug log otherwise or when no handler is given, so no exception
/// of a dropped task vanishes. The task itself must check its own lifetime after each wait.
void runDetached(QObject *context, QCoro::Task<> task, DetachedFailureHandler onFailure = {});
