#include "HandingButton.h"

#include "LookValues.h"

HandingButton::HandingButton(QWidget *parent) : Button(parent)
{
    configureBasicattributes();
}

void HandingButton::configureBasicattributes()
{
    setContentHorizontalAlignment(ContentAlignment::Left);
    setFont(Look::font(15));
    setTitleColor(Look::textGrey(), Normal);
    setHighlightEnabled(false);
}

QRectF HandingButton::imageRectForContentRect(const QRectF &content) const
{
    return QRectF(content.left(), content.top() + (content.height() - 25) / 2, 25, 25);
}

QRectF HandingButton::titleRectForContentRect(const QRectF &content) const
{
    return QRectF(content.left() + 31, content.top(), content.width() - 25, content.height());
}
