#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

/// One recording in progress, as the journal keeps it.
struct JournalEntry {
    /// The final audio file below the recordings folder: its day folder, "/", its file name.
    QString path;
    QString stationId;
    QString stationName;
    /// "mp3" or "aac", matching the extension of `path`.
    QString format;
    /// Local time to the millisecond, and the microseconds below it (0 to 999).
    QDateTime startedAt;
    int startedAtMicros = 0;
    /// HLS only: the cache folder's name, directly in the recordings folder.
    QString cacheFolder;

    friend bool operator==(const JournalEntry &, const JournalEntry &) = default;
};

/// The recordings in progress, in a small file of the recordings folder. The recorder adds a
/// recording when it has begun and removes it when it has been finalized, so what the file
/// still names at the next start was cut off by a crash or a kill, while the files a failed
/// recording keeps on purpose are never in it. Every operation reads the file anew; it is
/// rewritten whole under a temporary name.
class RecordingJournal {
public:
    static inline const QString kFileName = QStringLiteral(".recordings-in-progress.json");
    /// More are never in progress at once; a file naming more is not ours.
    static constexpr qsizetype kMaxEntries = 16;

    explicit RecordingJournal(QString root);

    /// The recordings named, each checked to name only files in its place below the root;
    /// none when the file is missing, unreadable, not a regular file or malformed.
    [[nodiscard]] QList<JournalEntry> entries() const;
    /// Adds `entry`, replacing one with the same path. False when the file cannot be written.
    bool add(const JournalEntry &entry);
    /// Removes the entry with `path`; the file goes when it names nothing more. False when the
    /// file cannot be written.
    bool remove(const QString &path);

    [[nodiscard]] QString filePath() const;

private:
    bool write(const QList<JournalEntry> &entries);

    QString root_;
};

/// The entries of a journal file's text. An entry that is malformed or names anything outside
/// its place (a path with more or fewer than two parts, "." or "..", another extension than
/// ".mp3" or ".aac", a cache folder not named like the recorder's) is left out; a text that is
/// no journal, or holds more than RecordingJournal::kMaxEntries entries, gives none.
[[nodiscard]] QList<JournalEntry> parseRecordingJournal(QByteArrayView text);

/// The journal file's text for `entries`.
[[nodiscard]] QByteArray recordingJournalText(const QList<JournalEntry> &entries);
