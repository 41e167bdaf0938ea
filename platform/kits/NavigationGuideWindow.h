#pragma once

#include "MapView.h"
#include "NavigationManager.h"
#include "RouteMatcher.h"
#include "RoutePlanner.h"
#include "SpeechSynthesizer.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class LocationService;
class PhoneWindow;
class QLabel;
class QPushButton;

// The navigation kit's own full-screen guidance window (landscape when allowed). It follows the
// planned route with the positions of the location kit's source, shows the next turn with its
// distance, the distance and time left and the arrival time, and speaks the instructions with a
// synthesiser of its own: the opening and the first instruction at once, every further turn
// 200 m before it (turns close behind it in the same sentence), the arrival within 30 m of the end
// or where the route leaves the street for an end beside it. Fixes stray 20 to 40 m in a city:
// each is matched to the stretch of the route beside which the car drives its way (RouteMatcher),
// and the car is shown there, on the street. A car that leaves the route (farther from it than
// kOffRouteDistance, or, for kOffRouteFixes fixes in a row, kLeavingDistance from it while driving
// beside no stretch of its way, as past a turn it did not take) gets no later step and no end: the
// panel shows that the route is being planned again, and it is, from where the car is on the street
// it drives along, setting off the way it is moving; the new route counts its distances from where
// the car is when it comes. It is one of the app's own windows (the app stays active while it has
// the focus); it closes when the driver ends it, and the phone's window, which it opened over,
// gets the focus back. While it shows, the phone's window counts as covered (PhoneWindow::isCovered).
class NavigationGuideWindow : public QWidget, public MapViewDelegate, public SpeechSynthesizerDelegate {
    Q_OBJECT
public:
    static constexpr double kAnnounceDistance = 200;
    static constexpr double kArrivalDistance = 30;
    static constexpr double kOffRouteDistance = RouteMatcher::kStray;
    static constexpr double kLeavingDistance = RouteMatcher::kInCrossing;
    static constexpr int kOffRouteFixes = 2;
    // Metres past the end of a step within which the car is still at its corner.
    static constexpr double kAtCorner = 2;

    // The sign of the turn panel: the arrow of the next manoeuvre, the flag at the end, or the mark
    // of a route being planned again.
    enum class TurnSign { Straight, Right, Left, TurnBack, End, Replanning };
    Q_ENUM(TurnSign)
    // The arrow for going on from a stretch heading `from` into one heading `to` (direction codes,
    // twelfths of a turn clockwise from north, any whole number).
    static TurnSign turnSign(int from, int to);

    NavigationGuideWindow(const DrivingRoute &route, NaviUIDelegate *delegate, bool landscape);
    ~NavigationGuideWindow() override;

    // Shows the window, starts following and speaks the opening.
    void start();
    // The driver ends guidance: the window closes and the delegate is told.
    void endNavigation();

    const DrivingRoute &route() const { return route_; }
    MapView *mapView() const { return map_; }
    int currentStep() const { return step_; }
    // From the driver, along the route, to its end.
    double remainingDistance() const;
    bool hasArrived() const { return arrived_; }
    bool isReplanning() const { return replanning_; }
    // The sign the turn panel draws now.
    TurnSign shownTurn() const;
    // Every text handed to the voice, in order.
    QStringList spokenTexts() const { return spoken_; }
    // The window as the phone shows it, at the screen's scale.
    QImage snapshot() const;

    // MapViewDelegate
    AnnotationView *viewForAnnotation(MapView *map, const Annotation &annotation) override;
    PolylineView *viewForOverlay(MapView *map, const Overlay &overlay) override;
    // SpeechSynthesizerDelegate
    void onCompleted(const SpeechError &error, quint64 utterance) override;

signals:
    void ended();

protected:
    void closeEvent(class QCloseEvent *event) override;
    void resizeEvent(class QResizeEvent *event) override;
    void showEvent(class QShowEvent *event) override;
    void hideEvent(class QHideEvent *event) override;

private:
    void takeRoute(const DrivingRoute &route);
    void takeFix(const QGeoPositionInfo &fix);
    // Metres from the driver to the point `along` metres along the route.
    double distanceFromDriver(double along) const;
    // `heading`: the way the driver is moving, degrees clockwise from north, when known.
    void replanFrom(MapCoordinate here, std::optional<double> heading);
    // Shows the place in the middle of the part of the map that shows.
    void centreMapOn(MapCoordinate place, bool animated);
    void speak(const QString &text);
    void updatePanels();
    void layoutPanels();

    DrivingRoute route_;
    WeakDelegate<NaviUIDelegate> delegate_;
    QVector<MapPoint> line_;
    QVector<double> along_;     // metres along the route at each point of line_
    QVector<double> stepEnds_;  // metres along the route where each step ends
    double progress_ = 0;       // metres along the route the driver has come, at most
    double driverAlong_ = 0;    // metres along the route of the driver's nearest point, last fix
    double driverOff_ = 0;      // metres from the driver to that point
    int step_ = 0;
    int announced_ = 0;         // the last step whose turn was announced
    int offRoute_ = 0;          // fixes in a row off the route; none of its steps is announced
    bool clearlyOff_ = false;   // the last fix lies far from the route
    RouteMatcher matcher_;
    QGeoPositionInfo lastFix_;
    bool arrived_ = false;
    QDateTime arrivedAt_;
    bool replanning_ = false;
    bool ended_ = false;
    quint64 replan_ = 0;

    MapView *map_ = nullptr;
    QWidget *turnPanel_ = nullptr;
    QLabel *turnDistance_ = nullptr;
    QLabel *turnText_ = nullptr;
    QWidget *turnIcon_ = nullptr;
    QWidget *bottomBar_ = nullptr;
    QLabel *remaining_ = nullptr;
    QLabel *arrival_ = nullptr;
    QPushButton *exit_ = nullptr;
    LocationService *locator_ = nullptr;
    SpeechSynthesizer *voice_ = nullptr;
    QStringList queue_;
    QStringList spoken_;
    QPointer<PhoneWindow> phone_; // the window guidance opened over
};
