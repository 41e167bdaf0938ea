#include "Label.h"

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
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, contentsRect().width());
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
