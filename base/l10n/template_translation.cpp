#include "base/l10n/template_translation.h"

#include <QRegularExpressionMatch>

namespace l10n {
namespace {

constexpr int kNoPlaceholder = -1;
// A placeholder number too large to be any group; it is replaced by the empty text.
constexpr int kUnmatchedPlaceholder = -2;

const QRegularExpression &placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\{[0-9]+\\}"));
    return pattern;
}

} // namespace

TemplateTranslation::TemplateTranslation(const QString &key, QStringList translations)
    : pattern_(patternFor(key)), translations_(std::move(translations)) {
    pieces_.reserve(translations_.size());
    for (const QString &translation : std::as_const(translations_)) {
        pieces_.push_back(splitTranslation(translation));
    }

    // The literal text around the placeholders must stand at both ends of any match; checking
    // it first spares the regular expression for almost every text that is not this template.
    qsizetype first = -1;
    qsizetype afterLast = 0;
    auto it = placeholderPattern().globalMatch(key);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (first < 0) {
            first = match.capturedStart();
        }
        afterLast = match.capturedEnd();
    }
    if (first >= 0) {
        prefix_ = key.left(first);
        suffix_ = key.mid(afterLast);
    } else {
        prefix_ = key;
    }
}

QRegularExpression TemplateTranslation::patternFor(const QString &key) {
    QString body;
    qsizetype literalStart = 0;
    auto it = placeholderPattern().globalMatch(key);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString literal = key.mid(literalStart, match.capturedStart() - literalStart);
        if (!literal.isEmpty()) {
            body += QRegularExpression::escape(literal);
        }
        body += QStringLiteral("([\\s\\S]*?)");
        literalStart = match.capturedEnd();
    }
    body += QRegularExpression::escape(key.mid(literalStart));

    // \A...\z rather than ^...$: PCRE's $ also matches before a final line break, and the
    // pattern must cover the whole text.
    QRegularExpression pattern(QRegularExpression::anchoredPattern(body));
    pattern.optimize();
    return pattern;
}

std::optional<QString> TemplateTranslation::translate(const QString &english,
                                                      qsizetype languageIndex) const {
    if (english.size() < prefix_.size() + suffix_.size() || !english.startsWith(prefix_) ||
        !english.endsWith(suffix_)) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = pattern_.match(english);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString result;
    for (const Piece &piece : pieces_.at(languageIndex)) {
        result += piece.literal;
        if (piece.placeholder >= 0) {
            // A group the key does not have captured nothing; capturedView gives the empty text.
            result += match.capturedView(piece.placeholder + 1);
        }
    }
    return result;
}

std::vector<TemplateTranslation::Piece>
TemplateTranslation::splitTranslation(const QString &translation) {
    std::vector<Piece> pieces;
    qsizetype literalStart = 0;
    auto it = placeholderPattern().globalMatch(translation);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const int number =
            translation.sliced(match.capturedStart() + 1, match.capturedLength() - 2).toInt(&ok);
        pieces.push_back({translation.mid(literalStart, match.capturedStart() - literalStart),
                          ok && number < 0x10000 ? number : kUnmatchedPlaceholder});
        literalStart = match.capturedEnd();
    }
    pieces.push_back({translation.mid(literalStart), kNoPlaceholder});
    return pieces;
}

} // namespace l10n
