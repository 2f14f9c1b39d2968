/*
 * Builds the failures that carry a message in both languages, handing the English text to the
 * standard exception base for what().
 */
#include "platform/bilingual_text.h"

#include <QFile>

BilingualFailure::BilingualFailure(const QString &chinese, const QString &english)
    : std::runtime_error(english.toStdString()), BilingualText(chinese, english) {
}

// For the text "Cannot save", the reason "Permission denied" and the path /a/b, english() reads
// "Cannot save: Permission denied (/a/b)".
FileSystemFailure::FileSystemFailure(const QString &chinese, const QString &english,
                                     const QString &path, std::error_code code)
    : std::filesystem::filesystem_error(
          english.toStdString(), std::filesystem::path(QFile::encodeName(path).toStdString()),
          code),
      BilingualText(chinese + QStringLiteral("：") + QString::fromStdString(code.message()) +
                        QStringLiteral("（") + path + QStringLiteral("）"),
                    english + QStringLiteral(": ") + QString::fromStdString(code.message()) +
                        QStringLiteral(" (") + path + QLatin1Char(')')) {
}
