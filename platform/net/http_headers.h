#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

/// HTTP header fields in their order: names compare case-insensitively, repeated fields are
/// kept as separate entries.
class HttpHeaders {
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    /// Adds a field, keeping any earlier field of the same name.
    void append(const QByteArray &name, const QByteArray &value);
    /// Replaces every field of that name by one field (appended when there was none).
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);

    [[nodiscard]] bool contains(const QByteArray &name) const;
    /// The first value of `name`, or nullopt when absent.
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray &name) const;
    /// Every value of `name`, in order.
    [[nodiscard]] QList<QByteArray> values(const QByteArray &name) const;

    [[nodiscard]] const QList<Field> &fields() const { return fields_; }
    [[nodiscard]] bool isEmpty() const { return fields_.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return fields_.size(); }

private:
    QList<Field> fields_;
};
