#include "ui/account/account_form_rules.h"

#include <QRegularExpression>

namespace accountform {
namespace {

constexpr qsizetype kMinPassword = 8;
constexpr qsizetype kMaxPassword = 256;

} // namespace

bool validEmail(const QString &email) {
    // ASCII classes only: the pattern matches no letter outside them, whatever the options.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([a-zA-Z0-9_.+\-]+@[a-zA-Z0-9\-]+(?:\.[a-zA-Z0-9\-]+)+)")));
    return email.size() <= kMaxEmailLength && pattern.match(email).hasMatch();
}

qsizetype codePoints(const QString &text) {
    return text.toUcs4().size();
}

bool validPasswordLength(const QString &password) {
    const qsizetype length = codePoints(password);
    return length >= kMinPassword && length <= kMaxPassword;
}

} // namespace accountform
