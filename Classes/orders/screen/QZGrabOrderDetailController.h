#pragma once

#include "MapView.h"
#include "NavigationItem.h"
#include "NavigationManager.h"
#include "QZBaseBackViewController.h"
#include "QZCancelOrderView.h"
#include "QZEvaluatePassengerView.h"
#include "QZOrderStatusView.h"
#include "QZRouteSearchView.h"
#include "QZWarmPromptView.h"
#include "RouteAnnotation.h"
#include "RouteSearch.h"

#include <QGeoPositionInfo>
#include <QPointer>
#include <QVariantMap>

class Button;
class LocationService;
class PanGestureRecognizer;
class QZGrabOrderDetailController;
class Timer;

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
// The map fills theMapViewBackgroundView(), the area above the card: the driver, the pickup and
// destination pins, the route, and the launch of turn-by-turn navigation
// (QZGrabOrderDetailControllerMap.cpp).
class QZGrabOrderDetailController : public QZBaseBackViewController,
                                    public QZOrderStatusViewDelegate,
                                    public QZWarmPromptViewDelegate,
                                    public QZEvaluatePassengerViewDelegate,
                                    public QZCancelOrderViewDelegate,
                                    public QZRouteSearchViewDelegate,
                                    public MapViewDelegate,
                                    public RouteSearchDelegate,
                                    public NaviRoutePlanDelegate,
                                    public NaviUIDelegate {
    Q_OBJECT
public:
    static constexpr int kTakePromptTag = 10086;
    static constexpr int kPaymentPromptTag = 95533;
    static constexpr double kPanelHeight = 217;

    QZGrabOrderDetailController();
    ~QZGrabOrderDetailController() override;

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

    // The map half.
    MapView *theMapView() const { return theMapView_; }
    LocationService *locService() const { return locService_; }
    RouteSearch *routeSearch() const { return routeSearch_; }
    Button *locatingButton() const { return locatingButton_; }
    Button *routePlanningButton() const { return routePlanningButton_; }
    const Annotation &userPointAnnotation() const { return userPointAnnotation_; }
    const Annotation &endPointAnnotation() const { return endPointAnnotation_; }
    MapCoordinate myLocationCoor() const { return myLocationCoor_; }
    MapCoordinate myselfCurrentCoordinate() const { return myselfCurrentCoordinate_; }
    // Whether the map keeps from following the driver (from load until the first route timer,
    // and for 3 s after each drag).
    bool isUserPanTheMapView() const { return isUserPanTheMapView_; }
    // The distance line's figure: whole metres (rounded up) up to 1000 as "%.f米", above as "%.1f公里".
    static QString distanceText(double meters);
    // The two texts joined, each in its colour and size (rich text).
    static QString showDifferentTextWithNormalTitle(const QString &normalTitle, const QColor &normalColor, double normalFont,
                                                    const QString &changeTitle, const QColor &changeColor, double changeFont);
    // A file of the map kit's resource folder; a null text for a null name or a missing folder.
    static QString getMyBundlePath1(const QString &filename);

    AnnotationView *viewForAnnotation(MapView *map, const Annotation &annotation) override;
    PolylineView *viewForOverlay(MapView *map, const Overlay &overlay) override;
    void onGetDrivingRouteResult(RouteSearch *search, const DrivingRouteResult &result, int error) override;
    void routeSearchView(QZRouteSearchView *view, const QVariantMap &dataSource) override;
    void routePlanDidFinished(const QVariantMap &userInfo) override;
    void routePlanDidFailedWithError(const NaviError &error, const QVariantMap &userInfo) override;

public slots:
    void getOrderDataSourceByorderid(const QString &orderId);
    void clickBackBtn() override;
    void cancelOrder();
    void checkPaymentDetails();
    void clickLocatingButton();
    void clickRoutePlanningButton();
    void setUserPanTheMapViewNo();
    void mapViewPanGes(PanGestureRecognizer *recognizer);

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

    // The map half.
    void initializeMapView();
    void layoutMapView();
    void showUserLocationOnMap();
    void showDestinationOnMap();
    void showCarRouteSearch();
    void drivingRoutePlanWithFrom(MapCoordinate from, MapCoordinate to, bool isPlayVoice);
    void centreOnDriver();
    void mapViewFitPolyLine(const Overlay &line);
    AnnotationView *getRouteAnnotationView(MapView *map, const std::shared_ptr<RouteAnnotation> &marker);
    void calculateDistanceFromDriverToPassenger();
    void didUpdateUserLocation(const QGeoPositionInfo &fix);
    void mapViewWillAppear();
    void mapViewWillDisappear();

    QVariantMap showOrderDataSource_;
    QZOrderStatusView *bottomOrderStatusView_ = nullptr;
    QWidget *theBottomView_ = nullptr;
    QWidget *theMapViewBackgroundView_ = nullptr;
    QPointer<BarButtonItem> theRightBarButtonItem_;
    double bottomHeight_ = kPanelHeight;
    bool isFirstInitializeInterfaceToPlayVoice_ = true;
    bool isFirstInitializeInterfaceToRoutePlan_ = true;
    MapView *theMapView_ = nullptr;
    LocationService *locService_ = nullptr;
    RouteSearch *routeSearch_ = nullptr;
    Button *locatingButton_ = nullptr;
    Button *routePlanningButton_ = nullptr;
    Annotation userPointAnnotation_;
    Annotation endPointAnnotation_;
    MapCoordinate myLocationCoor_;
    MapCoordinate myselfCurrentCoordinate_;
    bool isUserPanTheMapView_ = true;
    QPointer<Timer> timerForTrackCarLocation_;
    QPointF panTranslation_; // the drag's translation at its last move, this screen's own
    bool takenByAnotherDriver_ = false;
};
