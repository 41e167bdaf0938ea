/*
 * Starts driving-route searches and answers them: drivingSearch rejects any place whose coordinate
 * is invalid, counts the search as pending and plans it on the global thread pool. The answer is
 * posted back to the application object's thread, where answer() lowers the pending count, tells
 * the delegate and emits the signal. A RouteSearch destroyed before then hears nothing.
 */
#include "RouteSearch.h"

#include "MapManager.h"

#include <QCoreApplication>
#include <QThreadPool>

RouteSearchDelegate::~RouteSearchDelegate() = default;

RouteSearch::RouteSearch(QObject *parent) : QObject(parent) {}

RouteSearch::~RouteSearch() { delegate_ = nullptr; }

bool RouteSearch::drivingSearch(const DrivingRouteSearchOption &option)
{
    if (!MapGeometry::isValidCoordinate(option.from.location) || !MapGeometry::isValidCoordinate(option.to.location))
        return false;
    for (const RoutePlace &w : option.wayPoints) {
        if (!MapGeometry::isValidCoordinate(w.location))
            return false;
    }
    ++pending_;
    QPointer<RouteSearch> self(this);
    // Read on the calling thread before the worker starts; without a started map kit the answer is
    // KeyError with no routes.
    const bool keyed = MapManager::isStarted();
    QThreadPool::globalInstance()->start([self, option, keyed] {
        DrivingRouteResult result;
        int error = KeyError;
        if (keyed) {
            const std::optional<DrivingRoute> route = RoutePlanner::plan(option.from, option.to, option.wayPoints);
            error = route ? NoError : ResultNotFound;
            if (route)
                result.routes.append(*route);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, result, error] {
                if (self)
                    self->answer(result, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void RouteSearch::answer(const DrivingRouteResult &result, int error)
{
    --pending_;
    if (delegate_)
        delegate_->onGetDrivingRouteResult(this, result, error);
    emit drivingRouteAnswered(result, error);
}
