#pragma once

#include <QList>
#include <QString>

class QWidget;

/// Where the pictures for review go: $QUILLON_BINARY_DIR/screenshots/, or under the temporary
/// folder when that is not set. Not created.
[[nodiscard]] QString screenshotFolder();

/// Renders `widget` on white once per scale and writes `<name>.png` (scale 1) or
/// `<name>@2x.png` (scale 2) to `folder`; a file that cannot be written fails the test.
void writeScreenshots(QWidget &widget, const QString &folder, const QString &name,
                      const QList<qreal> &scales = {1.0, 2.0});

/// writeScreenshots(), after checking that every control a screen reader meets in `widget`
/// says what it is.
void saveScreenshots(QWidget &widget, const QString &folder, const QString &name,
                     const QList<qreal> &scales = {1.0, 2.0});
