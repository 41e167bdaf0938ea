#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The phone's system font at a size in points (one point is one logical pixel, see PhoneScreen).
// One family for Latin and Chinese text, and the colour emoji font after it, without hinting, so
// that text measured at any size wraps the same way when it is drawn.
QFont systemFont(double points);
QFont boldSystemFont(double points);

// Text that wraps, as the app's views lay it out: left-aligned, broken between words and between
// any two Chinese characters, a line feed starting a new line. Measuring and drawing both go
// through these, in the font the text is drawn in at its own size, so that a box sized from the
// measurement holds the text as it is drawn (a measurement in another size or with other options
// lands a fraction of a point off, enough to push the last character onto a line of its own).
QRectF wrappedTextRect(const QFont &font, const QString &text, double width);
// Draws the text in the painter's font, wrapped as above within the rect's width, placed in the
// rect by `verticalAlignment` (top, centre or bottom).
void drawWrappedText(QPainter *painter, const QRectF &rect, Qt::Alignment verticalAlignment, const QString &text);
