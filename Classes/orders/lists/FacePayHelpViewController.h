#pragma once

#include "QZBaseBackViewController.h"

class ScrollView;

// "使用说明": how to save a payment QR code from the Alipay (tag 0) or WeChat (tag 1) app and upload
// it here, as one scrolling page.
class FacePayHelpViewController : public QZBaseBackViewController {
    Q_OBJECT
public:
    static constexpr double kAlipayHelpHeight = 656;
    static constexpr double kWXpayHelpHeight = 625;

    FacePayHelpViewController();

    void setHelpButtoonTag(int tag) { helpButtoonTag_ = tag; }
    int helpButtoonTag() const { return helpButtoonTag_; }
    ScrollView *scrollView() const { return scrollView_; }

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    int helpButtoonTag_ = 0;
    ScrollView *scrollView_ = nullptr;
};
