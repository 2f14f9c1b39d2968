/*
 * Reads the ID3v2 tag at the start of a byte range into a title, an artist and a timestamp.
 * parse() checks the header, undoes unsynchronisation of the whole tag before version 2.4, steps
 * over an extended header and then walks the frames. A frame it wants goes through frameContent(),
 * which strips extra header bytes, and then to frameText() or privateTimestamp(). The low-level
 * readers byteAt(), syncSafe() and bigEndian() check no bounds, so their callers must test lengths
 * first.
 */
#include "platform/id3_tag.h"

#include "platform/stream_title.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Three bytes "ID3", two of version, one of flags and four of size.
constexpr qsizetype kHeaderBytes = 10;
constexpr std::int64_t kTimestampMask = (std::int64_t{1} << 33) - 1;
// A text frame is read no further than a title can use, in any of its encodings.
constexpr qsizetype kMaxTextBytes = 4 * StreamTitle::kMaxBytes;

// Frame format flags of version 2.3 (second flag byte).
constexpr unsigned char kV3Compressed = 0x80;
constexpr unsigned char kV3Encrypted = 0x40;
constexpr unsigned char kV3Grouped = 0x20;
// ... and of version 2.4.
constexpr unsigned char kV4Grouped = 0x40;
constexpr unsigned char kV4Compressed = 0x08;
constexpr unsigned char kV4Encrypted = 0x04;
constexpr unsigned char kV4Unsynchronised = 0x02;
constexpr unsigned char kV4DataLength = 0x01;

constexpr unsigned char kTagUnsynchronised = 0x80;
constexpr unsigned char kTagExtendedHeader = 0x40;

// The cast matters where char is signed: 0xFF would otherwise read as -1 and spoil comparisons and
// shifts.
unsigned char byteAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Four bytes of seven bits each, so 00 00 02 01 reads as 2 * 128 + 1 = 257. A byte with its top
// bit set is no such number and gives none.
std::optional<std::int64_t> syncSafe(QByteArrayView bytes, qsizetype at) {
    std::int64_t value = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const unsigned char byte = byteAt(bytes, at + i);
        if (byte & 0x80) {
            return std::nullopt;
        }
        value = (value << 7) | byte;
    }
    return value;
}

std::int64_t bigEndian(QByteArrayView bytes, qsizetype at, qsizetype count) {
    std::int64_t value = 0;
    for (qsizetype i = 0; i < count; ++i) {
        value = (value << 8) | byteAt(bytes, at + i);
    }
    return value;
}

// Undoes unsynchronisation: every 0xFF 0x00 pair stands for 0xFF.
QByteArray resynchronised(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        // Only the one zero after 0xFF goes: FF 00 00 becomes FF 00. An 0xFF at the very end
        // stays.
        if (byteAt(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

bool isFrameId(QByteArrayView id) {
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Drops a UTF-8 sequence that the end of a cut-short frame split, so that the rest still reads
// as UTF-8.
QByteArrayView withoutSplitCharacter(QByteArrayView text) {
    // Walks back to the last lead byte, at most four bytes, the longest UTF-8 sequence. A text
    // ending in E2 82 meets E2 at back = 2; it announces three bytes, so both are dropped. With E2
    // 82 AC the length equals back and the text stays whole.
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, text.size()); ++back) {
        const unsigned char byte = byteAt(text, text.size() - back);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.first(text.size() - back) : text;
    }
    return text;
}

// A text frame's first value: encoding 0 (ISO-8859-1, though many stations write UTF-8 there),
// 1 (UTF-16 with a byte order mark), 2 (UTF-16BE) or 3 (UTF-8). Another encoding reads as none.
std::optional<QString> frameText(QByteArrayView data, bool cutShort) {
    // Without an encoding byte there is no text at all, which differs from an empty text after
    // that byte.
    if (data.isEmpty()) {
        return std::nullopt;
    }
    const unsigned char encoding = byteAt(data, 0);
    QByteArrayView text = data.sliced(1);
    if (encoding == 0 || encoding == 3) {
        const qsizetype end = text.indexOf('\0');
        // A terminator within the bytes proves the first value complete, even when the frame
        // behind it was cut.
        bool cut = cutShort && end < 0;
        if (end >= 0) {
            text = text.first(end);
        }
        if (text.size() > kMaxTextBytes) {
            text = text.first(kMaxTextBytes);
            cut = true;
        }
        return StreamTitle::sanitize(cut ? withoutSplitCharacter(text) : text);
    }
    if (encoding != 1 && encoding != 2) {
        return std::nullopt;
    }
    bool littleEndian = false;
    if (text.size() >= 2 && byteAt(text, 0) == 0xFF && byteAt(text, 1) == 0xFE) {
        // Only encoding 1 lets the mark choose the byte order; without a mark both encodings read
        // as big-endian.
        littleEndian = encoding == 1;
        text = text.sliced(2);
    } else if (text.size() >= 2 && byteAt(text, 0) == 0xFE && byteAt(text, 1) == 0xFF) {
        text = text.sliced(2);
    }
    // Whole units only: 5 bytes give 2 units and the odd byte is ignored, so unitAt() stays inside
    // the text.
    const qsizetype units = std::min(text.size(), kMaxTextBytes) / 2;
    const auto unitAt = [&](qsizetype i) {
        const unsigned first = byteAt(text, 2 * i);
        const unsigned second = byteAt(text, 2 * i + 1);
        return QChar(
            static_cast<char16_t>(littleEndian ? (second << 8) | first : (first << 8) | second));
    };
    QString decoded;
    decoded.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const QChar unit = unitAt(i);
        if (unit.isNull()) {
            break;
        }
        // Both halves of a pair are appended together, and ++i consumes the second so that the
        // loop does not meet it as a lone surrogate.
        if (unit.isHighSurrogate() && i + 1 < units && unitAt(i + 1).isLowSurrogate()) {
            decoded.append(unit);
            decoded.append(unitAt(++i));
        } else if (!unit.isSurrogate()) {
            // A lone surrogate, also one that a cut left behind, is dropped.
            decoded.append(unit);
        }
    }
    return StreamTitle::sanitize(decoded);
}

// The timestamp a PRIV frame carries when its owner is the transport-stream timestamp.
std::optional<std::int64_t> privateTimestamp(QByteArrayView data) {
    const QByteArrayView owner(Id3Tag::kTimestampOwner);
    // The length test has to come first, since the tests after it and the read below rely on
    // owner, zero byte and eight timestamp bytes being there.
    if (data.size() < owner.size() + 1 + 8 || data.first(owner.size()) != owner ||
        data[owner.size()] != '\0') {
        return std::nullopt;
    }
    // The field is eight bytes wide, but only its low 33 bits count.
    return bigEndian(data, owner.size() + 1, 8) & kTimestampMask;
}

// The frame's content without its extra header bytes; none for content that cannot be read
// (compressed or encrypted).
std::optional<QByteArray> frameContent(QByteArrayView data, int version, unsigned char format,
                                       bool tagUnsynchronised) {
    qsizetype skip = 0;
    bool unsynchronised = false;
    // Version 2.2 has no frame flags, so its data passes through unchanged.
    if (version == 3) {
        if (format & (kV3Compressed | kV3Encrypted)) {
            return std::nullopt;
        }
        skip = (format & kV3Grouped) ? 1 : 0;
    } else if (version == 4) {
        if (format & (kV4Compressed | kV4Encrypted)) {
            return std::nullopt;
        }
        // With both flags of 2.4 set, one group byte and four length bytes precede the content, so
        // skip is 5.
        skip = ((format & kV4Grouped) ? 1 : 0) + ((format & kV4DataLength) ? 4 : 0);
        // Reached for 2.4 only: parse() has already undone it for older tags, and a second pass
        // would remove zeros that belong to the content.
        unsynchronised = (format & kV4Unsynchronised) || tagUnsynchronised;
    }
    if (skip > data.size()) {
        return std::nullopt;
    }
    data = data.sliced(skip);
    return unsynchronised ? resynchronised(data) : data.toByteArray();
}

} // namespace

std::optional<Id3Tag> Id3Tag::parse(QByteArrayView bytes) {
    if (bytes.size() < kHeaderBytes || !bytes.startsWith("ID3")) {
        return std::nullopt;
    }
    const int version = byteAt(bytes, 3);
    const unsigned char flags = byteAt(bytes, 5);
    const auto size = syncSafe(bytes, 6);
    if (version < 2 || version > 4 || byteAt(bytes, 4) == 0xFF || !size) {
        return std::nullopt;
    }
    // The header is valid from here on, so a later problem returns the tag with what it holds
    // instead of none.
    Id3Tag tag;
    // Version 2.2 used this flag for a compression that was never defined.
    if (version == 2 && (flags & kTagExtendedHeader)) {
        return tag;
    }
    QByteArrayView body = bytes.sliced(kHeaderBytes);
    // The declared size may reach past the bytes at hand when only a segment's head was read; it
    // also keeps audio after the tag out of the frame walk.
    body = body.first(std::min<std::int64_t>(body.size(), *size));
    // Before 2.4 the whole tag is unsynchronised at once, and the frame sizes count the bytes
    // after undoing it.
    QByteArray whole;
    if (version < 4 && (flags & kTagUnsynchronised)) {
        whole = resynchronised(body);
        // The body now views `whole`, which therefore has to live until the walk ends.
        body = whole;
    }

    qsizetype at = 0;
    if (version >= 3 && (flags & kTagExtendedHeader)) {
        if (body.size() < 4) {
            return tag;
        }
        // 2.3 counts the bytes after the size field, 2.4 the whole extended header.
        const std::optional<std::int64_t> extended =
            version == 3 ? std::optional(bigEndian(body, 0, 4) + 4) : syncSafe(body, 0);
        // Less than 4 would place the first frame inside the size field, more than the body beyond
        // the bytes. A 2.3 size of 6 gives 10 here.
        if (!extended || *extended < 4 || *extended > body.size()) {
            return tag;
        }
        at = static_cast<qsizetype>(*extended);
    }

    // A 2.2 frame head is 3 bytes of id and 3 of size; later ones have 4 of id, 4 of size and 2 of
    // flags.
    const qsizetype idBytes = version == 2 ? 3 : 4;
    const qsizetype headBytes = version == 2 ? 6 : 10;
    // The artist is a plain string, so its emptiness cannot tell a frame already read from one not
    // yet met.
    bool haveArtist = false;
    // Each round advances by at least the frame head, so frames of size 0 cannot stall the walk.
    for (int frame = 0; frame < kMaxFrames && at + headBytes <= body.size(); ++frame) {
        const QByteArrayView id = body.sliced(at, idBytes);
        if (id[0] == '\0' || !isFrameId(id)) {
            // Padding, or bytes that are no frame: nothing readable follows.
            break;
        }
        std::optional<std::int64_t> frameSize;
        if (version == 2) {
            frameSize = bigEndian(body, at + 3, 3);
        } else if (version == 3) {
            frameSize = bigEndian(body, at + 4, 4);
        } else {
            frameSize = syncSafe(body, at + 4);
        }
        // Without a size the next frame cannot be found.
        if (!frameSize) {
            break;
        }
        const unsigned char format = version == 2 ? 0 : byteAt(body, at + 9);
        const qsizetype start = at + headBytes;
        // Summed in 64 bits, as a 2.3 frame may declare nearly 2^32 bytes. With a body of 100
        // bytes, a frame at 80 declaring 50 has start 90 and end 140: 10 bytes are read and
        // cutShort is set.
        const std::int64_t end = start + *frameSize;
        const bool cutShort = end > body.size();
        const QByteArrayView data = body.sliced(
            start, static_cast<qsizetype>(std::min<std::int64_t>(end, body.size())) - start);

        const bool isTitle = id == (version == 2 ? QByteArrayView("TT2") : "TIT2");
        const bool isArtist = id == (version == 2 ? QByteArrayView("TP1") : "TPE1");
        const bool isPrivate = version > 2 && id == QByteArrayView("PRIV");
        // The first readable frame of a kind wins. One that yields no title or timestamp leaves
        // the field unset, so a later frame can still fill it.
        if ((isTitle && !tag.title) || (isArtist && !haveArtist) || (isPrivate && !tag.timestamp)) {
            const auto content =
                frameContent(data, version, format, (flags & kTagUnsynchronised) != 0);
            if (content && isTitle) {
                tag.title = frameText(*content, cutShort);
            } else if (content && isArtist) {
                tag.artist = frameText(*content, cutShort).value_or(QString());
                haveArtist = true;
            } else if (content && isPrivate) {
                // A PRIV frame of another owner gives none, and the search goes on with the next
                // one.
                tag.timestamp = privateTimestamp(*content);
            }
        }
        if (cutShort) {
            break;
        }
        // No cut frame gets here, so end lies within the body and the cast loses nothing.
        at = static_cast<qsizetype>(end);
    }
    return tag;
}

std::optional<QString> Id3Tag::streamTitle() const {
    if (!title || title->isEmpty() || artist.isEmpty()) {
        return title;
    }
    // The parts were sanitized one by one; the joined line is sanitized again as a whole.
    return StreamTitle::sanitize(artist + QStringLiteral(" - ") + *title);
}
