#pragma once

#include <QString>

/// The checks that the sign-in dialog and the account page make on the device before anything
/// is sent; the service checks again.
namespace accountform {

/// The most UTF-16 code units an e-mail address may have.
inline constexpr qsizetype kMaxEmailLength = 100;

/// `email` (already trimmed) has the form name@host.domain in ASCII and at most 100 UTF-16 code
/// units.
[[nodiscard]] bool validEmail(const QString &email);

/// Unicode code points of `text`: a character outside the basic plane counts once.
[[nodiscard]] qsizetype codePoints(const QString &text);

/// A password (untrimmed) of 8 to 256 code points.
[[nodiscard]] bool validPasswordLength(const QString &password);

} // namespace accountform
