#pragma once

#include "QZBaseBackViewController.h"
#include "QZEvaluatePassengerView.h"
#include "QZWarmPromptView.h"

#include <QVariantMap>
#include <QVector>

class Button;
class KJVioceView;
class QLabel;

// The trip-end screen ("行程结束"): pickup and destination, the payment state and amount, and the
// driver's four steps from the end of the trip: collect the fare (the fare entry), confirm a cash
// payment, rate the passenger, see the payment details. It follows the order through
// "TripEndingShouldRefresh".
class TripEndingAndPayWayController : public QZBaseBackViewController,
                                      public QZWarmPromptViewDelegate,
                                      public QZEvaluatePassengerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kCashPromptTag = 95533;
    // The reload after a transport failure waits this long first, twice as long each further time.
    static constexpr double kFirstRetryDelay = 1.0;
    static constexpr double kMaxRetryDelay = 32.0;

    TripEndingAndPayWayController();

    // Set by the opener.
    QVariantMap orderDataDictionary;
    bool isPresented = false;  // first screen of a stack presented over the root; pushed otherwise

    bool couldComment() const { return couldComment_; }
    QVector<Button *> starArray() const { return starArray_; }
    QLabel *startPlaceLabel() const { return startPlaceLabel_; }
    QLabel *endPlaceLabel() const { return endPlaceLabel_; }
    QLabel *endPlaceImageView() const { return endPlaceImageView_; }
    KJVioceView *voiceView() const { return voiceView_; }
    QWidget *separatorLine() const { return separatorLine_; }
    QWidget *feeAttentionView() const { return feeAttentionView_; }
    Button *startOnlinePayButton() const { return startOnlinePayButton_; }
    Button *hadCashPayButton() const { return hadCashPayButton_; }
    QWidget *payInfomationView() const { return payInfomationView_; }
    QLabel *payStateLabel() const { return payStateLabel_; }
    QLabel *moneyLabel() const { return moneyLabel_; }
    Button *seePayDetailButton() const { return seePayDetailButton_; }
    Button *callButton() const { return callButton_; }
    double payInfomationTopDistance() const { return payInfoTop_; }
    double hadCashPayButtonBottomDistance() const { return cashBottom_; }
    // The pause before the next reload after a transport failure (0 while none is waiting).
    double pendingRetryDelay() const { return pendingRetryDelay_; }

    void warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource) override;
    void evaluatePassengerView(QZEvaluatePassengerView *view, int score) override;

public slots:
    void callAction();
    void startOnlinePayAction();
    void hadCashPayAction();
    void commentAction();
    void seeDetailAction();
    void clickBackBtn() override;
    void getOrderDatasAndResetShow();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void setWithOrderDatas(const QVariantMap &order);
    void setWithOrderState(int state);
    void finishOrder();
    void relayout();
    void setPayState(const QString &text, const QColor &background);

    bool couldComment_ = false;
    QVector<Button *> starArray_;
    QWidget *addressView_ = nullptr;
    QLabel *startPlaceImageView_ = nullptr;
    QLabel *startPlaceLabel_ = nullptr;
    QLabel *endPlaceLabel_ = nullptr;
    QLabel *endPlaceImageView_ = nullptr;
    KJVioceView *voiceView_ = nullptr;
    QWidget *separatorLine_ = nullptr;
    Button *callButton_ = nullptr;
    QWidget *feeAttentionView_ = nullptr;
    Button *startOnlinePayButton_ = nullptr;
    Button *hadCashPayButton_ = nullptr;
    QWidget *payInfomationView_ = nullptr;
    QLabel *payStateLabel_ = nullptr;
    QLabel *moneyLabel_ = nullptr;
    Button *seePayDetailButton_ = nullptr;
    QLabel *commentTitleLabel_ = nullptr;
    double payInfoTop_ = 42;
    double cashBottom_ = 55;
    double retryDelay_ = kFirstRetryDelay;
    double pendingRetryDelay_ = 0;
};
