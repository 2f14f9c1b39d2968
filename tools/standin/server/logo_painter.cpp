/*
 * Hashes the station id and reads the digest bytes as fixed dice for colours, motif and sizes. A
 * diagonal gradient is painted first, then one of four motifs over it, mostly in a pale ink of the
 * opposite hue.
 */
#include "tools/standin/server/logo_painter.h"

#include <QCryptographicHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QImage LogoPainter::paint(const CatalogueStation &station) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString("paint:" + station.id), QCryptographicHash::Sha256);
    // The cast keeps values within 0 to 255; a signed char could make the remainders below
    // negative.
    const auto byte = [&](int i) { return static_cast<unsigned char>(digest.at(i)); };

    QImage image(kSize, kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Scales a byte to 0 to 358 degrees, for example 128 to 180, so the hue stays below 360.
    const int hue = byte(0) * 360 / 256;
    const QColor base = QColor::fromHsv(hue, 150 + byte(1) % 90, 120 + byte(2) % 100);
    const QColor second = QColor::fromHsv((hue + 40 + byte(3) % 80) % 360, 180, 230);
    QLinearGradient gradient(0, 0, kSize, kSize);
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, second);
    painter.fillRect(image.rect(), gradient);

    const QColor ink = QColor::fromHsv((hue + 180) % 360, 40, 250);
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    switch (byte(4) % 4) {
    case 0: // radio waves
        painter.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
        for (int ring = 1; ring <= 3; ++ring) {
            const double r = 18.0 * ring + 6;
            // Qt counts angles in sixteenths of a degree: the arcs run from 30 to 150 degrees,
            // above the centre, with radii 24, 42 and 60.
            painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 30 * 16,
                            120 * 16);
        }
        painter.setBrush(ink);
        painter.drawEllipse(centre, 9, 9);
        break;
    case 1: // equaliser bars
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (int bar = 0; bar < 6; ++bar) {
            const double height = 24 + byte(5 + bar) % 90;
            painter.drawRoundedRect(QRectF(22 + bar * 20, kSize - 20 - height, 13, height), 4, 4);
        }
        break;
    case 2: // record
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(centre, 56, 56);
        painter.setBrush(base);
        painter.drawEllipse(centre, 18, 18);
        painter.setBrush(second);
        painter.drawEllipse(centre, 5, 5);
        break;
    default: { // sound wave
        QPainterPath path(QPointF(10, centre.y()));
        const int peaks = 3 + byte(6) % 4;
        const double step = (kSize - 20.0) / (2 * peaks);
        for (int i = 0; i < 2 * peaks; ++i) {
            // Even steps bend up and odd ones down. Six peaks at most use digest bytes 7 to 18,
            // within the 32 available.
            const double amplitude = (i % 2 == 0 ? -1 : 1) * (20 + byte(7 + i) % 40);
            path.quadTo(10 + step * (i + 0.5), centre.y() + amplitude, 10 + step * (i + 1),
                        centre.y());
        }
        painter.setPen(QPen(ink, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        break;
    }
    }
    painter.end();
    return image;
}
