#pragma once

#include "AudioPlayer.h"
#include "Clock.h"
#include "KJVioceView.h"
#include "OrderRecord.h"
#include "QZBaseBackViewController.h"

#include <QPixmap>
#include <QPointer>
#include <QVariantMap>

class Button;
class BoxView;
class QLabel;
class ScrollView;

// The full-screen pop-up that offers one new order to the driver: how far the pickup is, where the
// passenger waits and wants to go, the order type with an appointment's use time, the dispatch fee,
// the passenger's words and voice message.
//
// It announces the order with a cue, then a spoken sentence ("…从…到…"), then the passenger's clip.
// The grab button is locked for 3 s and then counts down from 17; the pop-up closes 19 s after it
// appeared. A grab sends "Order/takeOrder4"; accepted, the order screen takes the pop-up's place.
// When the order is withdrawn or taken by another driver, the button blinks the news and the
// pop-up closes.
class QZReminderController : public QZBaseBackViewController {
    Q_OBJECT
public:
    static constexpr int kLockSeconds = 3;
    static constexpr int kGrabSeconds = 17;
    static constexpr double kContentFillDelay = 0.25;
    static constexpr double kRejectedCloseDelay = 0.3;
    static constexpr int kBlinkTicks = 20;
    static constexpr double kBlinkInterval = 0.1;

    QZReminderController();
    ~QZReminderController() override;

    // Set by the new-order intake before the pop-up shows: the fetched order record, and the push's
    // "assign" value (a null text when the push had none).
    void setOrderDataSource(const QVariantMap &order) { order_ = OrderRecord(order); }
    QVariantMap orderDataSource() const { return order_.map(); }
    void setAssign(const QString &assign) { assign_ = assign; }
    QString assign() const { return assign_; }

    // "今天HH:mm", "明天HH:mm" or "后天HH:mm" for a use time ("yyyy-MM-dd HH:mm:ss") on one of the
    // next three days of this month; any other use time unchanged.
    static QString compareNowTimeWihtUseCarTime(const QString &useTime);

    Button *handleOrderButton() const { return handleOrderButton_; }
    KJVioceView *voiceView() const { return voiceView_; }
    bool isCannotGrapOrder() const { return isCannotGrapOrder_; }
    // The sentence read aloud after the cue (empty while the sound switch is off).
    QString soundString() const { return soundString_; }
    // Whether the content has been filled in (0.25 s after load).
    bool isFilled() const { return filled_; }
    // A grab sent whose reply has not come.
    bool isGrabbing() const { return grabbing_; }

public slots:
    void clickHandleOrderButton();
    // Closes the pop-up: also what the countdown, the blink and a rejected grab do. Once only.
    void clickRightTopCancelButton();

protected:
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool prefersStatusBarHidden() const override { return true; }

private:
    void buildViews();
    void fillContent();
    void layoutContent();
    void readAloud(double metres);
    void cueFinished();
    void playAudioWithEndPlace();
    void startGrabCountdown();
    void grapOrderCountdown();
    void stopTimer();
    void stopPlayAudioAndIflySpeeker();
    void orderStateChangeWithShowText(const QString &text);
    void flicker();
    void receivedOrderGone(const QVariant &orderId, const QString &text);
    void downloadSound();
    // The countdown or the blink ran out: closes, unless a grab is waiting for its reply.
    void closeWhenDone();
    void grabRefused(const OrderRecord &reply);
    QString useTime() const;
    bool hasSoundUrl() const;
    void addOrderObservers();

    OrderRecord order_;
    QString assign_;
    QString soundState_;
    QString soundString_;
    QPointer<AudioPlayer> player_;
    QPointer<Timer> countdownTimer_;
    bool isCannotGrapOrder_ = false;
    int tick_ = 0;           // this pop-up's countdown or blink counter
    QList<QPixmap> annimationArray_;
    bool filled_ = false;
    bool grabbing_ = false;
    bool expired_ = false;   // the countdown or the blink ran out while a grab was on its way
    bool closed_ = false;

    QWidget *header_ = nullptr;
    Button *closeButton_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    ScrollView *scrollView_ = nullptr;
    double contentMinimumHeight_ = 0;
    QLabel *distanceLabel_ = nullptr;
    BoxView *typeBox_ = nullptr;
    QLabel *typeIcon_ = nullptr;
    QLabel *typeLabel_ = nullptr;
    QLabel *useTimeLabel_ = nullptr;
    BoxView *addressBox_ = nullptr;
    QLabel *startIcon_ = nullptr;
    QLabel *startAddressLabel_ = nullptr;
    QWidget *addressDivider_ = nullptr;
    QLabel *endIcon_ = nullptr;
    QLabel *endAddressLabel_ = nullptr;
    QPointer<KJVioceView> voiceView_;
    BoxView *moneyBox_ = nullptr;
    QLabel *moneyCaption_ = nullptr;
    QLabel *moneyLabel_ = nullptr;
    BoxView *wordsBox_ = nullptr;
    QLabel *wordsCaption_ = nullptr;
    QLabel *wordsLabel_ = nullptr;
    Button *handleOrderButton_ = nullptr;
};
