#pragma once

#include <QByteArray>

// JSON text from outside (server replies, datagrams, pushes) as the phone's JSON reader takes it.
//
// A text cut in the middle of an emoji carries a surrogate escape without its partner ("\ud83d" and
// then an ordinary character). Qt's JSON reader (6.4) keeps it as a lone surrogate, which SQLite (the
// message store) joins with the character after it into a different character, so that
// "中关村\ud83d3号楼" lists as "中关村🐳号楼" and the building number is gone; a label draws it as a
// box. Every lone surrogate escape is made "\ufffd" before the text is read: it shows as "�" and the
// next character stays.
namespace JsonText {

// The text with each lone surrogate escape (a high one not followed by a low one, or a low one not
// after a high one) replaced by "\ufffd", which has the same length. Pairs, other escapes and an
// escaped backslash before "u" stay as they are. Costs one scan for a backslash when there is none,
// and copies nothing unless an escape is replaced.
QByteArray withLoneSurrogatesReplaced(const QByteArray &json);

} // namespace JsonText
