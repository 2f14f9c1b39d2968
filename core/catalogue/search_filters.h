#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

/// Search filters as name/value pairs in the order the caller gave them: the request's query
/// and the browse cache keep that order. A name occurs at most once.
class SearchFilters {
public:
    using Entry = std::pair<QString, QString>;

    SearchFilters() = default;
    SearchFilters(std::initializer_list<Entry> entries) {
        for (const Entry &entry : entries) {
            set(entry.first, entry.second);
        }
    }

    [[nodiscard]] bool isEmpty() const { return entries_.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return entries_.size(); }
    [[nodiscard]] bool contains(const QString &name) const { return indexOf(name) >= 0; }
    /// The value of `name`, or an empty text.
    [[nodiscard]] QString value(const QString &name) const {
        const qsizetype at = indexOf(name);
        return at >= 0 ? entries_.at(at).second : QString();
    }
    [[nodiscard]] QStringList keys() const {
        QStringList names;
        names.reserve(entries_.size());
        for (const Entry &entry : entries_) {
            names.append(entry.first);
        }
        return names;
    }
    /// Replaces the value of `name` where it stands, or appends it.
    void set(const QString &name, const QString &value) {
        const qsizetype at = indexOf(name);
        if (at >= 0) {
            entries_[at].second = value;
        } else {
            entries_.append({name, value});
        }
    }
    void remove(const QString &name) {
        const qsizetype at = indexOf(name);
        if (at >= 0) {
            entries_.removeAt(at);
        }
    }
    void clear() { entries_.clear(); }

    [[nodiscard]] const QList<Entry> &entries() const { return entries_; }
    [[nodiscard]] QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    [[nodiscard]] QList<Entry>::const_iterator end() const { return entries_.cend(); }

    friend bool operator==(const SearchFilters &, const SearchFilters &) = default;

private:
    [[nodiscard]] qsizetype indexOf(const QString &name) const {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_.at(i).first == name) {
                return i;
            }
        }
        return -1;
    }

    QList<Entry> entries_;
};
