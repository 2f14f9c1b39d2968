/*
 * Launches a program as a child and collects the figures it prints, and also holds the measuring
 * functions for use inside that child. The child reads its age and peak memory from /proc and
 * prints figures as lines; the parent reads the lines as they arrive and stamps them with its own
 * elapsed time. The two sides share nothing but the line format: a name, one space and a number.
 */
#include "bench/support/child_process.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace childprocess {

namespace {

// Bounds a single wait on the child, in milliseconds.
constexpr int kChildLimitMs = 30000;
// Field 22 of /proc/<pid>/stat, counted from the first field after the command name.
constexpr int kStartTimeField = 22 - 3;

} // namespace

// The clock is sampled before the file is opened, so reading and parsing add nothing to the
// figure. With 100 ticks per second, a start at tick 5000 is 50000 ms after boot; at 50120 ms the
// result is 120.
double msSinceProcessStart() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // The command name is in parentheses and may itself hold spaces and parentheses.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) {
        return -1;
    }
    // simplified() removes the space after the parenthesis. Left in, it would produce an empty
    // first entry and shift the index of the start time by one.
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() <= kStartTimeField) {
        return -1;
    }
    bool ok = false;
    const qulonglong startTicks = fields.at(kStartTimeField).toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0) {
        return -1;
    }
    const double nowMs =
        static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1e3 / static_cast<double>(ticksPerSecond);
}

long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+)"));
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

void report(const char *name, double value) {
    std::printf("%s %.3f\n", name, value);
    // Standard output to a pipe is buffered in blocks, so without the flush the parent would see
    // the line late and stamp it with a wrong time.
    std::fflush(stdout);
}

QProcessEnvironment freshUserEnvironment(const QString &home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    return environment;
}

QHash<QByteArray, Figure> run(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment, const QByteArray &last) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QHash<QByteArray, Figure> figures;
    const auto started = std::chrono::steady_clock::now();
    child.start(program, arguments);
    // Ends when `last` has arrived, or when no new output comes because the child has ended or the
    // wait has run out.
    while (!figures.contains(last) && child.waitForReadyRead(kChildLimitMs)) {
        // Taken before the lines are parsed; lines that arrive together share one time.
        const double parentMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            const qsizetype space = line.indexOf(' ');
            // "ready 12.5" is stored as 12.5 under "ready". A line without a space is skipped, and
            // a repeated name keeps its latest figure.
            if (space > 0) {
                figures.insert(line.left(space), Figure{line.mid(space + 1).toDouble(), parentMs});
            }
        }
    }
    // After `last` the child may still be shutting down, so it gets time to end by itself before
    // it is killed.
    if (!child.waitForFinished(kChildLimitMs)) {
        child.kill();
        child.waitForFinished();
    }
    return figures;
}

QString selfPath() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

double minimum(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace childprocess
