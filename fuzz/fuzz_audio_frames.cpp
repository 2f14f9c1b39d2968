// Arbitrary bytes as a recorded MP3 or ADTS AAC file (the first byte picks which): the whole
// frames found end inside the file, and a file cut there is found whole to that same end.
#include "recording/audio_frames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::optional<WholeAudioFrames> walk(AudioFrameFormat format, const std::uint8_t *data,
                                     qint64 size) {
    return findWholeAudioFrames(format, size, [&](qint64 offset, char *into, qint64 length) {
        if (offset < 0 || offset > size) {
            std::abort();
        }
        const qint64 count = std::min(length, size - offset);
        std::memcpy(into, data + offset, static_cast<std::size_t>(count));
        return count;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const AudioFrameFormat format =
        (data[0] & 1) != 0 ? AudioFrameFormat::Adts : AudioFrameFormat::Mpeg;
    const std::uint8_t *audio = data + 1;
    const auto length = static_cast<qint64>(size - 1);
    const std::optional<WholeAudioFrames> found = walk(format, audio, length);
    if (!found) {
        return 0;
    }
    if (found->end < 0 || found->end > length || found->frames < 1) {
        std::abort();
    }
    const std::optional<WholeAudioFrames> again = walk(format, audio, found->end);
    if (!again || again->end != found->end || again->frames != found->frames) {
        std::abort();
    }
    return 0;
}
