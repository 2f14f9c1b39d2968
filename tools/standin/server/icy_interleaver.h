#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Puts ICY metadata blocks into an audio byte stream: after every `metaInt` audio bytes one
/// length byte L and L x 16 bytes of "StreamTitle='...';" padded with zero bytes. A block
/// carries the title only when it changed since the last block; otherwise L is 0.
class IcyInterleaver {
public:
    explicit IcyInterleaver(std::size_t metaInt);

    /// Appends `audio` to `out`, with blocks where they fall due.
    void append(std::string_view audio, const std::string &title, std::string &out);

    /// One metadata block for `title` (length byte included).
    [[nodiscard]] static std::string block(const std::string &title);

private:
    std::size_t metaInt_;
    std::size_t untilBlock_;
    std::string lastTitle_;
    bool titleSent_ = false;
};
