#pragma once

#include "QZMessageModel.h"

#include <QRectF>

// Where one message's row puts its time label and its bubble, in points, worked out when the
// message is set: the time centred at the top, the bubble below it at the left, as wide as its
// text wrapped to the screen width less 50 points.
class QZMessageFrame {
public:
    static constexpr double kTimeFontSize = 12;
    static constexpr double kContentFontSize = 15;

    // The layout for a screen `screenWidth` points wide (the main screen's when 0).
    explicit QZMessageFrame(const QZMessageModel &message = {}, double screenWidth = 0);

    const QZMessageModel &message() const { return message_; }
    void setMessage(const QZMessageModel &message);

    QRectF timeF() const { return timeF_; }
    QRectF textContentF() const { return textContentF_; }
    double cellHeight() const { return cellHeight_; }
    // The time text the layout measured.
    QString timeText() const { return timeText_; }
    // The message's text as the layout measured it, carriage returns left out: the bubble shows
    // this, so that it draws what its size was worked out for.
    QString contentText() const { return contentText_; }

private:
    QZMessageModel message_;
    double screenWidth_ = 0;
    QString timeText_;
    QString contentText_;
    QRectF timeF_;
    QRectF textContentF_;
    double cellHeight_ = 0;
};
