#include "platform/qt_positioning_location.h"

#include "platform/latch.h"

#include <QGeoPositionInfoSource>

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<QGeoPositionInfoSource> createSource() {
    std::unique_ptr<QGeoPositionInfoSource> source(
        QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (source) {
        // Medium accuracy: satellite or network, whichever answers.
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    }
    return source;
}

QCoro::Task<bool> serviceEnabled() {
    const auto source = createSource();
    co_return source &&
        source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

// Qt 6.4 has no permission API: the source's own access error is the only refusal it reports.
QCoro::Task<LocationPermission> permission() {
    const auto source = createSource();
    if (!source) {
        co_return LocationPermission::UnableToDetermine;
    }
    co_return source->error() == QGeoPositionInfoSource::AccessError
        ? LocationPermission::DeniedForever
        : LocationPermission::WhileInUse;
}

QCoro::Task<GeoPosition> currentPosition(std::chrono::milliseconds timeLimit) {
    const auto source = createSource();
    if (!source) {
        throw std::runtime_error("No position source");
    }
    auto answered = std::make_shared<Latch>();
    auto info = std::make_shared<QGeoPositionInfo>();
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, answered.get(),
                     [answered, info](const QGeoPositionInfo &update) {
                         *info = update;
                         answered->open();
                     });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, answered.get(),
                     [answered] { answered->open(); });
    // The source reports UpdateTimeoutError itself after `timeLimit`.
    source->requestUpdate(static_cast<int>(timeLimit.count()));
    co_await answered->wait();
    if (!info->isValid()) {
        throw std::runtime_error("No position fix");
    }
    co_return GeoPosition{info->coordinate().latitude(), info->coordinate().longitude()};
}

// Qt 6.4 ships no geocoding (Qt Location returns in 6.5): no placemark, so the lookup keeps
// the coordinates with an empty country and city.
QCoro::Task<QList<Placemark>> reverseGeocode(GeoPosition) {
    co_return QList<Placemark>();
}

} // namespace

LocationSteps QtPositioningLocation::steps() {
    return {serviceEnabled, permission, permission, currentPosition, reverseGeocode};
}
