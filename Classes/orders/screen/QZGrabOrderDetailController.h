#pragma once

#include "NavigationItem.h"
#include "QZBaseBackViewController.h"
#include "QZCancelOrderView.h"
#include "QZEvaluatePassengerView.h"
#include "QZOrderStatusView.h"
#include "QZWarmPromptView.h"

#include <QPointer>
#include <QVariantMap>

class QZGrabOrderDetailController;

// Told when the driver leaves the order screen. Optional.
class QZGrabOrderDetailControllerDelegate {
public:
    virtual ~QZGrabOrderDetailControllerDelegate() = default;
    virtual void grabOrderDetailController(QZGrabOrderDetailController *controller, bool refreshData)
    {
        Q_UNUSED(controller);
        Q_UNUSED(refreshData);
    }
};

// The order screen ("订单详情"): one order worked through its states. It loads the order by its id,
// shows it in the order card below the map area, and turns the card's button into the step the
// state allows (take, passenger aboard, trip end, payment received, rating); the right bar button
// cancels the order or opens the payment details. After each step it loads the order again. It
// closes itself when its own order is finished or cancelled by the passenger, and when another
// driver holds the order.
//
// The map fills theMapViewBackgroundView(), the area above the card.
class QZGrabOrderDetailController : public QZBaseBackViewController,
                                    public QZOrderStatusViewDelegate,
                                    public QZWarmPromptViewDelegate,
                                    public QZEvaluatePassengerViewDelegate,
                                    public QZCancelOrderViewDelegate {
    Q_OBJECT
public:
    static constexpr int kTakePromptTag = 10086;
    static constexpr int kPaymentPromptTag = 95533;
    static constexpr double kPanelHeight = 217;

    QZGrabOrderDetailController();

    // Set by the opener.
    QString order_id;
    bool isDialogEnter = false;  // first screen of a stack presented over the window's root
    QZGrabOrderDetailControllerDelegate *delegate = nullptr;  // not owned

    // The cancellation reasons, in the order shown.
    static QStringList cancelReasons();

    QVariantMap showOrderDataSource() const { return showOrderDataSource_; }
    QZOrderStatusView *bottomOrderStatusView() const { return bottomOrderStatusView_; }
    QWidget *theBottomView() const { return theBottomView_; }
    double theBottomViewConstraintHeight() const { return bottomHeight_; }
    QWidget *theMapViewBackgroundView() const { return theMapViewBackgroundView_; }
    BarButtonItem *theRightBarButtonItem() const { return theRightBarButtonItem_; }

    // Card, prompt and pop-up answers.
    void orderStatusView(QZOrderStatusView *view, Button *handleButton, int type) override;
    void orderStatusView(QZOrderStatusView *view, Button *callButton) override;
    void warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource) override;
    void evaluatePassengerView(QZEvaluatePassengerView *view, int score) override;
    void cancelOrderView(QZCancelOrderView *view, const QVariantMap &dataSource) override;

public slots:
    void getOrderDataSourceByorderid(const QString &orderId);
    void clickBackBtn() override;
    void cancelOrder();
    void checkPaymentDetails();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void initializeBottomOrderStatusView();
    void showOrderDataSourceWithSource(const QVariantMap &order);
    void layoutPanel();
    void setRightBarButton(const QString &title, void (QZGrabOrderDetailController::*action)());
    void receivedTheOrderStateHasBeenChangedNotification(const QVariantMap &userInfo);
    void showPrompt(const QString &message, int tag);
    void grapOrder();
    void takeThePassager();
    void finishOrder();
    void evaluatePassenger();
    void tripEnding();
    // The id of the order shown, or the one being opened.
    QString ownOrderId() const;
    // Loads the order an action's reply names, or this screen's own.
    void reloadAfter(const QVariantMap &reply);
    void setActionsEnabled(bool enabled);
    void initDestinationVoice();
    void playAudioWithEndPlace();

    QVariantMap showOrderDataSource_;
    QZOrderStatusView *bottomOrderStatusView_ = nullptr;
    QWidget *theBottomView_ = nullptr;
    QWidget *theMapViewBackgroundView_ = nullptr;
    QPointer<BarButtonItem> theRightBarButtonItem_;
    double bottomHeight_ = kPanelHeight;
    bool isFirstInitializeInterfaceToPlayVoice_ = true;
    bool isFirstInitializeInterfaceToRoutePlan_ = true;
    bool takenByAnotherDriver_ = false;
};
