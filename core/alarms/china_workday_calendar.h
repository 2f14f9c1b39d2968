#pragma once

#include "core/alarms/china_workdays.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

/// The China workday calendar as the service answers it and as the workday cache keeps it:
/// the working days, "through", "officialThrough" (kept, not used) and "complete" (kept, not
/// used). Loading it is the controller's: these functions only read and write the texts.
class ChinaWorkdayCalendar {
public:
    /// GET path under the API prefix.
    static constexpr const char *kPath = "calendar/china-workdays";
    /// The calendar must reach this many days past today's local midnight.
    static constexpr int kHorizonDays = 364;
    /// Answers with more items are refused: a year has at most 366.
    static constexpr qsizetype kMaxItems = 4096;
    /// Cache texts longer than this are passed over unread.
    static constexpr qsizetype kMaxCacheBytes = 1 << 20;

    ChinaWorkdayCalendar() = default;

    /// The query of the GET: "from" today's local date key, "days" "365".
    [[nodiscard]] static QList<std::pair<QString, QString>> query(const QDateTime &now);

    /// Reads the service's answer: the "date" of every item whose "workday" is the boolean true,
    /// "through" and "officialThrough" (both required texts), "complete" (true only when the
    /// boolean true). Throws ChinaWorkdaysFormatError when the answer is not an object, "items"
    /// is not a list of objects (or holds more than kMaxItems), a working item's "date" is not a
    /// text, or "through"/"officialThrough" is not a text. Never returns half-read data.
    [[nodiscard]] static ChinaWorkdayCalendar fromAnswer(const nlohmann::ordered_json &answer);

    /// Reads the cache text; nullopt when it is missing, too long, not a JSON object, or its
    /// "through"/"officialThrough" are not texts or "workdays" is not a list of texts.
    [[nodiscard]] static std::optional<ChinaWorkdayCalendar> fromCacheText(const QString &text);

    /// {"through", "officialThrough", "complete", "workdays"} in this order, compact.
    [[nodiscard]] QString toCacheText() const;

    /// Local midnight of `now`'s date plus kHorizonDays days.
    [[nodiscard]] static QDateTime horizon(const QDateTime &now);
    /// Whether `through` is an ISO-8601 date (local midnight) or date-time not before `horizon`.
    [[nodiscard]] static bool covers(const QString &through, const QDateTime &horizon);
    /// Whether this calendar's "through" covers the horizon seen from `now`.
    [[nodiscard]] bool covers(const QDateTime &now) const;

    [[nodiscard]] const ChinaWorkdays &workdays() const { return workdays_; }
    [[nodiscard]] const QString &through() const { return through_; }
    [[nodiscard]] const QString &officialThrough() const { return officialThrough_; }
    [[nodiscard]] bool complete() const { return complete_; }

private:
    ChinaWorkdays workdays_;
    QString through_;
    QString officialThrough_;
    bool complete_ = false;
};
