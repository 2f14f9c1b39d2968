#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// The launch arguments that a timer job starts the program with: what to do, after one flag,
/// and its planned time in milliseconds since the epoch, after another.
namespace launcharguments {

struct TimedLaunch {
    QString subject;
    std::int64_t at = 0;
};

/// The launch in `arguments` (program path first): the argument after `subjectFlag`, and the
/// argument after `atFlag` read by parseMilliseconds(). Nothing when a flag is missing or comes
/// last, or the time is malformed; the subject is not checked.
[[nodiscard]] std::optional<TimedLaunch> read(const QStringList &arguments,
                                              const QString &subjectFlag, const QString &atFlag);

/// A signed 64-bit decimal integer: an optional "+" or "-", then digits only.
[[nodiscard]] std::optional<std::int64_t> parseMilliseconds(const QString &text);

} // namespace launcharguments
