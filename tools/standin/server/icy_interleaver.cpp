/*
 * Copies audio through and inserts a metadata block each time the countdown of audio bytes reaches
 * zero. The countdown and the last title sent outlive a call, so the audio may arrive in chunks of
 * any size.
 */
#include "tools/standin/server/icy_interleaver.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxBlock = std::size_t{255} * 16;

} // namespace

IcyInterleaver::IcyInterleaver(std::size_t metaInt) : metaInt_(metaInt), untilBlock_(metaInt) {
}

void IcyInterleaver::append(std::string_view audio, const std::string &title, std::string &out) {
    while (!audio.empty()) {
        const std::size_t take = std::min(untilBlock_, audio.size());
        out.append(audio.substr(0, take));
        audio.remove_prefix(take);
        untilBlock_ -= take;
        if (untilBlock_ == 0) {
            if (!titleSent_ || title != lastTitle_) {
                out += block(title);
                lastTitle_ = title;
                titleSent_ = true;
            } else {
                out.push_back('\0');
            }
            untilBlock_ = metaInt_;
        }
    }
}

std::string IcyInterleaver::block(const std::string &title) {
    // An overlong title is cut so that the block still closes it.
    const std::size_t room = kMaxBlock - std::string_view("StreamTitle='';").size();
    std::string text = "StreamTitle='" + title.substr(0, room) + "';";
    // Rounds up to whole 16-byte units, because the length byte counts those: the title "Abc"
    // makes 18 characters, padded to 32, with length byte 2.
    text.resize(std::min(kMaxBlock, (text.size() + 15) / 16 * 16), '\0');
    return static_cast<char>(text.size() / 16) + text;
}
