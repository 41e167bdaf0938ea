/*
 * Sets the title colour and a 17-point font on construction. configureBasicattributes, called
 * separately, adds rounded clipped corners and the pressed and disabled backgrounds.
 */
#include "QZHighlightButton.h"

#include "LookValues.h"
#include "UIImageQW.h"

QZHighlightButton::QZHighlightButton(QWidget *parent) : Button(parent)
{
    setTitleColor(Look::buttonTitleColor());
    setFont(Look::font(17));
}

void QZHighlightButton::configureBasicattributes()
{
    setCornerRadius(Look::buttonCornerRadius);
    setClipsToBounds(true);
    setBackgroundImage(UIImageQW::resizedImage(QStringLiteral("star_heiglight_bg")), Highlighted);
    setBackgroundImage(UIImageQW::resizedImage(QStringLiteral("draw_btn_dis")), Disabled);
}
