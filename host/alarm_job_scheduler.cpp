/*
 * Turns App's JSON alarm list into job files and has the job folder put them in place of the
 * earlier ones. sync() gets the jobs from jobsFor(), turns each into a property list, and calls
 * replace() only when all of them are ready. A payload that cannot be read, or a job that cannot
 * be written as a list, therefore throws before the earlier jobs are touched. A list of the wrong
 * shape is refused as a whole, while a single unsuitable alarm is just skipped.
 */
#include "host/alarm_job_scheduler.h"

#include "host/alarm_launch.h"
#include "host/alarm_schedule_error.h"
#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr qsizetype kSafeIdMaxCharacters = 96;
// Far beyond any real schedule (a few hundred bytes per alarm and ring time list).
constexpr qsizetype kMaxPayloadBytes = qsizetype(16) * 1024 * 1024;
const QString kJobSuffix = QStringLiteral(".plist");

using Json = nlohmann::ordered_json;

AlarmScheduleError invalidSchedule() {
    return {AlarmScheduleError::kInvalidSchedule, QStringLiteral("Invalid alarm schedule")};
}

// A ring time as a 64-bit integer; a fraction is cut off, a value beyond the range saturates.
std::int64_t milliseconds(const Json &number) {
    // The library counts unsigned numbers as integers too, so they are excluded here and get their
    // own range check below.
    if (number.is_number_integer() && !number.is_number_unsigned()) {
        return number.get<std::int64_t>();
    }
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : std::int64_t(value);
    }
    const double value = std::trunc(number.get<double>());
    // This is 2^63, one more than the largest 64-bit integer, and converting it would be
    // undefined. The lower bound -2^63 does fit, so that test is a plain "<".
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -9.2233720368547758e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return std::int64_t(value);
}

// The first ring time after nowMs, when "occurrences" is a list of numbers that has one.
std::optional<std::int64_t> nextRingTime(const Json &alarm, std::int64_t nowMs) {
    const auto it = alarm.find("occurrences");
    if (it == alarm.end() || !it->is_array()) {
        return std::nullopt;
    }
    // One element that is not a number voids the whole list, so this pass runs before a time is
    // picked: [100, "x"] gives nothing even when nowMs is 50.
    for (const Json &element : *it) {
        if (!element.is_number()) {
            return std::nullopt;
        }
    }
    for (const Json &element : *it) {
        const std::int64_t at = milliseconds(element);
        // The first match in list order wins, not the smallest: with nowMs 150, [100, 300, 200]
        // gives 300. A time equal to nowMs counts as past.
        if (at > nowMs) {
            return at;
        }
    }
    return std::nullopt;
}

} // namespace

AlarmJobScheduler::AlarmJobScheduler(QString jobsFolder, QString program,
                                     const UserTimerLoader &loader)
    : jobs_(std::move(jobsFolder), kLabelPrefix, kJobSuffix, loader), program_(std::move(program)) {
}

QString AlarmJobScheduler::safeAlarmID(const QString &id) {
    QString mapped;
    mapped.reserve(id.size());
    // Goes by code points, not UTF-16 units, so that a letter stored as a surrogate pair is
    // recognised and kept. "a b/1" becomes "a-b-1".
    for (const char32_t scalar : id.toUcs4()) {
        const bool kept = QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) ||
                          scalar == U'-' || scalar == U'_';
        if (kept) {
            mapped.append(QChar::fromUcs4(scalar));
        } else {
            mapped.append(QLatin1Char('-'));
        }
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, mapped);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        // Cutting at a grapheme boundary keeps a letter and its combining marks together; the
        // result can therefore hold more than 96 QChars.
        if (++count == kSafeIdMaxCharacters) {
            return mapped.left(graphemes.position());
        }
    }
    return mapped;
}

QList<AlarmJob> AlarmJobScheduler::jobsFor(const QString &payload, const QDateTime &now,
                                           const QString &program) {
    Json alarms;
    try {
        alarms = parseJson(payload.toUtf8(), kMaxPayloadBytes);
    } catch (const Json::exception &e) {
        // Text that fails to parse counts as a system failure with the parser's message;
        // kInvalidSchedule is kept for JSON of the wrong shape.
        throw AlarmScheduleError(AlarmScheduleError::kSystemFailure, QString::fromUtf8(e.what()));
    }
    if (!alarms.is_array()) {
        throw invalidSchedule();
    }
    for (const Json &alarm : alarms) {
        if (!alarm.is_object()) {
            throw invalidSchedule();
        }
    }
    const std::int64_t nowMs = now.toMSecsSinceEpoch();
    QList<AlarmJob> jobs;
    for (const Json &alarm : alarms) {
        const auto enabled = alarm.find("enabled");
        if (enabled == alarm.end() || !enabled->is_boolean() || !enabled->get<bool>()) {
            continue;
        }
        const std::optional<QString> id = jsonText(alarm, "id");
        const std::optional<QString> station = jsonText(alarm, "stationId");
        if (!id || !station || station->isEmpty()) {
            continue;
        }
        const std::optional<std::int64_t> ringAt = nextRingTime(alarm, nowMs);
        if (!ringAt) {
            continue;
        }
        const QString safeId = safeAlarmID(*id);
        // Each character of the id maps to one character, so this is empty only for an empty id.
        if (safeId.isEmpty()) {
            continue;
        }
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(*ringAt, Qt::LocalTime);
        if (!local.isValid()) {
            continue;
        }
        AlarmJob job;
        job.label = kLabelPrefix + safeId;
        // The calendar fields hold neither year nor seconds, so the exact ring time travels as an
        // argument for alarmlaunch::fromArguments() to check. A ring time of 07:30:45 starts the
        // program at 07:30:00, 45 seconds early, which kEarlyMs allows.
        job.programArguments = {program, alarmlaunch::kStationFlag, *station, alarmlaunch::kAtFlag,
                                QString::number(*ringAt)};
        job.month = local.date().month();
        job.day = local.date().day();
        job.hour = local.time().hour();
        job.minute = local.time().minute();
        jobs.append(std::move(job));
    }
    return jobs;
}

bool AlarmJobScheduler::sync(const QString &payload, const QDateTime &now) const {
    QList<TimerJobFile> files;
    for (AlarmJob &job : jobsFor(payload, now, program_)) {
        QByteArray list;
        try {
            list = job.toPropertyList();
        } catch (const std::exception &e) {
            // AlarmChannel catches only AlarmScheduleError, so the property list failure is
            // rewrapped as one.
            throw AlarmScheduleError(AlarmScheduleError::kSystemFailure,
                                     QString::fromUtf8(e.what()));
        }
        files.append({std::move(job), std::move(list)});
    }
    jobs_.replace(files, QStringLiteral("Unable to register alarm with launchd"));
    return true;
}
