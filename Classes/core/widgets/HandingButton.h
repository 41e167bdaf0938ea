#pragma once

#include "Button.h"

// An option button: a 25 x 25 image at the left, the title after it, left-aligned. A press shows no
// highlighted look; the selected and unselected images are the screen's.
class HandingButton : public Button {
    Q_OBJECT
public:
    static constexpr double kImageSide = 25;
    static constexpr double kTitleLeft = 31; // the title starts 6 points after the image

    explicit HandingButton(QWidget *parent = nullptr);
    // Left-aligned title in the system font 15, grey 51; no highlighting.
    void configureBasicattributes();

protected:
    QRectF imageRectForContentRect(const QRectF &content) const override;
    QRectF titleRectForContentRect(const QRectF &content) const override;
};
