#pragma once

#include <QString>

#include <cstdint>
#include <deque>

/// Keeps the disk taken by mpv's on-disk back buffer near what the buffer holds.
///
/// mpv writes the buffered stream to one file that only grows: what it drops from the back of
/// the buffer stays in the file until the source closes, about 58 MB an hour of a 128 kbit/s
/// station. The file is written in arrival order, so all that was written while the newest
/// audio was older than what the buffer still holds is never read again; the trimmer punches
/// that stretch out of the file, which frees its disk space and leaves the rest in place.
class BackBufferFileTrimmer {
public:
    /// `folder` holds mpv's cache files, and no others.
    explicit BackBufferFileTrimmer(QString folder);

    /// A new source writes a new file; what was seen of the last one no longer counts.
    void restart();

    /// One look at mpv's cache: the time of the newest audio received, of the oldest still
    /// held, and the size of its file.
    void observe(double newest, double oldest, std::int64_t fileBytes);

    /// How much of the current file has been given back to the file system.
    [[nodiscard]] std::int64_t freedBytes() const { return freed_; }

private:
    /// The file's size at a moment, and the newest audio received by then.
    struct Mark {
        std::int64_t fileBytes = 0;
        double newest = 0;
    };

    /// Gives back the file's first `bytes`; false when the file cannot be found or its file
    /// system cannot free part of a file.
    bool punch(std::int64_t bytes, std::int64_t fileBytes);

    QString folder_;
    std::deque<Mark> marks_;
    std::int64_t freed_ = 0;
    bool unsupported_ = false;
};
