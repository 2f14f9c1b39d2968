/*
 * Picks between two UTF-8 texts by the default locale's language.
 */
#include "host/host_text.h"

#include <QLocale>

QString hostText(const char *zh, const char *en) {
    return QLocale().language() == QLocale::Chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}
