#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The phone's system font at a size in points (one point is one logical pixel, see PhoneScreen).
// One family for Latin and Chinese text, then the colour emoji font (emoji come from it, not as a
// text font's outlines), then a Latin font for other symbols, without hinting, so
// that text measured at any size wraps the same way when it is drawn.
QFont systemFont(double points);
QFont boldSystemFont(double points);

// Text that wraps, as the app's views lay it out: broken between words and between any two
// Chinese characters, inside a word only when the word alone is wider than the line, a line feed
// starting a new line (a tab counts as a blank). Measuring and drawing both go through these, in
// the font the text is drawn in at its own size, so that a box sized from the measurement holds the
// text as it is drawn (a measurement in another size or with other options lands a fraction of a
// point off, enough to push the last character onto a line of its own).
QRectF wrappedTextRect(const QFont &font, const QString &text, double width);
// Draws the text in the painter's font, wrapped as above within the rect's width, placed in the
// rect by `alignment` (its horizontal part places each line, its vertical part the block). Lines
// that do not fit in the rect's height are left out, the last one shown ending in "…".
void drawWrappedText(QPainter *painter, const QRectF &rect, Qt::Alignment alignment, const QString &text);

// The lines the text wraps into as above, at most as many as fit in `height` (a non-positive or
// infinite height: all of them, and at least one line always); when lines are left out, the last
// one kept ends in "…" and `cut` (when given) is set. Trailing blanks of a line are dropped.
QStringList wrappedTextLines(const QFont &font, const QString &text, double width, double height = 0,
                             bool *cut = nullptr);

// The text on one line, as a one-line row shows it: line breaks and tabs drawn as blanks.
QString oneLineText(const QString &text);
// The text on one line, ending in "…" when it is wider than `width`.
QString elidedOneLineText(const QFont &font, const QString &text, double width);
