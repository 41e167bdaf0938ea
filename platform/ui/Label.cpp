/*
 * Draws plain-text labels itself, so that a long text is shortened with "…" on one line or broken
 * into wrapped lines; rich text, pixmaps and empty text are left to QLabel. shownText caches the
 * shortened text, keyed on the text, the text area's size and the wrap mode. A font change clears
 * the size key so the next call works it out again. heightForWidth measures the same wrapped text
 * that paintEvent draws, so a layout reserves the height the lines take.
 */
#include "Label.h"

#include "SystemFont.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

Label::Label(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

Label::Label(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

bool Label::drawsItself() const
{
    // AutoText counts as rich only when Qt::mightBeRichText suspects markup; both constructors set
    // PlainText, so a label turns rich only if a caller changes its format.
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    return !rich && pixmap().isNull() && !text().isEmpty();
}

QRect Label::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString Label::shownText() const
{
    if (!drawsItself())
        return text();
    const QRect area = textRect();
    // Any one of the three keys changing redoes the elide or wrap; otherwise repeated paints reuse
    // shown_.
    if (area.size() != shownSize_ || text() != shownFor_ || wordWrap() != shownWrapped_) {
        shown_ = wordWrap() ? wrappedTextLines(font(), text(), area.width(), area.height()).join(QLatin1Char('\n'))
                            : elidedOneLineText(font(), text(), area.width());
        shownFor_ = text();
        shownSize_ = area.size();
        shownWrapped_ = wordWrap();
    }
    return shown_;
}

int Label::heightForWidth(int width) const
{
    if (!wordWrap() || !drawsItself())
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin();
    // Both the contents margins and margin() on each side come off the width: width 200, no
    // contents margins, margin 4 gives a text width of 192 and adds 8 to the measured height.
    const double textWidth = width - margins.left() - margins.right() - extra;
    return int(std::ceil(wrappedTextRect(font(), text(), textWidth).height())) + margins.top() + margins.bottom() + extra;
}

void Label::paintEvent(QPaintEvent *event)
{
    if (!drawsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textRect();
    if (wordWrap()) {
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        drawWrappedText(&painter, area, alignment(), text());
        return;
    }
    // TextSingleLine makes line breaks and tabs draw as blanks; shownText has already cut the text
    // to the area's width.
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void Label::changeEvent(QEvent *event)
{
    // (-1, -1) never equals a real area size, so the next shownText call recomputes with the new
    // font.
    if (event->type() == QEvent::FontChange)
        shownSize_ = QSize(-1, -1);
    QLabel::changeEvent(event);
}
