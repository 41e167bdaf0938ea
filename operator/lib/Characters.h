#pragma once

#include <QString>
#include <QStringView>

namespace OuxunOperator {

// Text as a driver counts it: in characters (code points), not in the UTF-16 units QString holds. An
// emoji is one character and two units; cutting or masking between its two units would leave half of
// it, which a reader shows as another character or as "�". A surrogate without its partner counts as
// one character of its own.
namespace Characters {

// Units of the character that starts at `at`: 2 for a surrogate pair, 1 otherwise.
inline qsizetype unitsAt(QStringView text, qsizetype at)
{
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

inline qsizetype count(QStringView text)
{
    qsizetype characters = 0;
    for (qsizetype at = 0; at < text.size(); at += unitsAt(text, at))
        ++characters;
    return characters;
}

// The units the first `characters` characters take (all of the text when it holds fewer).
inline qsizetype unitsOfFirst(QStringView text, qsizetype characters)
{
    qsizetype at = 0;
    for (; characters > 0 && at < text.size(); --characters)
        at += unitsAt(text, at);
    return at;
}

inline QString first(QStringView text, qsizetype characters) { return text.first(unitsOfFirst(text, characters)).toString(); }

inline QString last(QStringView text, qsizetype characters)
{
    const qsizetype total = count(text);
    return total <= characters ? text.toString() : text.sliced(unitsOfFirst(text, total - characters)).toString();
}

// The text with each lone surrogate (half of an emoji, its partner cut off) made U+FFFD "�". SQLite,
// storing UTF-16 as UTF-8, would join a lone high surrogate with the character after it into another
// character ("中关村\ud83d3号楼" kept as "中关村🐳号楼"). Returns the text itself when it holds none.
inline QString withLoneSurrogatesReplaced(const QString &text)
{
    QString out;
    for (qsizetype at = 0; at < text.size(); at += unitsAt(text, at)) {
        if (!text[at].isSurrogate() || unitsAt(text, at) == 2)
            continue;
        if (out.isNull())
            out = text;
        out[at] = QChar::ReplacementCharacter;
    }
    return out.isNull() ? text : out;
}

} // namespace Characters

} // namespace OuxunOperator
