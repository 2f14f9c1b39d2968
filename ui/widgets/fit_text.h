#pragma once

#include <QFont>
#include <QString>

/// The font for `text` scaled down, never up, so that the text fits `width` pixels on one line;
/// no smaller than `minimumScale` of `base`.
[[nodiscard]] QFont fontToFit(const QFont &base, const QString &text, int width,
                              qreal minimumScale = 0.5);
