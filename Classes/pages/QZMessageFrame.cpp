/*
 * Measures a message's time and text once, when the message is set, and keeps the rectangles and
 * row height built from them.
 */
#include "QZMessageFrame.h"

#include "PhoneScreen.h"
#include "Public.h"

QZMessageFrame::QZMessageFrame(const QZMessageModel &message, double screenWidth)
    : screenWidth_(screenWidth > 0 ? screenWidth : PhoneScreen::main().width())
{
    setMessage(message);
}

void QZMessageFrame::setMessage(const QZMessageModel &message)
{
    message_ = message;
    const double w = screenWidth_;
    timeText_ = message_.create_time();
    const QSizeF time = Public::calculateStringSizeWithtextstring(timeText_, kTimeFontSize);
    // On a 375 width, a time text of 100 by 14 gives a pill at x 137.5, y 10, 115 by 24. A text
    // measured at 200 by 40 then gives a bubble at 10, 44, 230 by 65, so the row is 119 high.
    timeF_ = QRectF((w - time.width()) / 2, 10, time.width() + 15, time.height() + 10);

    contentText_ = message_.content;
    contentText_.remove(QLatin1Char('\r'));
    const QRectF text = Public::calculateStringRectWithtextString(contentText_, kContentFontSize, w - 50);
    textContentF_ = QRectF(10, timeF_.bottom() + 10, text.width() + 30, text.height() + 25);
    cellHeight_ = textContentF_.bottom() + 10;
}
