#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

/// Start-up benchmarks run their subject in a fresh child process, which reports its figures
/// as lines "<name> <value>" on its standard output.
namespace childprocess {

// ---- In the child ---------------------------------------------------------------------------

/// Milliseconds since the kernel created this process (its fork, before the exec), from the
/// start time in /proc/self/stat against CLOCK_BOOTTIME. The start time is kept in clock ticks,
/// so the figure may run up to one tick (10 ms at USER_HZ 100) long. -1 when unreadable.
[[nodiscard]] double msSinceProcessStart();

/// The peak resident set (VmHWM) in kB; -1 when unreadable.
[[nodiscard]] long peakRssKb();

/// Writes "<name> <value>" to standard output at once.
void report(const char *name, double value);

// ---- In the parent --------------------------------------------------------------------------

struct Figure {
    /// What the child reported.
    double value = -1;
    /// Milliseconds from just before QProcess::start until the parent read the line.
    double parentMs = -1;
};

/// The system environment with HOME and the XDG folders inside `home`, so the child starts
/// like a first run, and the offscreen platform unless one is set.
[[nodiscard]] QProcessEnvironment freshUserEnvironment(const QString &home);

/// Runs `program` until it has reported `last`, has ended or has taken 30 s, and returns what
/// it reported by name.
[[nodiscard]] QHash<QByteArray, Figure> run(const QString &program, const QStringList &arguments,
                                            const QProcessEnvironment &environment,
                                            const QByteArray &last);

/// This program's own path, for starting it again in child mode.
[[nodiscard]] QString selfPath();

/// Range statistics for repetitions, next to Google Benchmark's mean, median and deviation.
double minimum(const std::vector<double> &values);
double maximum(const std::vector<double> &values);

} // namespace childprocess
