/*
 * Reads the same bytes first as cache text and then as a JSON answer, independently, so a refusal
 * by one reader does not keep the other from running.
 */
#include "core/alarms/china_workday_calendar.h"
#include "core/alarms/china_workdays_format_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The service's calendar answer and the cache text: both come from outside.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const QDateTime now(QDate(2026, 3, 26), QTime(12, 0), Qt::LocalTime);
    if (const auto cached = ChinaWorkdayCalendar::fromCacheText(QString::fromUtf8(text))) {
        (void)cached->covers(now);
        // Cache text written from an accepted calendar must itself be accepted; the contents are
        // not compared.
        if (ChinaWorkdayCalendar::fromCacheText(cached->toCacheText()).has_value() == false) {
            std::abort();
        }
    }
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        return 0;
    }
    // Valid JSON of the wrong shape may be refused only with the format error; other exceptions
    // end the run.
    try {
        const ChinaWorkdayCalendar calendar = ChinaWorkdayCalendar::fromAnswer(answer);
        (void)calendar.covers(now);
        (void)calendar.toCacheText();
    } catch (const ChinaWorkdaysFormatError &) {
    }
    return 0;
}
