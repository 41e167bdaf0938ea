#pragma once

#include "WeakDelegate.h"

#include <QColor>
#include <QVariantMap>
#include <QWidget>

class Button;
class KJVioceView;
class QLabel;
class QZHighlightButton;
class QZOrderStatusView;

// The action the card's button stands for.
enum class OrderAction {
    Take = 0,             // "接单"
    PaymentReceived = 1,  // "完成订单"
    RatePassenger = 2,    // "评价乘客"
    PassengerAboard = 3,  // "接到乘客"
    EndTrip = 4,          // "行程结束"
};

// orderStatusView(card, button, type): the action button; orderStatusView(card, button): the call button.
class QZOrderStatusViewDelegate {
public:
    virtual ~QZOrderStatusViewDelegate() = default;
    virtual void orderStatusView(QZOrderStatusView *view, Button *handleButton, int type)
    {
        Q_UNUSED(view);
        Q_UNUSED(handleButton);
        Q_UNUSED(type);
    }
    virtual void orderStatusView(QZOrderStatusView *view, Button *callButton)
    {
        Q_UNUSED(view);
        Q_UNUSED(callButton);
    }
};

// The order card at the bottom of the order screen. It shows one order from its record alone:
// type, state text and stamp, use time, dispatch fee, pickup and destination, the distance row while
// the order waits for a driver, the call button and one action button by state. It sends no
// requests; taps go to the delegate.
//
// The order screen sizes its rows through the "constraint" setters (the detail area's height, the
// fee row's spacing) and shows or hides the use-time and fee rows; the card lays itself out from them.
class QZOrderStatusView : public QWidget {
    Q_OBJECT
public:
    QZOrderStatusView();

    void showOrderDetailWithDatasource(const QVariantMap &order);
    QVariantMap orderDataSource() const { return orderDataSource_; }

    void setDelegate(QZOrderStatusViewDelegate *delegate) { delegate_ = delegate; }
    QZOrderStatusViewDelegate *delegate() const { return delegate_.get(); }

    // The button's action for a record, worked out as the tap does it.
    static int actionTypeForOrder(const QVariantMap &order);
    // Whether the fee row shows: "money" neither empty nor exactly "0" ("0.00" shows).
    static bool hasDispatchFee(const QVariantMap &order);

    // Rich text: `defaultText` with the first occurrence of its parts around `price` in the default
    // colour and size and the price in its own. Sizes in points.
    static QString setPrice(const QString &price, const QColor &priceColor, double priceFontSize,
                            const QString &defaultText, const QColor &defaultTextColor, double defaultTextFontSize);

    // Outlets the order screen reaches.
    QWidget *theOrderDetailView() const { return theOrderDetailView_; }
    double theOrderDetailViewConstraintHeight() const { return detailHeight_; }
    void setTheOrderDetailViewConstraintHeight(double height);
    QWidget *useTaxiTimeBackGroundView() const { return useTaxiTimeBackGroundView_; }
    void setUseTaxiTimeRowHidden(bool hidden);
    QWidget *tipView() const { return tipView_; }
    void setTipViewHidden(bool hidden);
    double tipViewToUseTaxiTimeViewConstraint() const { return tipSpacing_; }
    void setTipViewToUseTaxiTimeViewConstraint(double spacing);
    QLabel *orderTypeLabel() const { return orderTypeLabel_; }
    QLabel *orderTypeImageView() const { return orderTypeImageView_; }
    double orderTypeLabelConstraintWidth() const { return typeLabelWidth_; }
    QLabel *orderStatusLabel() const { return orderStatusLabel_; }
    QLabel *isCompletedImageView() const { return isCompletedImageView_; }
    QString stampImageName() const { return stampImageName_; }
    QString orderTypeImageName() const { return orderTypeImageName_; }
    QLabel *useTaxiTimeLabel() const { return useTaxiTimeLabel_; }
    QLabel *tipLabel() const { return tipLabel_; }
    QLabel *distanceLabel() const { return distanceLabel_; }
    double startPlaceViewToDistanceLabelConstraint() const { return distanceSpacing_; }
    double startPlaceBackgroundViewConstraingHeight() const { return startBoxHeight_; }
    QLabel *startPlaceLabel() const { return startPlaceLabel_; }
    QLabel *endPlaceLabel() const { return endPlaceLabel_; }
    QLabel *endPlaceImageView() const { return endPlaceImageView_; }
    // Where the passenger's voice bubble sits, in the place of the destination icon.
    KJVioceView *voiceView() const { return voiceView_; }
    // The voice bubble in the place of the destination icon, or the icon.
    void setVoiceViewShown(bool shown);
    Button *callButton() const { return callButton_; }
    QWidget *theBottomHandleView() const { return theBottomHandleView_; }
    QZHighlightButton *handleButton() const { return handleButton_; }

public slots:
    void clickHandleButton();
    void clickCallButton();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void configShow();
    void relayout();

    QVariantMap orderDataSource_;
    WeakDelegate<QZOrderStatusViewDelegate> delegate_;

    QWidget *theOrderDetailView_ = nullptr;
    QLabel *orderTypeLabel_ = nullptr;
    QLabel *orderTypeImageView_ = nullptr;
    QLabel *orderStatusLabel_ = nullptr;
    QLabel *isCompletedImageView_ = nullptr;
    QWidget *useTaxiTimeBackGroundView_ = nullptr;
    QLabel *useTaxiTimeLabel_ = nullptr;
    QWidget *tipView_ = nullptr;
    QLabel *tipLabel_ = nullptr;
    QWidget *startPlaceBackgroundView_ = nullptr;
    QLabel *startPlaceImageView_ = nullptr;
    QLabel *startPlaceLabel_ = nullptr;
    QLabel *distanceLabel_ = nullptr;
    QLabel *endPlaceLabel_ = nullptr;
    QLabel *endPlaceImageView_ = nullptr;
    KJVioceView *voiceView_ = nullptr;
    Button *callButton_ = nullptr;
    QWidget *theBottomHandleView_ = nullptr;
    QZHighlightButton *handleButton_ = nullptr;
    QWidget *separator_ = nullptr;

    QString stampImageName_;
    QString orderTypeImageName_;
    double detailHeight_ = 161;
    double typeLabelWidth_ = 60;
    double tipSpacing_ = 3;
    double distanceSpacing_ = -37;
    double startBoxHeight_ = 95;
};
