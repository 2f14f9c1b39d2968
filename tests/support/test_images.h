#pragma once

#include <QByteArray>
#include <QColor>

/// Pictures for tests, as the bytes a logo server would send.
namespace testimages {

/// A PNG file of `width` by `height` pixels, all of `fill`.
QByteArray png(int width, int height, const QColor &fill);

} // namespace testimages
