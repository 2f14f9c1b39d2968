/*
 * Turns the raw text of an HLS playlist into checked values, throwing an HlsError of kind Format
 * for what it refuses. A body first becomes trimmed lines, and those lines then show whether the
 * playlist is a master that points elsewhere. The other functions work on single values taken from
 * such lines. No state is kept between calls, so whatever carries over from one line to the next,
 * such as the default range offset, has to come from the caller.
 */
#include "platform/hls/hls_playlist.h"

#include "platform/hls/hls_error.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();
// Far above any real segment or target duration, far below what a 64-bit count holds.
constexpr double kMaxDurationSeconds = 1e9;

[[noreturn]] void formatError(const QString &message) {
    throw HlsError(HlsError::Kind::Format, message);
}

// Takes ASCII digits only: QChar::isDigit() also accepts digits of other scripts, whose code minus
// '0' is not their value.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

HlsAttributes hlsAttributes(const QString &text) {
    // The quoted form is tried first, so a comma inside quotation marks stays in the value:
    // NAME="a,b",TYPE=AUDIO gives two attributes. Text that does not fit the pattern is skipped.
    static const QRegularExpression pattern(QStringLiteral(R"(([A-Z0-9-]+)=("[^"]*"|[^,]*))"));
    HlsAttributes attributes;
    int count = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Counts matches rather than map entries, so a repeated name uses up the limit too.
        if (++count > kHlsMaxAttributes) {
            formatError(QStringLiteral("Invalid HLS attribute list"));
        }
        QString value = match.captured(2);
        value.remove(QLatin1Char('"'));
        attributes.insert(match.captured(1), value);
    }
    return attributes;
}

std::int64_t hlsInteger(const QString &text) {
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))) {
        negative = trimmed[i] == QLatin1Char('-');
        ++i;
    }
    if (i == trimmed.size()) {
        formatError(QStringLiteral("Invalid HLS number"));
    }
    std::int64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        if (!isDigit(trimmed[i])) {
            formatError(QStringLiteral("Invalid HLS number"));
        }
        const int digit = trimmed[i].unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined. After
        // 922337203685477580 a digit 7 still fits and an 8 throws. The magnitude thus stays within
        // kMaxInt and the negation below cannot overflow.
        if (value > (kMaxInt - digit) / 10) {
            formatError(QStringLiteral("Invalid HLS number"));
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t hlsDurationCeiling(const QString &text) {
    static const QRegularExpression decimal(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double seconds = trimmed.toDouble(&ok);
    if (!decimal.match(trimmed).hasMatch() || !ok || !std::isfinite(seconds) ||
        std::fabs(seconds) > kMaxDurationSeconds) {
        formatError(QStringLiteral("Invalid HLS duration"));
    }
    return static_cast<std::int64_t>(std::ceil(seconds));
}

HlsByteRange hlsRange(const QString &spec, std::int64_t defaultOffset) {
    const QStringList parts = spec.split(QLatin1Char('@'));
    if (parts.size() > 2) {
        formatError(QStringLiteral("Invalid HLS byte range"));
    }
    const std::int64_t length = hlsInteger(parts[0]);
    const std::int64_t offset = parts.size() == 2 ? hlsInteger(parts[1]) : defaultOffset;
    // The offset is known not to be negative before it is subtracted, so neither this test nor the
    // sum below can overflow.
    if (length <= 0 || offset < 0 || length > kMaxInt - offset) {
        formatError(QStringLiteral("Invalid HLS byte range"));
    }
    // Both ends of a Range header are inclusive: "500@1000" gives bytes=1000-1499.
    const std::int64_t last = offset + length - 1;
    return {QStringLiteral("bytes=%1-%2").arg(offset).arg(last), last};
}

QUrl hlsResolve(const QUrl &base, const QString &reference) {
    const QUrl relative(reference);
    QUrl resolved = relative.isValid() ? base.resolved(relative) : QUrl();
    const QString scheme = resolved.scheme();
    // Checked after resolving, since an absolute reference brings its own scheme and host in place
    // of the base's. An invalid or empty reference ends here as well.
    if (!resolved.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        resolved.host().isEmpty() || !resolved.userInfo().isEmpty()) {
        formatError(QStringLiteral("Unsupported HLS URI"));
    }
    return resolved;
}

QStringList hlsPlaylistLines(const QByteArray &body) {
    // Stateless makes a character cut off at the end of the body an error instead of something
    // kept for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        formatError(QStringLiteral("Invalid UTF-8 in HLS playlist"));
    }
    // One line feed makes two lines, hence >=. Counting first avoids building an oversized list.
    if (text.count(QLatin1Char('\n')) >= kHlsMaxPlaylistLines) {
        formatError(QStringLiteral("HLS playlist too large"));
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = line.trimmed();
    }
    return lines;
}

std::optional<QString> hlsVariantChoice(const QStringList &lines) {
    const auto first = std::find_if(lines.begin(), lines.end(),
                                    [](const QString &line) { return !line.isEmpty(); });
    if (first == lines.end() || *first != QLatin1String("#EXTM3U")) {
        formatError(QStringLiteral("Invalid HLS playlist"));
    }
    std::optional<QString> chosen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA:"))) {
            // Cuts at the first colon only, so colons inside a URI survive.
            const HlsAttributes attributes = hlsAttributes(line.section(QLatin1Char(':'), 1));
            if (attributes.value(QStringLiteral("TYPE")) == QLatin1String("AUDIO") &&
                attributes.contains(QStringLiteral("URI"))) {
                // Returns at once, even when a variant was chosen on an earlier line; among
                // variants the first one stays.
                return attributes.value(QStringLiteral("URI"));
            }
        } else if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:")) && !chosen &&
                   i + 1 < lines.size()) {
            // Skips blank lines and other tags up to the URI. This scan runs at most once per
            // call, as it either sets the choice or throws.
            for (qsizetype j = i + 1;; ++j) {
                if (j == lines.size()) {
                    formatError(QStringLiteral("HLS variant without URI"));
                }
                if (!lines[j].isEmpty() && !lines[j].startsWith(QLatin1Char('#'))) {
                    chosen = lines[j];
                    break;
                }
            }
        }
    }
    return chosen;
}

QString hlsCheckedIv(const QString &iv) {
    static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]{1,32}$"));
    if (!hex.match(iv).hasMatch()) {
        formatError(QStringLiteral("Invalid HLS IV"));
    }
    return iv;
}

QString hlsSequenceIv(std::int64_t sequence) {
    // The unsigned cast keeps a minus sign out of the padding. Sequence 10 gives 31 zeros and "a"
    // after the prefix.
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(static_cast<qulonglong>(sequence), 32, 16, QLatin1Char('0'));
}
