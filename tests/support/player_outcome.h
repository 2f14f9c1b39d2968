#pragma once

#include <QCoroTask>
#include <QString>

/// "ok", "interrupted" or "failed <code>": how a player task ended.
QCoro::Task<QString> playerOutcome(QCoro::Task<> task);
