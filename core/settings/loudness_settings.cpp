/*
 * Keeps the levelling switch and the volume offsets per station, and turns them into an FFmpeg
 * filter graph. The constructor reads the stored JSON and drops what doesn't fit; the setters
 * change the value, emit changed() and then rewrite the whole object. The offsets map holds
 * nonzero values within the allowed range, so a missing entry means 0 dB.
 */
#include "core/settings/loudness_settings.h"

#include "core/settings/preference_keys.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

using Json = nlohmann::ordered_json;

namespace {

constexpr qsizetype kMaxStoreBytes = qsizetype(256) * 1024;
constexpr qsizetype kMaxStationIdLength = 256;

} // namespace

// A short window (15 frames of 250 ms) reaches a quiet station's level within seconds; the
// target peak leaves headroom, and the gain may reach 26 dB so that stations mastered very low
// come up too. Measured at well under 1 % of a core.
const QString LoudnessSettings::kLevellingFilter =
    QStringLiteral("dynaudnorm=f=250:g=15:p=0.5:m=20");

LoudnessSettings::LoudnessSettings(PreferencesStore &preferences, QObject *parent)
    : QObject(parent), preferences_(preferences) {
    // Each early return leaves what has not been read at its default: levelling off, no offsets.
    const auto text = preferences_.getString(preferencekeys::loudness());
    if (!text) {
        return;
    }
    const Json stored = parseJsonOrNull(text->toUtf8(), kMaxStoreBytes);
    if (!stored.is_object()) {
        return;
    }
    const auto levelling = stored.find("levelling");
    levelling_ = levelling != stored.end() && levelling->is_boolean() && levelling->get<bool>();
    const auto offsets = stored.find("offsets");
    if (offsets == stored.end() || !offsets->is_object()) {
        return;
    }
    for (const auto &[key, value] : offsets->items()) {
        // Counts accepted entries, so skipped ones don't use up the limit.
        if (offsets_.size() == kMaxOffsets) {
            break;
        }
        if (!value.is_number_integer() || key.empty() ||
            qsizetype(key.size()) > kMaxStationIdLength) {
            continue;
        }
        // Read as 64 bits and range-checked before narrowing, so a huge number can't wrap into a
        // valid offset. Values out of range are dropped here, whereas setOffsetDb() clamps them.
        const auto db = value.get<std::int64_t>();
        if (db != 0 && db >= kMinOffsetDb && db <= kMaxOffsetDb) {
            offsets_[QString::fromStdString(key)] = int(db);
        }
    }
}

int LoudnessSettings::offsetDb(const QString &stationId) const {
    const auto it = offsets_.find(stationId);
    return it == offsets_.end() ? 0 : it->second;
}

void LoudnessSettings::setLevelling(bool on) {
    if (levelling_ == on) {
        return;
    }
    levelling_ = on;
    // Emitted before the write, which may throw, so listeners learn of the value in effect either
    // way.
    emit changed();
    store();
}

void LoudnessSettings::setOffsetDb(const QString &stationId, int db) {
    if (stationId.isEmpty() || stationId.size() > kMaxStationIdLength) {
        return;
    }
    db = std::clamp(db, kMinOffsetDb, kMaxOffsetDb);
    // Compared after clamping: asking for 20 when 12 is already set changes nothing and writes
    // nothing.
    if (offsetDb(stationId) == db) {
        return;
    }
    // Zero is kept as absence, which frees a place under the limit. A full map still accepts a new
    // value for a station it already holds; a further station is turned away without a signal or a
    // write.
    if (db == 0) {
        offsets_.erase(stationId);
    } else if (offsets_.size() < kMaxOffsets || offsets_.contains(stationId)) {
        offsets_[stationId] = db;
    } else {
        return;
    }
    emit changed();
    store();
}

QString LoudnessSettings::filterGraph(const QString &stationId) const {
    QStringList filters;
    if (levelling_) {
        filters.append(kLevellingFilter);
    }
    if (const int db = offsetDb(stationId); db != 0) {
        filters.append(QStringLiteral("volume=%1dB").arg(db));
    }
    // A comma chains FFmpeg filters in order, so the offset applies to the levelled sound.
    // Levelling with an offset of -3 gives the leveller, a comma and "volume=-3dB".
    return filters.join(QLatin1Char(','));
}

void LoudnessSettings::store() {
    // Made an object explicitly, so that an empty map is written as {} and not null.
    Json offsets = Json::object();
    for (const auto &[station, db] : offsets_) {
        offsets[station.toStdString()] = db;
    }
    const Json stored{{"levelling", levelling_}, {"offsets", offsets}};
    if (!preferences_.setString(preferencekeys::loudness(),
                                QString::fromStdString(stored.dump()))) {
        throw std::filesystem::filesystem_error("Cannot store the loudness settings",
                                                std::make_error_code(std::errc::io_error));
    }
}
