#pragma once

#include <QObject>
#include <QString>

#include <map>

class PreferencesStore;

/// Loudness on this device: the levelling switch, which evens out loudness across stations
/// with FFmpeg's dynamic normaliser, and a volume offset per station. Both shape the audio
/// before the player's volume, so the alarm ramp's percentages apply on top. Kept in their own
/// preference key; never synced.
class LoudnessSettings : public QObject {
    Q_OBJECT

public:
    static constexpr int kMinOffsetDb = -12;
    static constexpr int kMaxOffsetDb = 12;
    /// At most this many stations keep an offset; the oldest entries beyond it are dropped.
    static constexpr std::size_t kMaxOffsets = 1000;

    /// `preferences` outlives the settings.
    explicit LoudnessSettings(PreferencesStore &preferences, QObject *parent = nullptr);

    [[nodiscard]] bool levelling() const { return levelling_; }
    /// The offset of `stationId` in dB; 0 when none is kept.
    [[nodiscard]] int offsetDb(const QString &stationId) const;

    /// Each stores the settings. Throws std::filesystem::filesystem_error when the store
    /// refuses, the new value staying in effect for this run.
    void setLevelling(bool on);
    /// `db` is clamped to kMinOffsetDb..kMaxOffsetDb; 0 forgets the station.
    void setOffsetDb(const QString &stationId, int db);

    /// The filter graph for `stationId`: the leveller when on, then the offset when not 0;
    /// "" when neither applies.
    [[nodiscard]] QString filterGraph(const QString &stationId) const;

    /// The leveller's FFmpeg filter.
    static const QString kLevellingFilter;

signals:
    void changed();

private:
    void store();

    PreferencesStore &preferences_;
    bool levelling_ = false;
    std::map<QString, int> offsets_;
};
