#pragma once

#include "RoutePlanner.h"

#include <QObject>
#include <QPointer>
#include <QVector>

struct DrivingRouteSearchOption {
    RoutePlace from;
    RoutePlace to;
    QVector<RoutePlace> wayPoints;
    // 1: mind the traffic. Without live traffic on the desktop the plan is the same either way.
    int drivingRequestTrafficType = 0;
};

struct DrivingRouteResult {
    QVector<DrivingRoute> routes;
};

class RouteSearch;

// Told the answer of a search; optional.
class RouteSearchDelegate {
public:
    virtual ~RouteSearchDelegate();
    virtual void onGetDrivingRouteResult(RouteSearch *search, const DrivingRouteResult &result, int error) {}
};

// The map kit's driving-route search: plans on a worker thread with RoutePlanner and answers on the
// main thread, to the delegate it has at that moment (none: the answer is dropped).
class RouteSearch : public QObject {
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        ResultNotFound = 2, // no route between the places (too close, too far)
        KeyError = 7,       // the map kit was not started with a valid key
    };

    explicit RouteSearch(QObject *parent = nullptr);
    ~RouteSearch() override;

    void setDelegate(RouteSearchDelegate *delegate) { delegate_ = delegate; }
    RouteSearchDelegate *delegate() const { return delegate_; }

    // False, and no answer, when the search cannot start: a place that is no coordinate.
    bool drivingSearch(const DrivingRouteSearchOption &option);
    // Searches started and not yet answered.
    int pendingSearches() const { return pending_; }

signals:
    // Also emitted with no delegate (tests wait on it).
    void drivingRouteAnswered(const DrivingRouteResult &result, int error);

private:
    void answer(const DrivingRouteResult &result, int error);

    RouteSearchDelegate *delegate_ = nullptr;
    int pending_ = 0;
};
