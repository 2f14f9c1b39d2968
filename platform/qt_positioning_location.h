#pragma once

#include "platform/location_steps.h"

/// The device's location steps on Qt Positioning (CoreLocation on macOS, geoclue on Linux).
class QtPositioningLocation {
public:
    [[nodiscard]] static LocationSteps steps();
};
