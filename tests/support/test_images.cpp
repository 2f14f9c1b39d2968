/*
 * Paints a solid image and has Qt encode it into memory. A width or height of 0 gives an empty
 * result, as a null image cannot be saved.
 */
#include "tests/support/test_images.h"

#include <QBuffer>
#include <QImage>

namespace testimages {

QByteArray png(int width, int height, const QColor &fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace testimages
