/*
 * Turns the raw bytes of an HTTP/1.x request into a RelayRequestHead, or says why it cannot. parse
 * walks the buffer line by line, passes the first line to parseRequestLine and later ones to
 * parseFieldLine, and has isConsistent judge the finished list of fields. Nothing is remembered
 * between calls, so after Incomplete the caller passes the same bytes again with the new ones
 * added.
 */
#include "platform/net/relay_request_head.h"

namespace {

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') {
        return true;
    }
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
        return true;
    }
    switch (u) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

// Visible ASCII without "#": a fragment has no business in a request.
bool isOriginFormTarget(QByteArrayView target) {
    if (target.isEmpty() || target.front() != '/') {
        return false;
    }
    for (char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E || u == '#') {
            return false;
        }
    }
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up would compare as negative and fail,
// whereas here they are accepted as part of a value.
bool isFieldValueChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

QByteArrayView trimBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

// Splits at the first two spaces: "GET /a HTTP/1.1" gives firstSpace 3 and, within the rest,
// secondSpace 2. A doubled space makes secondSpace 0 and is refused, and a trailing space ends up
// in the version, which then matches neither literal. The method may be any token here, not just
// GET.
bool parseRequestLine(QByteArrayView line, RelayRequestHead &head) {
    const qsizetype firstSpace = line.indexOf(' ');
    if (firstSpace <= 0) {
        return false;
    }
    const QByteArrayView rest = line.sliced(firstSpace + 1);
    const qsizetype secondSpace = rest.indexOf(' ');
    if (secondSpace <= 0) {
        return false;
    }
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = rest.first(secondSpace);
    const QByteArrayView version = rest.sliced(secondSpace + 1);
    if (!RelayRequestHead::isToken(method) || !isOriginFormTarget(target)) {
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return false;
    }
    head.method = method.toByteArray();
    head.target = target.toByteArray();
    head.version = version.toByteArray();
    return true;
}

// Splits at the first colon, so a value may hold colons itself. The token check on the name
// refuses "Host : x" and continuation lines that start with a blank. An empty value is accepted.
bool parseFieldLine(QByteArrayView line, RelayRequestHead &head) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        return false;
    }
    const QByteArrayView name = line.first(colon);
    if (!RelayRequestHead::isToken(name)) {
        return false;
    }
    const QByteArrayView value = trimBlanks(line.sliced(colon + 1));
    for (char c : value) {
        if (!isFieldValueChar(c)) {
            return false;
        }
    }
    // isConsistent, value and has compare names byte for byte and rely on this lower-casing.
    head.fields.append({name.toByteArray().toLower(), value.toByteArray()});
    return true;
}

// Rules that hold for the head as a whole. The relay reads no request body, so a head that
// announces one is refused rather than left half-read.
bool isConsistent(const RelayRequestHead &head) {
    // Content-Length is compared as text, so "0" passes but "00" is refused. Exactly one Host is
    // needed; only HTTP/1.0 may leave it out.
    int hosts = 0;
    for (const auto &[name, value] : head.fields) {
        if (name == "host") {
            ++hosts;
        } else if (name == "transfer-encoding" || (name == "content-length" && value != "0")) {
            return false;
        }
    }
    return hosts == 1 || (hosts == 0 && head.version == "HTTP/1.0");
}

} // namespace

RelayRequestHead::Outcome RelayRequestHead::parse(QByteArrayView bytes, RelayRequestHead &head,
                                                  qsizetype &headLength) {
    // Filled in place of head, so that the caller's head and headLength stay untouched unless the
    // outcome is Complete.
    RelayRequestHead parsed;
    // Bytes past the limit are never looked at: a head whose final LF is byte 16384 still
    // completes, one that ends a byte later does not.
    const QByteArrayView window = bytes.first(qMin(bytes.size(), kMaxHeadBytes));
    qsizetype lineStart = 0;
    bool firstLine = true;
    while (true) {
        const qsizetype lf = window.indexOf('\n', lineStart);
        if (lf < 0) {
            // A line that cannot become valid is refused at once rather than waited for: lines
            // end with CRLF only, and no control byte may appear in them (TAB only in fields).
            const QByteArrayView tail = window.sliced(lineStart);
            for (qsizetype i = 0; i < tail.size(); ++i) {
                const auto u = static_cast<unsigned char>(tail[i]);
                // A CR at the very end may be the first half of a CRLF whose LF has not arrived
                // yet.
                const bool finalCr = u == '\r' && i + 1 == tail.size();
                const bool fieldTab = u == '\t' && !firstLine;
                if ((u < 0x20 || u == 0x7F) && !finalCr && !fieldTab) {
                    return Outcome::Malformed;
                }
            }
            return bytes.size() >= kMaxHeadBytes ? Outcome::TooLarge : Outcome::Incomplete;
        }
        // The first test also keeps window[lf - 1] in range when the buffer starts with LF.
        if (lf == lineStart || window[lf - 1] != '\r') {
            return Outcome::Malformed;
        }
        // Leaves out the CRLF: for "Host: a\r\n" starting at 16, lf is 24 and the length is 24 - 1
        // - 16 = 7.
        const QByteArrayView line = window.sliced(lineStart, lf - 1 - lineStart);
        if (line.contains('\r')) {
            return Outcome::Malformed;
        }
        lineStart = lf + 1;
        if (firstLine) {
            if (!parseRequestLine(line, parsed)) {
                return Outcome::Malformed;
            }
            firstLine = false;
            continue;
        }
        // Tested before the field limit, so a head with exactly 100 fields can still end; a 101st
        // field gives TooLarge.
        if (line.isEmpty()) {
            break;
        }
        if (parsed.fields.size() >= kMaxHeaderFields) {
            return Outcome::TooLarge;
        }
        if (!parseFieldLine(line, parsed)) {
            return Outcome::Malformed;
        }
    }
    if (!isConsistent(parsed)) {
        return Outcome::Malformed;
    }
    head = std::move(parsed);
    // lineStart already points past the empty line, which is where any following bytes begin.
    headLength = lineStart;
    return Outcome::Complete;
}

bool RelayRequestHead::isToken(QByteArrayView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (char c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

// Returns an empty array both for a missing field and for an empty one; has tells the two apart.
// The flag, rather than a test for an empty result, keeps the separator after an empty first
// value: "" and "b" give ", b".
QByteArray RelayRequestHead::value(QByteArrayView name, QByteArrayView separator) const {
    QByteArray joined;
    bool first = true;
    for (const auto &[fieldName, fieldValue] : fields) {
        if (fieldName == name) {
            if (!first) {
                joined += separator;
            }
            joined += fieldValue;
            first = false;
        }
    }
    return joined;
}

bool RelayRequestHead::has(QByteArrayView name) const {
    for (const auto &field : fields) {
        if (field.first == name) {
            return true;
        }
    }
    return false;
}
