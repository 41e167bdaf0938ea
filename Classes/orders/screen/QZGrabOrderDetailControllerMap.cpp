// The order screen's upper half: the map with the driver, the pickup and destination pins and the
// route, following the driver with a pause after each drag, the card's distance line and the
// launch of turn-by-turn navigation. The rest of the screen is in QZGrabOrderDetailController.cpp.
#include "QZGrabOrderDetailController.h"

#include "Button.h"
#include "Clock.h"
#include "Images.h"
#include "LocationService.h"
#include "LookValues.h"
#include "MapView.h"
#include "OrderRecord.h"
#include "PanGestureRecognizer.h"
#include "QZOrderLook.h"
#include "Public.h"
#include "QZOrderStatusView.h"
#include "QZRouteSearchView.h"
#include "RouteAnnotation.h"
#include "RouteSearch.h"
#include "ValueText.h"

#include <QLabel>
#include <cmath>

namespace {
// Zoom on creation; kDriverZoomLevel is used each time the map centres on the driver.
constexpr double kFirstZoomLevel = 19;
constexpr double kDriverZoomLevel = 16;
// Wait before the first route's recentring, before the first location updates reach the map, and
// after a drag before following resumes.
constexpr double kPause = 3.0;
constexpr int kMapButtonSize = 40;
// Choices offered by the route chooser; routeSearchView compares the answer with kToDestination.
const QString kToPickup = QStringLiteral("上车地点");
const QString kToDestination = QStringLiteral("目的地");

MapCoordinate coordinateOf(const QGeoCoordinate &c) { return {c.latitude(), c.longitude()}; }

// The node takes longitude before latitude.
RoutePlanNode nodeAt(MapCoordinate c) { return {{c.longitude, c.latitude, 1}}; }

// degree matters only for Step and WayPoint markers, whose images are rotated by it.
std::shared_ptr<RouteAnnotation> routeMarker(int type, MapCoordinate at, const QString &title, int degree = 0)
{
    auto marker = std::make_shared<RouteAnnotation>();
    marker->type = type;
    marker->coordinate = at;
    marker->title = title;
    marker->degree = degree;
    return marker;
}
} // namespace

// Cutting the location service's signals keeps late fixes from reaching this object during
// destruction.
QZGrabOrderDetailController::~QZGrabOrderDetailController()
{
    // The kits answer on the main thread; none of them may reach a screen that is gone.
    if (theMapView_)
        theMapView_->setDelegate(nullptr);
    if (routeSearch_)
        routeSearch_->setDelegate(nullptr);
    if (locService_)
        locService_->disconnect(this);
}

// The map and both buttons live in the map area, and the buttons are raised above the map. The
// delegates of the map and the route search are set in mapViewWillAppear, not here.
void QZGrabOrderDetailController::initializeMapView()
{
    theMapView_ = new MapView(theMapViewBackgroundView_);
    theMapView_->setGeometry(theMapViewBackgroundView_->rect());
    theMapView_->setZoomLevel(kFirstZoomLevel);
    theMapView_->setShowsScale(true);
    theMapView_->setShowsUserLocation(true);
    theMapView_->setUserTrackingMode(MapView::UserTrackingMode::Heading);


    // Drags reach mapViewPanGes, which moves the map itself and pauses following.
    auto *pan = new PanGestureRecognizer(theMapView_);
    theMapView_->addGestureRecognizer(pan);
    connect(pan, &PanGestureRecognizer::action, this, &QZGrabOrderDetailController::mapViewPanGes);

    locatingButton_ = new Button(theMapViewBackgroundView_);
    locatingButton_->setObjectName(QStringLiteral("locatingButton"));
    locatingButton_->setImage(imageNamed(QStringLiteral("map_locating_normal")));
    locatingButton_->setImage(imageNamed(QStringLiteral("map_locating_selected")), Button::Selected);
    connect(locatingButton_, &QAbstractButton::clicked, this, &QZGrabOrderDetailController::clickLocatingButton);
    routePlanningButton_ = new Button(theMapViewBackgroundView_);
    routePlanningButton_->setObjectName(QStringLiteral("routePlanningButton"));
    routePlanningButton_->setImage(imageNamed(QStringLiteral("map_route_planning")));
    connect(routePlanningButton_, &QAbstractButton::clicked, this, &QZGrabOrderDetailController::clickRoutePlanningButton);
    layoutMapView();
    locatingButton_->raise();
    routePlanningButton_->raise();

    routeSearch_ = new RouteSearch(this);

    // Last: a device that already has a fix hands it over inside the start, to a ready screen.
    locService_ = new LocationService(this);
    connect(locService_, &LocationService::didUpdateUserLocation, this, &QZGrabOrderDetailController::didUpdateUserLocation);
    locService_->startUserLocationService();
}

// The buttons share one row 2×40+20 above the bottom. Example: an area 400 high puts them at y
// 300, 10 from each side.
void QZGrabOrderDetailController::layoutMapView()
{
    if (!theMapView_)
        return;
    const QRect area = theMapViewBackgroundView_->rect();
    theMapView_->setGeometry(area);
    // The scale bar keeps the bottom left; the buttons sit above it and at the right.
    locatingButton_->setGeometry(10, area.height() - 2 * kMapButtonSize - 20, kMapButtonSize, kMapButtonSize);
    routePlanningButton_->setGeometry(area.width() - kMapButtonSize - 10, area.height() - 2 * kMapButtonSize - 20,
                                      kMapButtonSize, kMapButtonSize);
}

// The pickup pin is built once from the order's pickup and reused on later loads. It is added
// again on each call.
void QZGrabOrderDetailController::showUserLocationOnMap()
{
    if (!userPointAnnotation_) {
        userPointAnnotation_ = std::make_shared<PointAnnotation>();
        userPointAnnotation_->coordinate = coordinateOf(OrderRecord(showOrderDataSource_).pickup());
    }
    theMapView_->addAnnotation(userPointAnnotation_);
}

// Same as the pickup pin, for the destination.
void QZGrabOrderDetailController::showDestinationOnMap()
{
    if (!endPointAnnotation_) {
        endPointAnnotation_ = std::make_shared<PointAnnotation>();
        endPointAnnotation_->coordinate = coordinateOf(OrderRecord(showOrderDataSource_).destination());
    }
    theMapView_->addAnnotation(endPointAnnotation_);
}

// Without a destination there is no route. With no fix yet the map only zooms; otherwise it fits
// pickup and driver, with extra room at the bottom for the card, and recentres on the driver 3 s
// later.
void QZGrabOrderDetailController::showCarRouteSearch()
{
    const OrderRecord record(showOrderDataSource_);
    const MapCoordinate pickup = coordinateOf(record.pickup());
    if (!record.hasDestination()) {
        if (myLocationCoor_.latitude == 0) {
            theMapView_->setZoomLevel(kDriverZoomLevel);
        } else {
            const MapPoint both[] = {MapGeometry::mapPointForCoordinate(pickup), MapGeometry::mapPointForCoordinate(myLocationCoor_)};
            theMapView_->setVisibleMapRect(MapRect::enclosing(both, 2), QMargins(60, 60, 60, 120), true);
            after(kPause, this, [this] { centreOnDriver(); });
        }
    } else {
        drivingRoutePlanWithFrom(pickup, coordinateOf(record.destination()), false);
    }
    isFirstInitializeInterfaceToRoutePlan_ = false;
}

// When the search cannot start, a message shows. The timer runs either way: 3 s later following is
// allowed and the map centres on the driver.
void QZGrabOrderDetailController::drivingRoutePlanWithFrom(MapCoordinate from, MapCoordinate to, bool isPlayVoice)
{
    Q_UNUSED(isPlayVoice);
    if (!routeSearch_->drivingSearch({{from, QString()}, {to, QString()}, {}, 1}))
        Public::showErrorMessage(QStringLiteral("路径规划失败"));
    after(kPause, this, [this] {
        isUserPanTheMapView_ = false;
        centreOnDriver();
    });
}

void QZGrabOrderDetailController::centreOnDriver()
{
    // Before the first fix the driver's place is unknown: the map stays where it is.
    if (myLocationCoor_.latitude == 0 && myLocationCoor_.longitude == 0)
        return;
    theMapView_->setCenterCoordinate(myLocationCoor_, false);
    theMapView_->setZoomLevel(kDriverZoomLevel);
}

// Removes every annotation and overlay first, including the pickup and destination pins, so the
// route's markers take their place. On error or with no route the map stays empty.
void QZGrabOrderDetailController::onGetDrivingRouteResult(RouteSearch *, const DrivingRouteResult &result, int error)
{
    theMapView_->removeAnnotations(theMapView_->annotations());
    theMapView_->removeOverlays(theMapView_->overlays());
    if (error != RouteSearch::NoError || result.routes.isEmpty())
        return;
    const DrivingRoute &route = result.routes.first();
    QVector<MapPoint> points;
    // The first step also gets the Start marker and the last the End marker. A one-step route gets
    // Start but no End, because the first test wins.
    for (int i = 0; i < route.steps.size(); ++i) {
        const DrivingStep &step = route.steps[i];
        if (i == 0)
            theMapView_->addAnnotation(routeMarker(RouteAnnotation::Start, route.starting.location, QStringLiteral("起点")));
        else if (i == route.steps.size() - 1)
            theMapView_->addAnnotation(routeMarker(RouteAnnotation::End, route.terminal.location, QStringLiteral("终点")));
        // Each step gets an arrow turned by direction×30 degrees; for example, direction 3 gives
        // 90.
        theMapView_->addAnnotation(routeMarker(RouteAnnotation::Step, step.entranceLocation, step.entranceInstruction, step.direction * 30));
        points += step.points;
    }
    for (const RoutePlace &wayPoint : route.wayPoints)
        theMapView_->addAnnotation(routeMarker(RouteAnnotation::WayPoint, wayPoint.location, wayPoint.name));
    const Overlay line = Polyline::polylineWithPoints(points);
    theMapView_->addOverlay(line);
    mapViewFitPolyLine(line);
}

// Fits the line with room for the markers, then zooms out 0.3 more.
void QZGrabOrderDetailController::mapViewFitPolyLine(const Overlay &line)
{
    if (!line || line->pointCount() == 0)
        return;
    // The markers at the line's ends stand above their points: fitted with the room they take,
    // none reaches out of the map (under the bar above it) on a small screen.
    theMapView_->setVisibleMapRect(line->boundingMapRect(), theMapView_->annotationViewReach(), false);
    theMapView_->setZoomLevel(theMapView_->zoomLevel() - 0.3);
}

// Route markers get their own views. Only the two order pins are styled here, each reusing views
// by its own identifier.
AnnotationView *QZGrabOrderDetailController::viewForAnnotation(MapView *map, const Annotation &annotation)
{
    if (auto marker = std::dynamic_pointer_cast<RouteAnnotation>(annotation))
        return getRouteAnnotationView(map, marker);
    const bool pickup = annotation == userPointAnnotation_;
    if (!pickup && annotation != endPointAnnotation_)
        return nullptr; // the kit's own pin
    const QString identifier = pickup ? QStringLiteral("userPointAnnotation") : QStringLiteral("endPointAnnotation");
    auto *view = qobject_cast<PinAnnotationView *>(map->dequeueReusableAnnotationView(identifier));
    if (!view)
        view = new PinAnnotationView(annotation, identifier);
    view->setAnnotation(annotation);
    view->setImage(imageNamed(pickup ? QStringLiteral("icon_passenger") : QStringLiteral("marker_end")));
    view->setAnimatesDrop(false);
    view->setCanShowCallout(false);
    return view;
}

// Reuses views by marker type. Start and End images are shifted up by half their height so the
// image's foot sits on the point; a 40-high image moves up 20.
AnnotationView *QZGrabOrderDetailController::getRouteAnnotationView(MapView *map, const std::shared_ptr<RouteAnnotation> &marker)
{
    QString identifier;
    QPixmap image;
    bool standsOnFoot = false;
    switch (marker->type) {
    case RouteAnnotation::Start:
        identifier = QStringLiteral("start_node");
        image = imageNamed(QStringLiteral("marker_start"));
        standsOnFoot = true;
        break;
    case RouteAnnotation::End:
        identifier = QStringLiteral("end_node");
        image = imageNamed(QStringLiteral("marker_end"));
        standsOnFoot = true;
        break;
    case RouteAnnotation::Step:
        identifier = QStringLiteral("route_node");
        image = imageRotatedByDegrees(QPixmap(getMyBundlePath1(QStringLiteral("images/icon_direction.png"))), marker->degree);
        break;
    case RouteAnnotation::WayPoint:
        identifier = QStringLiteral("waypoint_node");
        image = imageRotatedByDegrees(QPixmap(getMyBundlePath1(QStringLiteral("images/icon_nav_waypoint.png"))), marker->degree);
        break;
    default:
        return nullptr;
    }
    AnnotationView *view = map->dequeueReusableAnnotationView(identifier);
    if (!view) {
        view = new AnnotationView(marker, identifier);
        view->setCanShowCallout(true);
    }
    view->setImage(image);
    if (standsOnFoot)
        view->setCenterOffset(QPointF(0, -view->contentSize().height() / 2));
    else
        view->setNeedsDisplay();
    view->setAnnotation(marker);
    return view;
}

// Only a null name is refused; an empty one gives the folder followed by "/".
QString QZGrabOrderDetailController::getMyBundlePath1(const QString &filename)
{
    const QString folder = MapView::resourceFolder();
    if (filename.isNull() || folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + filename;
}

// A new view is built for every overlay: cyan fill, blue stroke at 0.7 alpha, width 3.
PolylineView *QZGrabOrderDetailController::viewForOverlay(MapView *, const Overlay &overlay)
{
    auto *view = new PolylineView(overlay);
    view->fillColor = QColor::fromRgbF(0, 1, 1, 1);
    view->strokeColor = QColor::fromRgbF(0, 0, 1, 0.7);
    view->lineWidth = 3;
    return view;
}

// Rounds up first. Example: 999.2 becomes 1000 and shows "1000米"; 1000.4 becomes 1001 and shows
// "1.0公里".
QString QZGrabOrderDetailController::distanceText(double meters)
{
    const double whole = std::ceil(meters);
    if (whole <= 1000)
        return ValueText::fixedText(whole, 0) + QStringLiteral("米");
    return ValueText::fixedText(whole / 1000.0, 1) + QStringLiteral("公里");
}

QString QZGrabOrderDetailController::showDifferentTextWithNormalTitle(const QString &normalTitle, const QColor &normalColor,
                                                                      double normalFont, const QString &changeTitle,
                                                                      const QColor &changeColor, double changeFont)
{
    return OrderLook::span(normalTitle, normalColor, normalFont) + OrderLook::span(changeTitle, changeColor, changeFont);
}

// Measures a straight line from the last valid fix to the pickup and writes it in red after a grey
// label.
void QZGrabOrderDetailController::calculateDistanceFromDriverToPassenger()
{
    if (!bottomOrderStatusView_)
        return;
    // Until the order has come (or when it never does) there is no pickup to measure to.
    const OrderRecord order(showOrderDataSource_);
    if (!order.hasPickup()) {
        bottomOrderStatusView_->distanceLabel()->clear();
        return;
    }
    const MapPoint driver = MapGeometry::mapPointForCoordinate(myselfCurrentCoordinate_);
    const MapPoint pickup = MapGeometry::mapPointForCoordinate(coordinateOf(order.pickup()));
    const QString distance = distanceText(MapGeometry::metersBetweenMapPoints(driver, pickup));
    bottomOrderStatusView_->distanceLabel()->setText(
        showDifferentTextWithNormalTitle(QStringLiteral("距上车地点直线距离"), Look::grey(102), 13, distance, QColor(255, 0, 0), 15));
}

// myLocationCoor_ takes every fix, even an invalid one, while myselfCurrentCoordinate_ takes only
// valid ones. Until the first route plan, the map gets each fix 3 s late.
void QZGrabOrderDetailController::didUpdateUserLocation(const QGeoPositionInfo &fix)
{
    myLocationCoor_ = coordinateOf(fix.coordinate());
    if (isFirstInitializeInterfaceToRoutePlan_)
        after(kPause, this, [this, fix] { theMapView_->updateLocationData(fix); });
    else
        theMapView_->updateLocationData(fix);
    if (!fix.isValid())
        return;
    myselfCurrentCoordinate_ = myLocationCoor_;
    // Only positive coordinates count. The map follows only while the locating button is selected
    // and no drag pause is running.
    if (myselfCurrentCoordinate_.latitude > 0 && myselfCurrentCoordinate_.longitude > 0) {
        if (locatingButton_->isSelected() && !isUserPanTheMapView_)
            theMapView_->setCenterCoordinate(myLocationCoor_, true);
        calculateDistanceFromDriverToPassenger();
    }
}

// A drag pauses following and cancels any pending resume. While the drag moves, the map is moved
// by hand, and when it ends following resumes after 3 s.
void QZGrabOrderDetailController::mapViewPanGes(PanGestureRecognizer *pan)
{
    switch (pan->state()) {
    case PanGestureRecognizer::State::Began:
        isUserPanTheMapView_ = true;
        if (timerForTrackCarLocation_)
            timerForTrackCarLocation_->invalidate();
        break;
    case PanGestureRecognizer::State::Changed: {
        const QPointF translation = pan->translationInView();
        const QPointF change = translation - panTranslation_;
        // Moves the centre against the change since the last move, so the map tracks the finger.
        // Example: translations (10,0) then (25,0) shift the centre point by −10 and then −15.
        const QPointF centre = theMapView_->convertCoordinate(theMapView_->centerCoordinate()) - change;
        theMapView_->setCenterCoordinate(theMapView_->convertPoint(centre));
        panTranslation_ = translation;
        break;
    }
    case PanGestureRecognizer::State::Ended:
    case PanGestureRecognizer::State::Cancelled:
        panTranslation_ = QPointF();
        if (timerForTrackCarLocation_)
            timerForTrackCarLocation_->invalidate();
        // The QPointer empties once the timer is gone, so the invalidate calls above skip it.
        timerForTrackCarLocation_ = after(kPause, this, [this] { setUserPanTheMapViewNo(); });
        break;
    case PanGestureRecognizer::State::Possible:
        break;
    }
}

void QZGrabOrderDetailController::setUserPanTheMapViewNo() { isUserPanTheMapView_ = false; }

// Toggles following. Hiding and showing the user location resets the map's tracking to heading
// mode.
void QZGrabOrderDetailController::clickLocatingButton()
{
    locatingButton_->setSelected(!locatingButton_->isSelected());
    theMapView_->setShowsUserLocation(false);
    theMapView_->setUserTrackingMode(MapView::UserTrackingMode::Heading);
    theMapView_->setShowsUserLocation(true);
}

void QZGrabOrderDetailController::clickRoutePlanningButton()
{
    QZRouteSearchView *chooser = QZRouteSearchView::initWithNib();
    chooser->setShowDataSource({kToPickup, kToDestination});
    chooser->configRouteSearchViewWithDelegate(this, this);
}

// Builds navigation nodes from the driver's valid position, when there is one, to the chosen
// target.
void QZGrabOrderDetailController::routeSearchView(QZRouteSearchView *, const QVariantMap &dataSource)
{
    QVector<RoutePlanNode> nodes;
    if (myselfCurrentCoordinate_.latitude > 0 && myselfCurrentCoordinate_.longitude > 0)
        nodes << nodeAt(myselfCurrentCoordinate_);
    const OrderRecord record(showOrderDataSource_);
    const QString destination = ValueText::describe(dataSource.value(QStringLiteral("destination")));
    // An empty answer counts as the destination.
    const bool toDestination = Public::checkEmptyWithString(destination) || destination == kToDestination;
    MapCoordinate target;
    if (toDestination) {
        // No destination point (the passenger spoke it, or gave none): nothing to navigate to.
        if (!record.isEmpty(QStringLiteral("sound_url")) || !record.hasDestination()) {
            Public::showErrorMessage(QStringLiteral("路径规划失败"));
            return;
        }
        target = coordinateOf(record.destination());
    } else {
        target = coordinateOf(record.pickup());
    }
    nodes << nodeAt(target);
    // Whole metres to the target, rounded up; 299.2 becomes 300 and passes, while 250 is refused
    // with the pickup or destination message.
    const double meters = std::ceil(MapGeometry::metersBetweenMapPoints(MapGeometry::mapPointForCoordinate(myselfCurrentCoordinate_),
                                                                        MapGeometry::mapPointForCoordinate(target)));
    if (meters < 300) {
        Public::showErrorMessage(toDestination ? QStringLiteral("离下车地点太近，不提供导航") : QStringLiteral("离上车地点太近，不提供导航"));
        return;
    }
    NavigationManager::shared().startNaviRoutePlan(NavigationManager::PlanModeRecommended, nodes, QVariant(), QVariantMap(), this);
}

// A finished plan opens real navigation.
void QZGrabOrderDetailController::routePlanDidFinished(const QVariantMap &)
{
    NavigationManager::shared().showNaviUI(NavigationManager::GuideTypeRealNavigation, this, true);
}

// Only a location-unavailable error gets a message; other errors pass silently.
void QZGrabOrderDetailController::routePlanDidFailedWithError(const NaviError &error, const QVariantMap &)
{
    if (error.code == NavigationManager::ErrorLocationUnavailable)
        Public::showErrorMessage(QStringLiteral("定位服务未开启，请开启定位服务!"));
}

// Delegates and the location signal are attached only while the screen is visible.
// UniqueConnection keeps the connection made in initializeMapView from doubling.
void QZGrabOrderDetailController::mapViewWillAppear()
{
    theMapView_->viewWillAppear();
    theMapView_->setDelegate(this);
    routeSearch_->setDelegate(this);
    connect(locService_, &LocationService::didUpdateUserLocation, this, &QZGrabOrderDetailController::didUpdateUserLocation,
            Qt::UniqueConnection);
    theMapView_->setShowsUserLocation(false);
    theMapView_->setUserTrackingMode(MapView::UserTrackingMode::Heading);
    theMapView_->setShowsUserLocation(true);
    locService_->startUserLocationService();
}

// Undoes mapViewWillAppear and stops a pending resume of following.
void QZGrabOrderDetailController::mapViewWillDisappear()
{
    theMapView_->viewWillDisappear();
    theMapView_->setDelegate(nullptr);
    routeSearch_->setDelegate(nullptr);
    disconnect(locService_, &LocationService::didUpdateUserLocation, this, &QZGrabOrderDetailController::didUpdateUserLocation);
    locService_->stopUserLocationService();
    theMapView_->setShowsUserLocation(false);
    if (timerForTrackCarLocation_)
        timerForTrackCarLocation_->invalidate();
}
