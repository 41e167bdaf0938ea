#pragma once

#include "Characters.h"

#include <QString>
#include <QStringView>

namespace OuxunOperator {

// The operator's log shows what peers send (request paths, operation names, device ids, field values,
// addresses). Written as it came, a line feed would start a line that looks like an event of its own,
// a carriage return would overwrite a line on a terminal and a NUL cut one short. The log's lines
// therefore show every control character (C0, DEL, C1) and the Unicode line and paragraph separators as
// an escape ("\n", "\r", "\t", "\x00", "\u0085"); any other text, Chinese among it, stays as it is.
inline QString escapedForLog(QStringView text)
{
    auto needsEscape = [](char16_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; };
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text.toString();
    static constexpr char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 8);
    out.append(text.first(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!needsEscape(c)) {
            out.append(QChar(c));
        } else if (c == u'\n') {
            out.append(QLatin1String("\\n"));
        } else if (c == u'\r') {
            out.append(QLatin1String("\\r"));
        } else if (c == u'\t') {
            out.append(QLatin1String("\\t"));
        } else if (c <= 0x7f) {
            out.append(QLatin1String("\\x")).append(QLatin1Char(kHex[c >> 4])).append(QLatin1Char(kHex[c & 0xf]));
        } else {
            out.append(QLatin1String("\\u"));
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(QLatin1Char(kHex[(c >> shift) & 0xf]));
        }
    }
    return out;
}

// What a peer controls (a request path, a device id, a field value) takes at most this many characters
// (code points) of a log line, so that one request cannot write megabytes into the log.
constexpr qsizetype kLoggedPeerChars = 128;
// No line of the log is longer than this, whatever went into it.
constexpr qsizetype kLogLineChars = 4096;

// The text cut to `bound` characters (code points: an emoji is one, and is never cut in two), with a
// marker that says how many were left out ("…(+49872 chars)"). Escaping is left to the log's writer.
inline QString cutForLog(QStringView text, qsizetype bound = kLoggedPeerChars)
{
    // A text of no more units than the bound holds no more characters either.
    if (text.size() <= bound)
        return text.toString();
    const qsizetype kept = Characters::unitsOfFirst(text, bound);
    if (kept == text.size())
        return text.toString();
    return text.first(kept).toString() + QStringLiteral("…(+%1 chars)").arg(Characters::count(text.sliced(kept)));
}

} // namespace OuxunOperator
