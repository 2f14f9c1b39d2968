// Arbitrary bytes as the journal of recordings in progress: every entry that survives names only
// a file in a day folder below the recordings folder (and a cache folder directly in it), and
// writing the entries back and reading them again gives the same text.
#include "recording/recording_journal.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<JournalEntry> entries = parseRecordingJournal(text);
    if (entries.size() > RecordingJournal::kMaxEntries) {
        std::abort();
    }
    static const QRegularExpression cache(QStringLiteral("^[0-9]+-[0-9a-f]+\\.hls$"));
    for (const JournalEntry &entry : entries) {
        const QStringList parts = entry.path.split(QLatin1Char('/'));
        if (parts.size() != 2 || parts.contains(QStringLiteral("..")) ||
            parts.contains(QStringLiteral(".")) || parts.contains(QString()) ||
            !entry.path.endsWith(QLatin1Char('.') + entry.format) ||
            (!entry.cacheFolder.isEmpty() && !cache.match(entry.cacheFolder).hasMatch()) ||
            !entry.startedAt.isValid() || entry.startedAtMicros < 0 ||
            entry.startedAtMicros > 999) {
            std::abort();
        }
    }
    const QByteArray written = recordingJournalText(entries);
    if (parseRecordingJournal(written).size() != entries.size() ||
        recordingJournalText(parseRecordingJournal(written)) != written) {
        std::abort();
    }
    return 0;
}
