#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

/// Deepest nesting of lists and objects that a document from outside may have.
inline constexpr int kMaxJsonDepth = 512;

/// Reads JSON that came from outside (service answers, caches, files) without trusting it:
/// nesting beyond kMaxJsonDepth and text beyond maxBytes (when not negative) are malformed, a
/// number beyond the range of a double reads as null so that the rest of the document is kept,
/// and duplicate keys cost linear time (the later value replaces the earlier in its place).
/// Throws nlohmann::json::parse_error for anything malformed.
[[nodiscard]] nlohmann::ordered_json parseJson(QByteArrayView text, qsizetype maxBytes = -1);

/// parseJson() for readers that treat anything malformed as absent: null instead of a throw.
[[nodiscard]] nlohmann::ordered_json parseJsonOrNull(QByteArrayView text,
                                                     qsizetype maxBytes = -1) noexcept;

/// The text with every number beyond the range of a double replaced by null (padded with
/// spaces, so byte positions stay). Returns text itself when there is none, else a view of
/// scratch. For readers that parse events themselves.
[[nodiscard]] std::string_view withOverflowAsNull(std::string_view text, std::string &scratch);

/// Whether the lists and objects of `value` nest no deeper than `maxDepth`, the outermost one
/// counting 1. Checked without recursion, for documents that later code copies or prints
/// recursively.
[[nodiscard]] bool jsonWithinDepth(const nlohmann::ordered_json &value, std::size_t maxDepth);

/// Throws the parse error that the callers of parseJson catch, for limits of their own.
[[noreturn]] void throwJsonParseError(const std::string &message);
