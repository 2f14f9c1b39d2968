#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

/// Removes in-band ICY metadata blocks from a stream body: `metaInt` audio bytes, one length
/// byte L, L x 16 metadata bytes, and again. The state carries over from chunk to chunk, so a
/// block may be split anywhere by the network.
class IcyAudioFilter {
public:
    static constexpr std::int64_t kMaxMetaInt = 16'777'216;

    /// Throws std::invalid_argument "Invalid icy-metaint" unless 1 <= metaInt <= kMaxMetaInt.
    explicit IcyAudioFilter(std::int64_t metaInt);

    /// The chunk's audio bytes in order (possibly none); updates the state.
    [[nodiscard]] QByteArray add(const QByteArray &chunk);

    [[nodiscard]] std::int64_t metaInt() const { return metaInt_; }
    /// Audio bytes still to pass before the next length byte.
    [[nodiscard]] std::int64_t audioRemaining() const { return audioRemaining_; }
    /// Metadata bytes still to drop.
    [[nodiscard]] std::int64_t metadataRemaining() const { return metadataRemaining_; }

private:
    std::int64_t metaInt_;
    std::int64_t audioRemaining_;
    std::int64_t metadataRemaining_ = 0;
};

/// A filter for the values of the response header "icy-metaint": one when there is exactly one
/// value that, trimmed, is an integer from 1 to IcyAudioFilter::kMaxMetaInt (an optional sign,
/// decimal or "0x" hexadecimal); none otherwise. Never throws.
[[nodiscard]] std::optional<IcyAudioFilter>
icyAudioFilterForHeaderValues(const QList<QByteArray> &values);
