/*
 * Plans a driving route over a node list and opens a guidance window on the result.
 * startNaviRoutePlan checks the services and the nodes, adds and snaps a starting point from a
 * one-off position fix, then runs RoutePlanner on the global thread pool and hands the result back
 * on the application's thread. Both fail and the planner's reply answer the delegate on a later
 * event-loop turn. planning_ and the counter plan_ tie each answer to its plan, so a late answer
 * for a cancelled or superseded plan is dropped. showNaviUI uses the route that the last finished
 * plan stored.
 */
#include "NavigationManager.h"

#include "LocationService.h"
#include "NavigationGuideWindow.h"
#include "NavigationServices.h"
#include "RouteMatcher.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

NaviRoutePlanDelegate::~NaviRoutePlanDelegate() = default;
NaviUIDelegate::~NaviUIDelegate() = default;

NavigationGuideWindow *NavigationManager::guideWindow() const { return window_; }

std::optional<double> NavigationManager::headingOf(const QGeoPositionInfo &fix)
{
    // A receiver's course is noise while the car stands or creeps.
    constexpr double kMovingSpeed = 1.0; // metres a second
    if (!fix.isValid() || !fix.hasAttribute(QGeoPositionInfo::Direction))
        return std::nullopt;
    // A speed that is present but below 1 m/s is rejected, and so is a NaN speed, because the
    // negated comparison is also true for NaN; when no speed is reported, the direction is
    // trusted.
    if (fix.hasAttribute(QGeoPositionInfo::GroundSpeed) && !(fix.attribute(QGeoPositionInfo::GroundSpeed) >= kMovingSpeed))
        return std::nullopt;
    const double direction = fix.attribute(QGeoPositionInfo::Direction);
    if (!std::isfinite(direction))
        return std::nullopt;
    return direction;
}

NavigationManager &NavigationManager::shared()
{
    static NavigationManager *manager = new NavigationManager; // lives as long as the process
    return *manager;
}

void NavigationManager::fail(int code, const QString &message, const QVariantMap &userInfo,
                             WeakDelegate<NaviRoutePlanDelegate> delegate)
{
    const quint64 plan = plan_;
    // The plan number is captured so that a failure queued for a plan cancelled meanwhile is
    // dropped when it runs; queuing also means the delegate only hears after startNaviRoutePlan
    // has returned.
    QTimer::singleShot(0, this, [this, plan, code, message, userInfo, delegate] {
        if (plan != plan_ || !planning_)
            return;
        planning_ = false;
        if (NaviRoutePlanDelegate *d = delegate.get())
            d->routePlanDidFailedWithError({code, message}, userInfo);
    });
}

bool NavigationManager::startNaviRoutePlan(int mode, const QVector<RoutePlanNode> &nodes, const QVariant &,
                                           const QVariantMap &userInfo, NaviRoutePlanDelegate *delegate)
{
    if (planning_ || mode != PlanModeRecommended)
        return false;
    planning_ = true;
    // Each plan gets a new number, and any pending answer that carries an older one is ignored.
    const quint64 plan = ++plan_;
    userInfo_ = userInfo;
    delegate_ = delegate;
    const WeakDelegate<NaviRoutePlanDelegate> answerTo = delegate_;

    if (!NavigationServices::shared().isStarted()) {
        fail(ErrorServicesNotStarted, QStringLiteral("navigation services not started"), userInfo, answerTo);
        // true is returned although the plan failed, because the refusal follows as
        // routePlanDidFailedWithError; false is kept for a plan that was not started at all.
        return true;
    }
    QVector<RoutePlace> places;
    for (const RoutePlanNode &node : nodes) {
        // Nodes carry longitude in x and latitude in y, while the map coordinate takes latitude
        // first.
        const MapCoordinate c{node.pos.y, node.pos.x};
        if (node.pos.eType != 1 || !MapGeometry::isValidCoordinate(c)) {
            fail(ErrorInvalidNodes, QStringLiteral("a node is no place"), userInfo, answerTo);
            return true;
        }
        places.append({c, QString()});
    }
    if (places.isEmpty()) {
        fail(ErrorInvalidNodes, QStringLiteral("no node"), userInfo, answerTo);
        return true;
    }
    // Where the device is now, and the way it is moving: a service of its own for this plan, so
    // that no fix of an earlier one is taken for the device's.
    LocationService locator;
    locator.startUserLocationService();
    const QGeoPositionInfo here = locator.lastLocation();
    locator.stopUserLocationService();
    // A single node is the destination, and the device's fix is prepended as the start.
    if (places.size() == 1) {
        if (!here.isValid()) {
            fail(ErrorLocationUnavailable, QStringLiteral("no own position"), userInfo, answerTo);
            return true;
        }
        places.prepend({{here.coordinate().latitude(), here.coordinate().longitude()}, QString()});
    }
    // A plan from where the car is sets off the way it drives: from a crossing it goes on along
    // its street, not back along the one it came by.
    std::optional<double> heading;
    // The heading counts only when the first place lies within kOwnPositionDistance of the fix; in
    // the one-node case the first place is the fix itself, at distance 0.
    if (here.isValid()
        && MapGeometry::geodesicDistance(places.first().location, {here.coordinate().latitude(), here.coordinate().longitude()})
            <= kOwnPositionDistance)
        heading = headingOf(here);
    // A moving car's fix strays to the side of its street: the route starts where the car is on it.
    if (const std::optional<MapPoint> onStreet
        = RouteMatcher::streetPosition(MapGeometry::mapPointForCoordinate(places.first().location), heading))
        places.first().location = MapGeometry::coordinateForMapPoint(*onStreet);
    places.first().name = QStringLiteral("起点");
    places.last().name = QStringLiteral("终点");

    QPointer<NavigationManager> self(this);
    QThreadPool::globalInstance()->start([self, places, heading, plan, userInfo, answerTo] {
        const std::optional<DrivingRoute> route
            = RoutePlanner::plan(places.first(), places.last(), places.mid(1, places.size() - 2), heading);
        // The call is queued to the application object, so route_ and the delegate are only
        // touched on its thread, and self finds out whether the manager still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, route, plan, userInfo, answerTo] {
                if (!self || plan != self->plan_ || !self->planning_)
                    return; // cancelled meanwhile
                self->planning_ = false;
                if (!route) {
                    if (NaviRoutePlanDelegate *d = answerTo.get())
                        d->routePlanDidFailedWithError({ErrorNoRoute, QStringLiteral("no route")}, userInfo);
                    return;
                }
                self->route_ = route;
                if (NaviRoutePlanDelegate *d = answerTo.get())
                    d->routePlanDidFinished(userInfo);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void NavigationManager::cancelRoutePlan()
{
    if (!planning_)
        return;
    planning_ = false;
    // Raising the counter makes the running planner's answer fail its check, so only the cancel
    // reaches the delegate.
    ++plan_;
    if (NaviRoutePlanDelegate *d = delegate_.get())
        d->routePlanDidUserCanceled(userInfo_);
}

bool NavigationManager::showNaviUI(int guideType, NaviUIDelegate *delegate, bool landscape)
{
    if (guideType != GuideTypeRealNavigation || !route_)
        return false;
    if (window_)
        window_->endNavigation();
    window_ = new NavigationGuideWindow(*route_, delegate, landscape);
    window_->start();
    emit guideWindowShown(window_);
    return true;
}
