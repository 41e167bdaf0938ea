#pragma once

#include "RoutePlanner.h"
#include "WeakDelegate.h"

#include <QGeoPositionInfo>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QVector>
#include <optional>

class NavigationGuideWindow;

// A place to navigate through: x = longitude, y = latitude, in the coordinate type's frame.
struct NaviPosition {
    double x = 0;
    double y = 0;
    int eType = 1; // 1: WGS-84 degrees, the map's own frame (the only one the kit takes)
};

struct RoutePlanNode {
    NaviPosition pos;
};

struct NaviError {
    int code = 0;
    QString message;
};

// Told how a route plan ended; every operation is optional.
class NaviRoutePlanDelegate {
public:
    virtual ~NaviRoutePlanDelegate();
    virtual void routePlanDidFinished(const QVariantMap &userInfo) {}
    virtual void routePlanDidFailedWithError(const NaviError &error, const QVariantMap &userInfo) {}
    virtual void routePlanDidUserCanceled(const QVariantMap &userInfo) {}
};

// Told that the driver ended guidance; optional.
class NaviUIDelegate {
public:
    virtual ~NaviUIDelegate();
    virtual void onExitNaviUI(const QVariantMap &extraInfo) {}
};

// The turn-by-turn navigation kit: plans a driving route over a node list with the local planner
// and shows its own guidance window for the planned route. Planning answers on a later turn of the
// event loop, to the delegate given with the plan (gone: no answer).
//
// A node list of one node plans from the device's own position (the location kit's position
// source) to that node; without a position the plan fails with code 101. A plan that starts where
// the device is sets off the way the device is moving, from where it is on the street it drives
// along (its fix strays to the side).
class NavigationManager : public QObject {
    Q_OBJECT
public:
    enum PlanMode { PlanModeRecommended = 1 };
    enum GuideType { GuideTypeRealNavigation = 0 };
    enum ErrorCode {
        ErrorLocationUnavailable = 101, // the own position is needed and not known
        ErrorInvalidNodes = 102,        // no node, or a node that is no place in the kit's frame
        ErrorServicesNotStarted = 103,  // NavigationServices not started
        ErrorNoRoute = 104,             // the planner found no way (too close, too far)
    };

    static NavigationManager &shared();

    // The way a fix is moving, degrees clockwise from north; none while it stands or when the
    // device does not say.
    static std::optional<double> headingOf(const QGeoPositionInfo &fix);
    // A moving device's fix this close to a plan's first node is where the plan starts (metres).
    static constexpr double kOwnPositionDistance = 30.0;

    // Starts a plan; false (and no answer) while another plan runs or for an unknown mode.
    bool startNaviRoutePlan(int mode, const QVector<RoutePlanNode> &nodes, const QVariant &time,
                            const QVariantMap &userInfo, NaviRoutePlanDelegate *delegate);
    // The driver gave up waiting: the running plan ends with routePlanDidUserCanceled.
    void cancelRoutePlan();
    bool isPlanning() const { return planning_; }
    // The route of the last finished plan.
    std::optional<DrivingRoute> plannedRoute() const { return route_; }

    // Shows the guidance window for the planned route (landscape when allowed); false when no
    // route is planned or the type is unknown. A window already showing is replaced.
    bool showNaviUI(int guideType, NaviUIDelegate *delegate, bool landscape);
    NavigationGuideWindow *guideWindow() const;

signals:
    void guideWindowShown(NavigationGuideWindow *window);

private:
    NavigationManager() = default;
    void fail(int code, const QString &message, const QVariantMap &userInfo, WeakDelegate<NaviRoutePlanDelegate> delegate);

    bool planning_ = false;
    quint64 plan_ = 0;
    QVariantMap userInfo_;
    WeakDelegate<NaviRoutePlanDelegate> delegate_;
    std::optional<DrivingRoute> route_;
    QPointer<NavigationGuideWindow> window_;
};
