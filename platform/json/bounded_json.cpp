/*
 * Parses JSON text into an ordered tree under limits on size, nesting and number range.
 * parseJson() checks the size, has withOverflowAsNull() blank out numbers too large for a double,
 * and runs nlohmann's event parser, whose events TextHandler passes to a JsonTreeBuilder. A syntax
 * error or a refusal by the builder stops the parser and leaves parseJson() as a parse_error.
 * jsonWithinDepth() works apart from this, on a finished tree.
 */
#include "platform/json/bounded_json.h"

#include "platform/json/json_tree_builder.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of these characters may still be malformed, such as 1-2; overflows() answers false for it
// and the parser reports it.
bool inNumber(char c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether token is a JSON number whose value is beyond the range of a double. Underflow is not
// an error for the parser (it reads 0), so only overflow counts.
bool overflows(std::string_view token) {
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && token[i] == '-') {
        ++i;
    }
    const std::size_t intStart = i;
    while (i < n && isDigit(token[i])) {
        ++i;
    }
    const std::size_t intDigits = i - intStart;
    // No digits, or a leading zero as in 012, is not JSON; the text is left as it is for the
    // parser to refuse.
    if (intDigits == 0 || (intDigits > 1 && token[intStart] == '0')) {
        return false;
    }
    // Decimal exponent of the first significant digit, before the written exponent.
    std::int64_t magnitude = token[intStart] != '0' ? std::int64_t(intDigits) - 1 : INT64_MIN;
    if (i < n && token[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < n && isDigit(token[i])) {
            // The first nonzero digit fixes the magnitude: in 0.05 it is the second after the
            // point, giving -2. INT64_MIN stands for "only zeros so far".
            if (magnitude == INT64_MIN && token[i] != '0') {
                magnitude = -std::int64_t(i - fracStart) - 1;
            }
            ++i;
        }
        if (i == fracStart) {
            return false;
        }
    }
    std::int64_t exponent = 0;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (token[i] == '+' || token[i] == '-')) {
            negative = token[i] == '-';
            ++i;
        }
        const std::size_t expStart = i;
        while (i < n && isDigit(token[i])) {
            // Saturates: any exponent this large is far beyond a double either way.
            exponent = std::min<std::int64_t>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
            ++i;
        }
        if (i == expStart) {
            return false;
        }
        exponent = negative ? -exponent : exponent;
    }
    // The largest double is about 1.8e308, so a first digit below 10^308 cannot overflow:
    // 0.001e310 gives -3 + 310 = 307. The all-zero case is tested before the sum, which a negative
    // exponent would otherwise push below the range of int64.
    if (i != n || magnitude == INT64_MIN || magnitude + exponent < 308) {
        return false;
    }
    double value = 0;
    // Decides the border cases: 179e306 still fits, 180e306 does not. from_chars reports underflow
    // with the same error, but the test above has excluded tiny values.
    const auto [end, error] = std::from_chars(token.data(), token.data() + n, value);
    return error == std::errc::result_out_of_range;
}

// Parser events onto the tree builder; the parser's own error is kept to be thrown again.
class TextHandler {
public:
    TextHandler() : builder_(kMaxJsonDepth, JsonTreeBuilder::Duplicates::Replace) {}

    // Each event returns the builder's answer; false makes sax_parse() stop and return false.
    bool null() { return builder_.value(nullptr); }
    bool boolean(bool value) { return builder_.value(value); }
    bool number_integer(Json::number_integer_t value) { return builder_.value(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return builder_.value(value); }
    bool number_float(Json::number_float_t value, const std::string &) {
        return builder_.value(value);
    }
    bool string(std::string &value) { return builder_.value(std::move(value)); }
    bool binary(Json::binary_t &value) { return builder_.value(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return builder_.openObject(); }
    bool key(std::string &name) { return builder_.key(name); }
    bool end_object() { return builder_.close(); }
    bool start_array(std::size_t) { return builder_.openArray(); }
    bool end_array() { return builder_.close(); }
    bool parse_error(std::size_t position, const std::string &,
                     const nlohmann::detail::exception &error) {
        // The exception is copied as its concrete type, because the reference ends with this call.
        // Other kinds of exception survive only as the builder's error text.
        if (const auto *parseError = dynamic_cast<const Json::parse_error *>(&error)) {
            parseError_.emplace(*parseError);
        }
        return builder_.fail(error.what() + std::string(" at byte ") + std::to_string(position));
    }

    [[nodiscard]] Json take() { return builder_.take(); }
    [[nodiscard]] const std::string &error() const { return builder_.error(); }
    [[nodiscard]] const std::optional<Json::parse_error> &parseError() const { return parseError_; }

private:
    JsonTreeBuilder builder_;
    std::optional<Json::parse_error> parseError_;
};

} // namespace

void throwJsonParseError(const std::string &message) {
    throw Json::parse_error::create(101, 0, message, nullptr);
}

// Scans the text once, tracking whether it is inside a string, since digits there must stay as
// they are.
std::string_view withOverflowAsNull(std::string_view text, std::string &scratch) {
    bool changed = false;
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character too, so that \" does not end the string. This may
                // step past the end, which the loop's < comparison allows for.
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            ++i;
            continue;
        }
        if (c != '-' && !isDigit(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && inNumber(text[end])) {
            ++end;
        }
        // The shortest overflowing number ("1e309") is longer than "null", so the text keeps
        // its length.
        if (overflows(text.substr(i, end - i))) {
            // The copy is made at the first overflow only. Scanning goes on in `text`, whose
            // offsets match those of scratch because the length never changes.
            if (!changed) {
                scratch.assign(text);
                changed = true;
            }
            // Blanks the whole number, then writes null over its start: -1e400 becomes null and
            // two spaces.
            scratch.replace(i, end - i, end - i, ' ');
            scratch.replace(i, 4, "null");
        }
        i = end;
    }
    return changed ? std::string_view(scratch) : text;
}

nlohmann::ordered_json parseJson(QByteArrayView text, qsizetype maxBytes) {
    // Tested before the scan, so oversized text is neither scanned nor copied.
    if (maxBytes >= 0 && text.size() > maxBytes) {
        throwJsonParseError("JSON text larger than " + std::to_string(maxBytes) + " bytes");
    }
    // Has to outlive the parse, as input may be a view of it.
    std::string scratch;
    const std::string_view input =
        withOverflowAsNull(std::string_view(text.data(), std::size_t(text.size())), scratch);
    TextHandler handler;
    if (!Json::sax_parse(input.begin(), input.end(), &handler)) {
        // A syntax error is thrown again as the parser made it; otherwise the builder refused the
        // document and its reason becomes the message.
        if (handler.parseError()) {
            throw *handler.parseError();
        }
        throwJsonParseError("JSON " + handler.error());
    }
    return handler.take();
}

nlohmann::ordered_json parseJsonOrNull(QByteArrayView text, qsizetype maxBytes) noexcept {
    try {
        // A null result does not prove failure: the document may itself be null.
        return parseJson(text, maxBytes);
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool jsonWithinDepth(const nlohmann::ordered_json &value, std::size_t maxDepth) {
    // Holds the items still to visit with their depth, in place of the call stack.
    std::vector<std::pair<const nlohmann::ordered_json *, std::size_t>> work{{&value, 1}};
    while (!work.empty()) {
        const auto [item, depth] = work.back();
        work.pop_back();
        // Scalars add no level: in [[1]] the inner list has depth 2, so a maxDepth of 2 passes and
        // 1 fails. An empty list counts like a full one.
        if (!item->is_structured()) {
            continue;
        }
        if (depth > maxDepth) {
            return false;
        }
        for (const auto &child : *item) {
            work.emplace_back(&child, depth + 1);
        }
    }
    return true;
}
