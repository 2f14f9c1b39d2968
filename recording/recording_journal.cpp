/*
 * Keeps the list of recordings in progress in one small JSON file and checks whatever it reads
 * back. add() and remove() each read the file through entries(), change the list and hand it to
 * write(), which replaces the whole file or deletes it when the list is empty. Nothing is cached
 * or locked, so these calls must follow one another: of two overlapping ones, the later write
 * would undo the earlier.
 */
#include "recording/recording_journal.h"

#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"
#include "recording/own_files.h"
#include "recording/recording_info.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace {

// A few entries of a few hundred bytes each; anything far larger is not ours.
constexpr qsizetype kMaxFileBytes = qsizetype{64} * 1024;
constexpr int kMaxNameBytes = 255;

// The limit counts UTF-8 bytes, not characters: 85 characters of three bytes fit exactly, 86 do
// not. A NUL is refused because it would end the path early in a system call.
bool isFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           name.toUtf8().size() <= kMaxNameBytes;
}

bool isAudioPath(const QString &path, const QString &format) {
    static const QRegularExpression day(QStringLiteral("^[0-9]{1,6}-[0-9]{2}-[0-9]{2}$"));
    // Exactly two parts keep the path one folder deep, as in "2025-03-01/Radio_14-05-09.mp3". A
    // leading or doubled slash yields an empty part and fails.
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.size() == 2 && day.match(parts.at(0)).hasMatch() && isFileName(parts.at(1)) &&
           (format == QLatin1String("mp3") || format == QLatin1String("aac")) &&
           parts.at(1).endsWith(QLatin1Char('.') + format);
}

bool isCacheFolder(const QString &name) {
    static const QRegularExpression cache(QStringLiteral("^[0-9]{1,20}-[0-9a-f]{1,8}\\.hls$"));
    return cache.match(name).hasMatch();
}

// "2025-03-01T14:05:09.123", with three more digits of microseconds when they are not zero.
bool parseTimestamp(const QString &text, QDateTime &time, int &micros) {
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3})([0-9]{3})?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    // The pattern checks the shape alone; a month 13 passes it and is caught by isValid(). From
    // "2025-03-01T14:05:09.123456" the first group ends in ".123" and the second gives micros =
    // 456.
    time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    micros = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    return time.isValid();
}

std::optional<JournalEntry> entryOf(const nlohmann::ordered_json &value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    JournalEntry entry;
    const auto path = jsonText(value, "path");
    const auto stationId = jsonText(value, "stationId");
    const auto stationName = jsonText(value, "stationName");
    const auto format = jsonText(value, "format");
    const auto startedAt = jsonText(value, "startedAt");
    const auto cacheFolder = jsonText(value, "cacheFolder");
    // The order matters: the optionals are tested before the checks that dereference them.
    // cacheFolder must be present even when empty, and may name a folder only for "mp3".
    // parseTimestamp() fills the entry's time fields as part of the condition.
    if (!path || !stationId || !stationName || !format || !startedAt || !cacheFolder ||
        !isAudioPath(*path, *format) ||
        (!cacheFolder->isEmpty() &&
         (!isCacheFolder(*cacheFolder) || *format != QLatin1String("mp3"))) ||
        !parseTimestamp(*startedAt, entry.startedAt, entry.startedAtMicros)) {
        return std::nullopt;
    }
    entry.path = *path;
    entry.stationId = *stationId;
    entry.stationName = *stationName;
    entry.format = *format;
    entry.cacheFolder = *cacheFolder;
    return entry;
}

} // namespace

QList<JournalEntry> parseRecordingJournal(QByteArrayView text) {
    if (text.size() > kMaxFileBytes) {
        return {};
    }
    const nlohmann::ordered_json document = parseJsonOrNull(text, kMaxFileBytes);
    // Members are looked up only in an object; for anything else the next condition returns before
    // the iterator is used.
    const auto list = document.is_object() ? document.find("recordings") : document.end();
    if (!document.is_object() || list == document.end() || !list->is_array() ||
        list->size() > static_cast<std::size_t>(RecordingJournal::kMaxEntries)) {
        return {};
    }
    QList<JournalEntry> entries;
    for (const auto &value : *list) {
        // A bad entry costs only itself. As add() and remove() start from this list, it also
        // disappears from the file at the next rewrite.
        if (auto entry = entryOf(value)) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

// The keys must match those entryOf() requires; an entry lacking one would be dropped on reading.
QByteArray recordingJournalText(const QList<JournalEntry> &entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JournalEntry &entry : entries) {
        nlohmann::ordered_json value;
        value["path"] = entry.path.toStdString();
        value["stationId"] = entry.stationId.toStdString();
        value["stationName"] = entry.stationName.toStdString();
        value["format"] = entry.format.toStdString();
        value["startedAt"] =
            recordingTimestamp(entry.startedAt, entry.startedAtMicros).toStdString();
        value["cacheFolder"] = entry.cacheFolder.toStdString();
        list.push_back(std::move(value));
    }
    nlohmann::ordered_json document;
    document["recordings"] = std::move(list);
    return QByteArray::fromStdString(
        document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

RecordingJournal::RecordingJournal(QString root) : root_(std::move(root)) {
}

QString RecordingJournal::filePath() const {
    return root_ + QLatin1Char('/') + kFileName;
}

QList<JournalEntry> RecordingJournal::entries() const {
    const std::optional<QByteArray> text = ownfiles::readRegular(filePath(), kMaxFileBytes);
    // An unreadable or oversized file counts as empty, so the next add() replaces it with a
    // journal of just the new entry.
    return text ? parseRecordingJournal(*text) : QList<JournalEntry>();
}

bool RecordingJournal::add(const JournalEntry &entry) {
    QList<JournalEntry> entries = this->entries();
    entries.removeIf([&](const JournalEntry &other) { return other.path == entry.path; });
    entries.append(entry);
    // Drops the oldest first, as new entries go to the end. Writing a 17th would make
    // parseRecordingJournal() reject the whole file, not just the surplus.
    while (entries.size() > kMaxEntries) {
        entries.removeFirst();
    }
    return write(entries);
}

bool RecordingJournal::remove(const QString &path) {
    QList<JournalEntry> entries = this->entries();
    // Removing a path that is not listed succeeds without touching the file, so the call can be
    // repeated.
    if (entries.removeIf([&](const JournalEntry &entry) { return entry.path == path; }) == 0) {
        return true;
    }
    return write(entries);
}

bool RecordingJournal::write(const QList<JournalEntry> &entries) {
    if (entries.isEmpty()) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(filePath());
        // A failing lstat, as when the file is already gone, counts as success. Unlike stat, it
        // also finds a dangling link, which is then unlinked itself.
        return ::lstat(path.constData(), &info) != 0 || ::unlink(path.constData()) == 0;
    }
    // Renamed over the old file: a link in its place is replaced, never written through.
    if (!ownfiles::replace(filePath(), recordingJournalText(entries))) {
        qDebug().noquote() << QStringLiteral("Recording journal not written: ") + filePath();
        return false;
    }
    return true;
}
