/*
 * Stores header fields as a flat list of name and value pairs and searches it linearly, comparing
 * names without regard to case. Order and spelling stay as given, and lookups return copies.
 */
#include "platform/net/http_headers.h"

#include <algorithm>

namespace {

bool sameName(const QByteArray &a, const QByteArray &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {
}

void HttpHeaders::append(const QByteArray &name, const QByteArray &value) {
    fields_.append({name, value});
}

// Overwrites the first match where it stands, with its spelling, and erases later ones: A:1, B:2,
// a:3 after set("a", "9") is A:9, B:2.
void HttpHeaders::set(const QByteArray &name, const QByteArray &value) {
    for (auto it = fields_.begin(); it != fields_.end(); ++it) {
        if (sameName(it->first, name)) {
            it->second = value;
            fields_.erase(std::remove_if(std::next(it), fields_.end(),
                                         [&](const Field &f) { return sameName(f.first, name); }),
                          fields_.end());
            return;
        }
    }
    append(name, value);
}

void HttpHeaders::remove(const QByteArray &name) {
    fields_.removeIf([&](const Field &f) { return sameName(f.first, name); });
}

bool HttpHeaders::contains(const QByteArray &name) const {
    return value(name).has_value();
}

// A field present with an empty value yields an empty array, not nullopt, so contains() is true
// for it.
std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const {
    for (const auto &[fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name)) {
            return fieldValue;
        }
    }
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::values(const QByteArray &name) const {
    QList<QByteArray> out;
    for (const auto &[fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name)) {
            out.append(fieldValue);
        }
    }
    return out;
}
