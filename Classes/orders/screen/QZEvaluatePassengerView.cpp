/*
 * Builds the fixed 282 × 203 rating pop-up: a title, a close button, five centred star buttons and
 * a confirm button. The score is kept in a file-level variable shared by every instance, not in
 * the view. configEvaluatePassengerViewWithDelegate resets it and the stars to 4, and star taps
 * change it. Confirm starts the dismissal and then hands the score to the weakly held delegate.
 * currentScore reads the same variable, so configuring a second view resets the score the first
 * would send.
 */
#include "QZEvaluatePassengerView.h"

#include "Button.h"
#include "Images.h"
#include "LookValues.h"
#include "QZOrderLook.h"
#include "QZHighlightButton.h"

#include <QLabel>

namespace {
// This one score serves all instances and keeps its value until a view is configured.
int sharedScore = 4;
constexpr int kStarSize = 36;
constexpr int kStarGap = 10;
} // namespace

QZEvaluatePassengerView *QZEvaluatePassengerView::initWithNib() { return new QZEvaluatePassengerView(); }

QZEvaluatePassengerView::QZEvaluatePassengerView()
{
    setObjectName(QStringLiteral("QZEvaluatePassengerView"));
    resize(282, 203);

    titleLabel_ = OrderLook::label(this, "theTitleLabel", 18, Look::textGrey(), QStringLiteral("评价乘客"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Look::boldFont(18));
    titleLabel_->setGeometry(40, 20, width() - 80, 28);

    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    closeButton_->setGeometry(width() - 44, 0, 44, 44);
    connect(closeButton_, &QAbstractButton::clicked, this, &QZEvaluatePassengerView::clickRightTopCancelButton);

    // Five 36-point stars with four 10-point gaps span 220 points; in the 282-point view they
    // start at (282 − 220) / 2 = 31.
    const int rowWidth = 5 * kStarSize + 4 * kStarGap;
    const int left = (width() - rowWidth) / 2;
    for (int i = 0; i < 5; ++i) {
        auto *star = new Button(this);
        star->setObjectName(QStringLiteral("star%1Button").arg(i + 1));
        star->setImage(imageNamed(QStringLiteral("star_off")));
        // The selected image is the lit star, so setSelected alone decides which stars are on.
        star->setImage(imageNamed(QStringLiteral("star_on")), Button::Selected);
        star->setHighlightEnabled(false);
        star->setGeometry(left + i * (kStarSize + kStarGap), 72, kStarSize, kStarSize);
        // Each star passes itself, and clickStarButton finds its position in stars_ to work out
        // the score.
        connect(star, &QAbstractButton::clicked, this, [this, star] { clickStarButton(star); });
        stars_.append(star);
    }

    confirmButton_ = new QZHighlightButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setTitle(QStringLiteral("确定"));
    confirmButton_->setBackgroundColor(Look::accentOrange());
    // Confirm sits 20 points in from the bottom and both sides: its top is 203 − 64 = 139 and its
    // width is 242.
    confirmButton_->setGeometry(20, height() - 20 - 44, width() - 40, 44);
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZEvaluatePassengerView::clickConfirmButton);
}

int QZEvaluatePassengerView::currentScore() { return sharedScore; }

void QZEvaluatePassengerView::configEvaluatePassengerViewWithDelegate(QZEvaluatePassengerViewDelegate *delegate,
                                                                       QObject *controller)
{
    delegate_ = delegate;
    for (int i = 0; i < stars_.size(); ++i)
        stars_[i]->setSelected(i < 4);
    sharedScore = 4;
    confirmButton_->configureBasicattributes();
    showPopup(controller);
}

void QZEvaluatePassengerView::clickStarButton(QObject *sender)
{
    const int index = stars_.indexOf(qobject_cast<Button *>(sender));
    // A sender that is not one of this view's stars is ignored.
    if (index < 0)
        return;
    for (int i = 0; i < stars_.size(); ++i)
        stars_[i]->setSelected(i <= index);
    sharedScore = index + 1;
}

void QZEvaluatePassengerView::clickConfirmButton()
{
    // A second tap while the view fades out must not rate twice.
    if (!isPopupShown())
        return;
    QZEvaluatePassengerViewDelegate *d = delegate_.get();
    // Without a live delegate the view stays shown and the score is kept.
    if (!d)
        return;
    // Hiding starts first, so the view no longer takes a confirm while the delegate sends.
    dismissPopup();
    d->evaluatePassengerView(this, sharedScore);
}

// Close dismisses without calling the delegate and leaves the score as it was.
void QZEvaluatePassengerView::clickRightTopCancelButton() { dismissPopup(); }
