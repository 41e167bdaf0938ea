#pragma once

#include "Button.h"

// The app's button look: rounded corners, a highlighted and a disabled background. The normal
// background is the screen's to set.
class QZHighlightButton : public Button {
    Q_OBJECT
public:
    explicit QZHighlightButton(QWidget *parent = nullptr);
    // Corner radius 3 with the content clipped to it; "star_heiglight_bg" while pressed and
    // "draw_btn_dis" while disabled, both stretched from their middle.
    void configureBasicattributes();
};
