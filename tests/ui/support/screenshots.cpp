/*
 * Draws widgets into PNG files for the UI tests. saveScreenshots() checks the controls first and
 * writes nothing when one is unnamed.
 */
#include "tests/ui/support/screenshots.h"

#include "tests/ui/support/unnamed_controls.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

QString screenshotFolder() {
    const QString root = qEnvironmentVariable("QUILLON_BINARY_DIR", QDir::tempPath());
    return QDir(root).filePath(QStringLiteral("screenshots"));
}

void writeScreenshots(QWidget &widget, const QString &folder, const QString &name,
                      const QList<qreal> &scales) {
    for (const qreal scale : scales) {
        // A 400x300 widget at scale 2 gets 800x600 pixels; the ratio is set before render() so
        // that the drawing fills them.
        QPixmap picture(widget.size() * scale);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::white);
        widget.render(&picture);
        const QString file = QDir(folder).filePath(
            name + (scale > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
        // save() creates no folders, so the folder must exist. A failure skips the remaining
        // scales.
        QVERIFY2(picture.save(file), qPrintable(file));
    }
}

void saveScreenshots(QWidget &widget, const QString &folder, const QString &name,
                     const QList<qreal> &scales) {
    const QStringList unnamed = unnamedControls(&widget);
    QVERIFY2(unnamed.isEmpty(),
             qPrintable(name + QStringLiteral(": ") + unnamed.join(QStringLiteral("; "))));
    writeScreenshots(widget, folder, name, scales);
}
