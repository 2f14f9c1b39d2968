#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

class QLocale;

/// A facet file or answer of the wrong shape.
class FacetFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One option of a search filter list (a country or a language), immutable.
class FacetOption {
public:
    FacetOption(QString value, QString english, QHash<QString, QString> names);

    /// Reads {"value": text, "english": text, "names": {code: text}}; anything else throws
    /// FacetFormatError.
    [[nodiscard]] static FacetOption fromJson(const nlohmann::ordered_json &object);
    /// A whole option file: one JSON array of option objects, in screen order. Throws
    /// FacetFormatError for text that is not such an array.
    [[nodiscard]] static QList<FacetOption> listFromJson(const QByteArray &text);

    /// The value put into the filter.
    [[nodiscard]] const QString &value() const { return value_; }
    [[nodiscard]] const QString &english() const { return english_; }
    /// Names by language code ("zh", "en", "de", …).
    [[nodiscard]] const QHash<QString, QString> &names() const { return names_; }

    /// The name in `locale`'s language ("no" read as "nb"), else the "en" name, else english().
    [[nodiscard]] QString localizedName(const QLocale &locale) const;

private:
    QString value_;
    QString english_;
    QHash<QString, QString> names_;
};
