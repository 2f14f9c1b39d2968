#include "platform/stream_title.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral(" - ");

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
QByteArrayView cutAtCharacter(QByteArrayView bytes, qsizetype limit) {
    if (bytes.size() <= limit) {
        return bytes;
    }
    qsizetype end = limit;
    // Step back over continuation bytes to the start of the sequence that the cut splits.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
        --end;
    }
    return bytes.first(end);
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// C0, DEL and C1 controls; also a lone surrogate half, a non-character or a stray byte order
// mark, which no font draws.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
           c == 0xFFFF || c == 0xFEFF;
}

} // namespace

QString StreamTitle::sanitize(QByteArrayView raw) {
    QByteArrayView bytes = raw.first(std::min(raw.size(), kMaxBytes));
    if (isValidUtf8(bytes)) {
        return sanitize(QString::fromUtf8(bytes));
    }
    // A valid title longer than the limit is cut at a character, not read as Latin-1.
    const QByteArrayView cut = cutAtCharacter(raw, kMaxBytes);
    if (cut.size() < bytes.size() && isValidUtf8(cut)) {
        return sanitize(QString::fromUtf8(cut));
    }
    return sanitize(QString::fromLatin1(bytes));
}

QString StreamTitle::sanitize(const QString &text) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxBytes));
    bool space = false;
    for (const char32_t c : text.toUcs4()) {
        // Line breaks and tabs included: a title is one line.
        if (QChar::isSpace(c)) {
            space = !out.isEmpty();
            continue;
        }
        if (isControl(c)) {
            continue;
        }
        if (space) {
            out.append(QLatin1Char(' '));
            space = false;
        }
        out.append(QChar::fromUcs4(c));
    }
    // Whatever the decoding, the text itself keeps to the bound as well.
    if (out.toUtf8().size() > kMaxBytes) {
        const QByteArray utf8 = out.toUtf8();
        out = QString::fromUtf8(cutAtCharacter(utf8, kMaxBytes)).trimmed();
    }
    return out;
}

std::optional<StreamTitle::Parts> StreamTitle::split(const QString &title) {
    const qsizetype at = title.indexOf(kSeparator);
    if (at < 0 || title.indexOf(kSeparator, at + 1) >= 0) {
        return std::nullopt;
    }
    Parts parts{title.left(at).trimmed(), title.mid(at + kSeparator.size()).trimmed()};
    if (parts.artist.isEmpty() || parts.song.isEmpty()) {
        return std::nullopt;
    }
    return parts;
}
