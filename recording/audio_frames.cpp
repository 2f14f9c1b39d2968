#include "recording/audio_frames.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Headers in a row that make a frame count, so that audio bytes that happen to look like one
// header are not taken for a frame.
constexpr int kConfirmingFrames = 3;
constexpr qint64 kWindowBytes = qint64{128} * 1024;
// A search that confirms a header reads a few frames ahead and then goes on just after it: a
// refilled window keeps this much before the byte asked for.
constexpr qint64 kWindowBehind = qint64{32} * 1024;
constexpr int kMaxHeaderBytes = 10;
constexpr qint64 kId3v1Bytes = 128;

struct Header {
    qint64 length = 0;
    // The fields that stay the same from frame to frame of one stream.
    std::uint32_t stream = 0;
};

// A bounded window onto the file, refilled as the walk moves on.
class Window {
public:
    Window(qint64 size, const AudioByteReader &read) : size_(size), read_(read) {}

    // `count` bytes at `offset`; null past the end of the file or when reading fails.
    const std::uint8_t *at(qint64 offset, qint64 count) {
        if (offset < 0 || count > kWindowBytes || offset > size_ - count) {
            return nullptr;
        }
        if (offset < start_ || offset + count > start_ + bytes_.size()) {
            start_ = std::max<qint64>(0, offset - kWindowBehind);
            const qint64 length = std::min(kWindowBytes, size_ - start_);
            bytes_.resize(length);
            const qint64 got = read_(start_, bytes_.data(), length);
            bytes_.resize(got > 0 ? std::min(got, length) : 0);
            if (offset + count > start_ + bytes_.size()) {
                return nullptr;
            }
        }
        return reinterpret_cast<const std::uint8_t *>(bytes_.constData()) + (offset - start_);
    }

private:
    qint64 size_;
    const AudioByteReader &read_;
    QByteArray bytes_;
    qint64 start_ = 0;
};

std::optional<Header> mpegHeader(const std::uint8_t *b) {
    // Kilobits per second by version family (MPEG-1, then MPEG-2 and 2.5), layer and index.
    static constexpr std::array<std::array<std::array<int, 16>, 3>, 2> kBitrates{{
        {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
          {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}},
        {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}},
    }};
    static constexpr std::array<int, 3> kMpeg1Rates{44100, 48000, 32000};
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (b[1] >> 3) & 3;   // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layerBits = (b[1] >> 1) & 3; // 0: reserved, 1: III, 2: II, 3: I
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    const int padding = (b[2] >> 1) & 1;
    const int emphasis = b[3] & 3;
    if (version == 1 || layerBits == 0 || rateIndex == 3 || emphasis == 2) {
        return std::nullopt;
    }
    const int layer = 4 - layerBits;
    const int family = version == 3 ? 0 : 1;
    const int kbps = kBitrates.at(family).at(layer - 1).at(bitrateIndex);
    if (kbps == 0) {
        // Free format or a forbidden index: no length to walk by.
        return std::nullopt;
    }
    const int rate = kMpeg1Rates.at(rateIndex) >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const qint64 bits = qint64{kbps} * 1000;
    qint64 length = 0;
    if (layer == 1) {
        length = (12 * bits / rate + padding) * 4;
    } else if (layer == 3 && version != 3) {
        length = 72 * bits / rate + padding;
    } else {
        length = 144 * bits / rate + padding;
    }
    return Header{length, (std::uint32_t{b[1]} & 0x1E) << 8 | (std::uint32_t{b[2]} & 0x0C)};
}

std::optional<Header> adtsHeader(const std::uint8_t *b) {
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) {
        return std::nullopt;
    }
    const int rateIndex = (b[2] >> 2) & 0xF;
    if (rateIndex > 12) {
        return std::nullopt;
    }
    const qint64 headerBytes = (b[1] & 1) != 0 ? 7 : 9;
    const qint64 length = (qint64{b[3]} & 3) << 11 | qint64{b[4]} << 3 | b[5] >> 5;
    if (length <= headerBytes) {
        return std::nullopt;
    }
    // Version, profile, sample rate and channel configuration.
    const std::uint32_t stream = (std::uint32_t{b[1]} & 0x08) << 16 |
                                 (std::uint32_t{b[2]} & 0xFD) << 8 | (std::uint32_t{b[3]} & 0xC0);
    return Header{length, stream};
}

class Walker {
public:
    Walker(AudioFrameFormat format, qint64 size, const AudioByteReader &read)
        : format_(format), size_(size), window_(size, read) {}

    std::optional<Header> header(qint64 offset) {
        const int bytes = format_ == AudioFrameFormat::Mpeg ? 4 : 7;
        const std::uint8_t *b = window_.at(offset, bytes);
        if (!b) {
            return std::nullopt;
        }
        return format_ == AudioFrameFormat::Mpeg ? mpegHeader(b) : adtsHeader(b);
    }

    // Whether whole frames that agree follow each other from `offset` on.
    bool confirmed(qint64 offset, const Header &first) {
        qint64 next = offset + first.length;
        for (int n = 1; n < kConfirmingFrames; ++n) {
            const std::optional<Header> more = header(next);
            if (!more || more->stream != first.stream) {
                return false;
            }
            next += more->length;
        }
        return next <= size_;
    }

    // The first confirmed frame at or after `offset`.
    std::optional<qint64> sync(qint64 offset) {
        for (qint64 at = offset; at < size_; ++at) {
            const std::uint8_t *b = window_.at(at, 1);
            if (!b) {
                return std::nullopt;
            }
            if (*b != 0xFF) {
                continue;
            }
            const std::optional<Header> first = header(at);
            if (first && confirmed(at, *first)) {
                return at;
            }
        }
        return std::nullopt;
    }

    // Past an ID3v2 tag at the start of the file, or 0.
    qint64 afterId3v2() {
        const std::uint8_t *b = window_.at(0, kMaxHeaderBytes);
        if (!b || b[0] != 'I' || b[1] != 'D' || b[2] != '3' ||
            ((b[6] | b[7] | b[8] | b[9]) & 0x80)) {
            return 0;
        }
        const qint64 body = qint64{b[6]} << 21 | qint64{b[7]} << 14 | qint64{b[8]} << 7 | b[9];
        const qint64 footer = (b[5] & 0x10) != 0 ? kMaxHeaderBytes : 0;
        return kMaxHeaderBytes + body + footer;
    }

    bool id3v1At(qint64 offset) {
        const std::uint8_t *b = window_.at(offset, 3);
        return size_ - offset == kId3v1Bytes && b && b[0] == 'T' && b[1] == 'A' && b[2] == 'G';
    }

    std::optional<WholeAudioFrames> walk() {
        std::optional<qint64> at = sync(afterId3v2());
        if (!at) {
            return std::nullopt;
        }
        WholeAudioFrames found{*at, 0};
        std::uint32_t stream = header(*at)->stream;
        while (at) {
            const std::optional<Header> frame = header(*at);
            if (frame && frame->stream == stream) {
                if (frame->length > size_ - *at) {
                    break;
                }
                *at += frame->length;
                found.end = *at;
                ++found.frames;
                continue;
            }
            // Bytes that are no frame of this stream: a glitch in the stream, or the end.
            at = sync(*at + 1);
            if (at) {
                stream = header(*at)->stream;
            }
        }
        if (id3v1At(found.end)) {
            found.end = size_;
        }
        return found;
    }

private:
    AudioFrameFormat format_;
    qint64 size_;
    Window window_;
};

} // namespace

std::optional<WholeAudioFrames> findWholeAudioFrames(AudioFrameFormat format, qint64 size,
                                                     const AudioByteReader &read) {
    if (size <= 0) {
        return std::nullopt;
    }
    return Walker(format, size, read).walk();
}

std::optional<qint64> cutAfterWholeAudioFrames(int fd, AudioFrameFormat format) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const AudioByteReader read = [fd](qint64 offset, char *into, qint64 length) -> qint64 {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd, into + done, static_cast<size_t>(length - done),
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += got;
        }
        return done;
    };
    const std::optional<WholeAudioFrames> frames = findWholeAudioFrames(format, info.st_size, read);
    if (!frames || frames->frames == 0) {
        return std::nullopt;
    }
    if (frames->end < info.st_size && ::ftruncate(fd, static_cast<off_t>(frames->end)) != 0) {
        return std::nullopt;
    }
    return frames->end;
}
