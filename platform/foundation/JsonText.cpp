#include "JsonText.h"

#include <cstring>

namespace JsonText {

namespace {

enum class Surrogate { None, High, Low };

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The escape at `at` ("\uD83D"), if it is one of a surrogate.
Surrogate surrogateAt(const char *text, qsizetype size, qsizetype at)
{
    if (at + 6 > size || text[at] != '\\' || text[at + 1] != 'u' || (text[at + 2] != 'd' && text[at + 2] != 'D')
        || !isHex(text[at + 4]) || !isHex(text[at + 5]))
        return Surrogate::None;
    switch (text[at + 3]) {
    case '8': case '9': case 'a': case 'b': case 'A': case 'B':
        return Surrogate::High;
    case 'c': case 'd': case 'e': case 'f': case 'C': case 'D': case 'E': case 'F':
        return Surrogate::Low;
    default:
        return Surrogate::None;
    }
}

} // namespace

QByteArray withLoneSurrogatesReplaced(const QByteArray &json)
{
    const char *text = json.constData();
    const qsizetype size = json.size();
    QByteArray out;
    qsizetype at = 0;
    while (at < size) {
        const void *backslash = std::memchr(text + at, '\\', size_t(size - at));
        if (!backslash)
            break;
        at = static_cast<const char *>(backslash) - text;
        // Any escape but \u is two characters; an escaped backslash is one of them, so the "u" after it
        // is an ordinary letter.
        if (at + 1 >= size || text[at + 1] != 'u') {
            at += 2;
            continue;
        }
        const Surrogate kind = surrogateAt(text, size, at);
        if (kind == Surrogate::None) {
            at += 2;
            continue;
        }
        if (kind == Surrogate::High && surrogateAt(text, size, at + 6) == Surrogate::Low) {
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

} // namespace JsonText
