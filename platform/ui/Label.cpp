#include "Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace {
bool isRich(const QLabel &label)
{
    return label.textFormat() == Qt::RichText
        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}
} // namespace

QString Label::shownText() const
{
    if (isRich(*this))
        return text();
    const QString whole = text();
    const int width = contentsRect().width();
    if (width != shownWidth_ || whole != shownFor_) {
        shown_ = QFontMetricsF(font()).elidedText(whole, Qt::ElideRight, width);
        shownFor_ = whole;
        shownWidth_ = width;
    }
    return shown_;
}

void Label::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shown, foregroundRole());
}

void Label::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        shownWidth_ = -1;
    QLabel::changeEvent(event);
}
