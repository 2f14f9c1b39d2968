/*
 * Builds a location's display text: "Bonn" and "DE" give "Bonn · DE", "DE" alone has no separator.
 */
#include "core/location/local_location.h"

#include <QStringList>

QString LocalLocation::label() const {
    QStringList parts;
    for (const QString &part : {city, countryCode}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}
