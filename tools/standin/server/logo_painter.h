#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <QImage>

/// Paints an invented logo for a station: colours and motif follow from its id, so the same
/// station always gets the same picture.
class LogoPainter {
public:
    static constexpr int kSize = 160;

    [[nodiscard]] static QImage paint(const CatalogueStation &station);
};
