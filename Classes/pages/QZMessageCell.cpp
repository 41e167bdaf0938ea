/*
 * A message row made in code. A disabled button shows the time over a stretchable pill image, and
 * an enabled one shows the wrapped text over a bubble image with a pressed variant.
 * setMessageFrame stores the precomputed frame, copies its texts into the buttons and lays out at
 * once; every later layout pass places both buttons from that stored frame.
 */
#include "QZMessageCell.h"

#include "Button.h"
#include "LookValues.h"
#include "UIImageQW.h"

QZMessageCell::QZMessageCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionStyle::None);

    timeBtn_ = new Button(contentView());
    timeBtn_->setObjectName(QStringLiteral("timeBtn"));
    timeBtn_->setEnabled(false);
    timeBtn_->setFont(Look::font(QZMessageFrame::kTimeFontSize));
    timeBtn_->setTitleColor(Look::grey(85), Button::Disabled);
    timeBtn_->setBackgroundImage(UIImageQW::resizedImage(QStringLiteral("chat_timeline_bg")), Button::Disabled);

    textContentBtn_ = new Button(contentView());
    textContentBtn_->setObjectName(QStringLiteral("textContentBtn"));
    textContentBtn_->setFont(Look::font(QZMessageFrame::kContentFontSize));
    textContentBtn_->setTitleColor(Qt::black);
    textContentBtn_->setTitleColor(Qt::black, Button::Highlighted);
    textContentBtn_->setNumberOfLines(0);
    textContentBtn_->setContentEdgeInsets(QMarginsF(15, 10, 15, 15));
    textContentBtn_->setBackgroundImage(
        UIImageQW::resizedImage(QStringLiteral("chatbackgroung_patient_left_normal"), 0.5, 0.7));
    textContentBtn_->setBackgroundImage(
        UIImageQW::resizedImage(QStringLiteral("chatbackgroung_patient_left_focused"), 0.5, 0.7), Button::Highlighted);
}

void QZMessageCell::setMessageFrame(const QZMessageFrame &frame)
{
    messageFrame_ = frame;
    timeBtn_->setTitle(frame.timeText());
    // The time button is disabled, so it draws its Disabled-state title; both states get the text.
    timeBtn_->setTitle(frame.timeText(), Button::Disabled);
    textContentBtn_->setTitle(frame.contentText());
    layoutSubviews();
}

void QZMessageCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Until the constructor has made the buttons the pointer is still null, and a layout request
    // then does nothing.
    if (!timeBtn_)
        return;
    // toAlignedRect rounds the frame's fractional rectangle outward to whole pixels.
    timeBtn_->setGeometry(messageFrame_.timeF().toAlignedRect());
    textContentBtn_->setGeometry(messageFrame_.textContentF().toAlignedRect());
}
