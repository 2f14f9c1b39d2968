/*
 * Strips in-band metadata from an audio stream that arrives in chunks, and builds such a filter
 * from response header values. Two counters hold the whole position in the stream: audioRemaining_
 * runs down to the next length byte, metadataRemaining_ through the block after it, and at most
 * one of them is above zero. Chunks therefore have to reach add() in stream order, each once, with
 * one filter per response body.
 */
#include "recording/icy_audio_filter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::int64_t kMetadataUnit = 16;

int digitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // Also -1 for a digit the base excludes: 'a' has the value 10, a digit in base 16 but none in
    // base 10.
    return value < base ? value : -1;
}

// Stops accumulating once past the limit, so a long run of digits cannot overflow.
std::optional<std::int64_t> parseBoundedInteger(QByteArrayView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    int base = 10;
    // A bare "0x" stays decimal and fails on its "x"; "-0x10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0) {
            return std::nullopt;
        }
        if (!tooLarge) {
            value = value * base + digit;
            tooLarge = value > IcyAudioFilter::kMaxMetaInt;
        }
    }
    if (tooLarge) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

IcyAudioFilter::IcyAudioFilter(std::int64_t metaInt) : metaInt_(metaInt), audioRemaining_(metaInt) {
    if (metaInt < 1 || metaInt > kMaxMetaInt) {
        throw std::invalid_argument("Invalid icy-metaint");
    }
}

QByteArray IcyAudioFilter::add(const QByteArray &chunk) {
    const auto size = static_cast<std::int64_t>(chunk.size());
    // With audioRemaining_ at 0 only an empty chunk passes here; the first byte of any other is a
    // length byte.
    if (metadataRemaining_ == 0 && audioRemaining_ >= size) {
        // The whole chunk is audio: share it instead of copying.
        audioRemaining_ -= size;
        return chunk;
    }
    QByteArray out(chunk.size(), Qt::Uninitialized);
    const char *in = chunk.constData();
    char *write = out.data();
    std::int64_t i = 0;
    while (i < size) {
        const std::int64_t left = size - i;
        if (metadataRemaining_ > 0) {
            const std::int64_t n = std::min(metadataRemaining_, left);
            metadataRemaining_ -= n;
            i += n;
            if (metadataRemaining_ == 0) {
                audioRemaining_ = metaInt_;
            }
        } else if (audioRemaining_ > 0) {
            const std::int64_t n = std::min(audioRemaining_, left);
            std::memcpy(write, in + i, static_cast<std::size_t>(n));
            write += n;
            audioRemaining_ -= n;
            i += n;
        } else {
            // Read as unsigned, because a signed char would make 0xF0 negative; it gives 240 * 16
            // = 3840 bytes to drop. A length of 0 means no block, so the audio count is refilled
            // at once.
            metadataRemaining_ = static_cast<unsigned char>(in[i]) * kMetadataUnit;
            i += 1;
            if (metadataRemaining_ == 0) {
                audioRemaining_ = metaInt_;
            }
        }
    }
    // Shrinks to the bytes copied: with metaInt_ 4, a chunk of 4 audio bytes, length byte 1, 16
    // metadata bytes and 4 audio bytes turns from 25 bytes into 8.
    out.truncate(write - out.constData());
    return out;
}

std::optional<IcyAudioFilter> icyAudioFilterForHeaderValues(const QList<QByteArray> &values) {
    if (values.size() != 1) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> metaInt = parseBoundedInteger(values.front().trimmed());
    if (!metaInt || *metaInt < 1 || *metaInt > IcyAudioFilter::kMaxMetaInt) {
        return std::nullopt;
    }
    return IcyAudioFilter(*metaInt);
}
