#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace l10n {

/// A catalogue key with numbered placeholders ("{0}", "{1}", ...) and its translations. The
/// key's placeholders are numbered in the order in which they stand; a translation may use them
/// in any order and more than once.
class TemplateTranslation {
public:
    TemplateTranslation(const QString &key, QStringList translations);

    /// The key as a pattern that matches a whole text: the literal parts match themselves, each
    /// placeholder becomes the lazy group ([\s\S]*?), so group N + 1 holds placeholder N.
    [[nodiscard]] static QRegularExpression patternFor(const QString &key);

    [[nodiscard]] const QRegularExpression &pattern() const { return pattern_; }
    [[nodiscard]] const QStringList &translations() const { return translations_; }

    /// The translation at `languageIndex` with the values captured from `english` in place of
    /// its placeholders, or nothing when `english` does not match the key.
    [[nodiscard]] std::optional<QString> translate(const QString &english,
                                                   qsizetype languageIndex) const;

private:
    // A translation split once into literal text, each followed by a placeholder (or none).
    struct Piece {
        QString literal;
        int placeholder;
    };

    static std::vector<Piece> splitTranslation(const QString &translation);

    QRegularExpression pattern_;
    QStringList translations_;
    std::vector<std::vector<Piece>> pieces_;
    QString prefix_;
    QString suffix_;
};

} // namespace l10n
