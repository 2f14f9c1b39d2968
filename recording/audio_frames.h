#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

/// The two frame formats that a direct recording copies from a stream.
enum class AudioFrameFormat {
    /// MPEG audio, layers I to III (".mp3").
    Mpeg,
    /// AAC in ADTS frames (".aac").
    Adts,
};

/// Where the whole frames of an audio file end.
struct WholeAudioFrames {
    /// The offset just past the last whole frame, or past an ID3v1 tag that follows it; what
    /// lies beyond is a frame cut short, or bytes that are no frame.
    qint64 end = 0;
    /// How many whole frames lie before `end`.
    qint64 frames = 0;
};

/// Reads up to `length` bytes at `offset` into `into`; returns how many it read, fewer (or 0,
/// or negative on failure) at the end of the file.
using AudioByteReader = std::function<qint64(qint64 offset, char *into, qint64 length)>;

/// Walks the frame headers of an audio file of `size` bytes, read through `read`, from an ID3v2
/// tag at its start over any bytes that are no frame, and tells where its last whole frame
/// ends. A frame counts once a run of a few headers that agree on version, layer (or profile),
/// sample rate and channels confirms it, so audio bytes that look like a header now and then
/// are skipped. None when no such run lies anywhere in the file: it is no audio of `format`.
/// Reads every byte at most a few times and holds a bounded window of the file.
[[nodiscard]] std::optional<WholeAudioFrames>
findWholeAudioFrames(AudioFrameFormat format, qint64 size, const AudioByteReader &read);

/// Cuts the file open for writing at `fd` just past its last whole frame (findWholeAudioFrames),
/// so that no decoder meets a frame cut short at its end. Returns the file's size afterwards;
/// none when it holds no whole frame of `format` or cannot be read or cut, and it is then left
/// as it was.
[[nodiscard]] std::optional<qint64> cutAfterWholeAudioFrames(int fd, AudioFrameFormat format);
