#include "core/alarms/china_workdays.h"
#include "core/schedule/recording_schedule.h"
#include "core/settings/loudness_settings.h"
#include "core/settings/preference_keys.h"
#include "platform/testing/memory_preferences_store.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The recording schedules and the loudness settings are read back from this device's
// preferences file, which anything with the user's rights can change.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1772316000000);
    for (const RecordingSchedule &schedule : readRecordingSchedules(text)) {
        const QList<QDateTime> starts = schedule.starts(now, ChinaWorkdays());
        if (!starts.isEmpty()) {
            [[maybe_unused]] const bool starting =
                schedule.startsAt(starts.front(), ChinaWorkdays());
        }
    }
    MemoryPreferencesStore preferences;
    (void)preferences.setString(preferencekeys::loudness(), text);
    const LoudnessSettings settings(preferences);
    [[maybe_unused]] const QString graph = settings.filterGraph(text.left(300));
    return 0;
}
