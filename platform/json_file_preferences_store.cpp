/*
 * Keeps text preferences in memory as one JSON object and mirrors them to a file. The constructor
 * loads that object, and lookups then answer from memory without touching the disk. A change edits
 * a copy and hands it to commit(), which swaps it in once the file is written. Both ends hold to
 * one rule: each value in memory is a string, so lookups need no type check.
 */
#include "platform/json_file_preferences_store.h"

#include "platform/json/bounded_json.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace {

// A temporary older than this belongs to a write that died with its process: every write is
// synchronous and takes far less.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);

// QSaveFile writes beside the file, under its name followed by "." and six letters or digits,
// and leaves that file behind when the process is killed before the rename.
void sweepStaleTemporaries(const QString &path) {
    const QFileInfo file(path);
    // The glob below is only a coarse filter. This anchored pattern decides: for "prefs.json" it
    // accepts "prefs.json.aB3xY9" but not "prefs.json.old".
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(file.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    // addSecs() takes whole seconds, so ten minutes becomes -600.
    const QDateTime staleBefore =
        QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kStaleTemporaryAge).count());
    const QFileInfoList siblings = file.dir().entryInfoList(
        {file.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &sibling : siblings) {
        if (temporary.match(sibling.fileName()).hasMatch() &&
            sibling.lastModified() < staleBefore && !QFile::remove(sibling.filePath())) {
            qWarning() << "preferences: cannot remove" << sibling.filePath();
        }
    }
}

std::string utf8(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    // The explicit length keeps text after an embedded NUL.
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

nlohmann::ordered_json readValues(const QString &path) {
    auto empty = nlohmann::ordered_json::object();
    QFile file(path);
    if (!file.exists()) {
        return empty;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "preferences: cannot read" << path << file.errorString();
        return empty;
    }
    const QByteArray bytes = file.readAll();
    auto values = parseJsonOrNull(bytes);
    // The object test must come first, since an array such as ["a"] would pass the string test
    // alone. One value of another type rejects the whole file: {"a":"x","b":1} loses "a" too. An
    // empty object passes.
    const bool allText =
        values.is_object() &&
        std::all_of(values.begin(), values.end(), [](const auto &v) { return v.is_string(); });
    if (!allText) {
        // Left on disk untouched until the next write replaces it atomically.
        qWarning() << "preferences: ignoring" << path << "which is not an object of texts";
        return empty;
    }
    return values;
}

} // namespace

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path)
    : path_(std::move(path)), values_(readValues(path_)) {
    sweepStaleTemporaries(path_);
}

std::optional<QString> JsonFilePreferencesStore::getString(const QString &key) const {
    const auto it = values_.find(utf8(key));
    if (it == values_.end()) {
        return std::nullopt;
    }
    // get_ref throws on a value that is not a string; readValues() and setString() let none in.
    return QString::fromStdString(it->get_ref<const std::string &>());
}

bool JsonFilePreferencesStore::setString(const QString &key, const QString &value) {
    const std::string name = utf8(key);
    const std::string text = utf8(value);
    const auto it = values_.find(name);
    if (it != values_.end() && it->get_ref<const std::string &>() == text) {
        return true;
    }
    auto next = values_;
    // An existing key keeps its place and a new one goes to the end, which is also the order
    // keys() returns.
    next[name] = text;
    return commit(std::move(next));
}

bool JsonFilePreferencesStore::remove(const QString &key) {
    const std::string name = utf8(key);
    if (!values_.contains(name)) {
        // An absent key counts as success and causes no write.
        return true;
    }
    auto next = values_;
    next.erase(name);
    return commit(std::move(next));
}

QStringList JsonFilePreferencesStore::keys() const {
    QStringList names;
    for (const auto &item : values_.items()) {
        names.append(QString::fromStdString(item.key()));
    }
    return names;
}

bool JsonFilePreferencesStore::commit(nlohmann::ordered_json values) {
    // Replace rather than throw on text that is not valid UTF-8.
    const std::string text =
        values.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "preferences: cannot write" << path_ << file.errorString();
        return false;
    }
    const auto size = static_cast<qint64>(text.size());
    // After a short write commit() is skipped, and QSaveFile discards its temporary on
    // destruction, leaving the old file intact.
    if (file.write(text.data(), size) != size || !file.commit()) {
        qWarning() << "preferences: cannot write" << path_ << file.errorString();
        return false;
    }
    // Until this point values_ holds the old state, so repeating a failed setString() tries the
    // write again instead of returning early.
    values_ = std::move(values);
    return true;
}
