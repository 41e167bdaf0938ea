/*
 * Lays out an option button with its image as a fixed square at the content's left edge, centred
 * vertically, and its title starting a fixed distance to the right of it; configureBasicattributes
 * applies the left-aligned look with highlighting off.
 */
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
    // Content 40 high gives a top of top + (40 − 25) / 2 = top + 7.5.
    return QRectF(content.left(), content.top() + (content.height() - kImageSide) / 2, kImageSide, kImageSide);
}

QRectF HandingButton::titleRectForContentRect(const QRectF &content) const
{
    return QRectF(content.left() + kTitleLeft, content.top(), content.width() - kImageSide, content.height());
}
