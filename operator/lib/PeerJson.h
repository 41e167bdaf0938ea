#pragma once

#include <QByteArray>

#include <cstring>

namespace OuxunOperator {

// JSON that a peer sends, made safe to read: Qt's JSON reader (6.4) keeps a surrogate escape without
// its partner ("\ud83d" then "3") as a lone surrogate, which SQLite joins with the character after it
// into another character when it is stored, so that the next character is lost. Each lone surrogate
// escape (a high one not followed by a low one, or a low one not after a high one) becomes "\ufffd",
// of the same length, and reads as "�". Pairs, other escapes and an escaped backslash before "u"
// stay. Nothing is copied when nothing is replaced.
inline QByteArray withLoneSurrogatesReplaced(const QByteArray &json)
{
    const char *text = json.constData();
    const qsizetype size = json.size();
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // 1 for a high surrogate's escape at `at`, 2 for a low one's, 0 for anything else.
    auto surrogateAt = [&](qsizetype at) {
        if (at + 6 > size || text[at] != '\\' || text[at + 1] != 'u' || (text[at + 2] != 'd' && text[at + 2] != 'D')
            || !isHex(text[at + 4]) || !isHex(text[at + 5]))
            return 0;
        const char c = text[at + 3];
        if (std::strchr("89abAB", c) && c != '\0')
            return 1;
        if (std::strchr("cdefCDEF", c) && c != '\0')
            return 2;
        return 0;
    };
    QByteArray out;
    qsizetype at = 0;
    while (at < size) {
        const void *backslash = std::memchr(text + at, '\\', size_t(size - at));
        if (!backslash)
            break;
        at = static_cast<const char *>(backslash) - text;
        const int kind = at + 1 < size && text[at + 1] == 'u' ? surrogateAt(at) : 0;
        if (kind == 0) {
            at += 2;  // any other escape, an escaped backslash among them
            continue;
        }
        if (kind == 1 && surrogateAt(at + 6) == 2) {
            at += 12;
            continue;
        }
        if (out.isNull())
            out = QByteArray(text, size);
        std::memcpy(out.data() + at + 2, "fffd", 4);
        at += 6;
    }
    return out.isNull() ? json : out;
}

} // namespace OuxunOperator
