#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

/// The head of one HTTP/1.x request to the loopback relay, read by a strict and bounded parser:
/// the relay serves a local player, so anything that is not a plain, well-formed GET head is
/// refused instead of guessed at.
class RelayRequestHead {
public:
    enum class Outcome {
        Incomplete, ///< The head has not ended yet; more bytes are needed.
        Complete,   ///< A well-formed head; the body, if any, follows it.
        Malformed,  ///< Not a valid request head.
        TooLarge,   ///< The head, or one of its lines, exceeds the limits.
    };

    static constexpr qsizetype kMaxHeadBytes = qsizetype{16} * 1024;
    static constexpr int kMaxHeaderFields = 100;

    /// Reads a head from the start of `bytes`. On Complete, `head` holds it and `headLength` is
    /// the number of bytes it took, the final empty line included.
    static Outcome parse(QByteArrayView bytes, RelayRequestHead &head, qsizetype &headLength);
    /// An HTTP token: the form of a method and of a field name.
    static bool isToken(QByteArrayView text);

    QByteArray method;
    /// The origin-form target, path and query ("/a/b?c").
    QByteArray target;
    QByteArray version;
    /// Names in lower case, values with surrounding blanks removed, in the order received.
    QList<QPair<QByteArray, QByteArray>> fields;

    /// Every value of `name` (lower case), joined with `separator`.
    [[nodiscard]] QByteArray value(QByteArrayView name, QByteArrayView separator = ", ") const;
    [[nodiscard]] bool has(QByteArrayView name) const;
};
