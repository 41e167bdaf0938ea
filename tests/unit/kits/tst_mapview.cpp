// The map kit's map view: region and conversions, annotations and their reuse, lines, the scale
// bar, the own-position mark, drags, and a picture of a map.
#include "Clock.h"
#include "MapView.h"
#include "PaintCounter.h"
#include "PanGestureRecognizer.h"
#include "StreetGrid.h"
#include "UiTest.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {
// Most tests centre the map on this coordinate.
const MapCoordinate kTiananmen{39.9087, 116.3975};

// Hands out annotation views under the reuse identifier "mark", taking a pooled view first. The
// made field counts only newly built views, so tests can tell reuse from creation. Overlays get a
// blue-stroked PolylineView whose width comes from lineWidth.
class LookDelegate : public MapViewDelegate {
public:
    int made = 0;
    double lineWidth = 3;
    AnnotationView *viewForAnnotation(MapView *map, const Annotation &a) override
    {
        AnnotationView *view = map->dequeueReusableAnnotationView(QStringLiteral("mark"));
        if (!view) {
            view = new AnnotationView(a, QStringLiteral("mark"));
            ++made;
        }
        // A 20x30 image with the centre offset at -15 lifts the image by half its height, so its
        // bottom edge stands on the annotation's point.
        QPixmap image(20, 30);
        image.fill(Qt::red);
        view->setImage(image);
        view->setCenterOffset(QPointF(0, -15));
        // A view taken from the pool still holds its old annotation, so it is rebound here on
        // every call.
        view->setAnnotation(a);
        return view;
    }
    PolylineView *viewForOverlay(MapView *, const Overlay &overlay) override
    {
        auto *view = new PolylineView(overlay);
        view->fillColor = QColor(0, 255, 255);
        // The stroke is blue with alpha 178; the line test looks for strongly blue, weakly red
        // pixels on the line.
        view->strokeColor = QColor(0, 0, 255, 178);
        view->lineWidth = lineWidth;
        return view;
    }
};

// Wraps a coordinate and an optional title in a new PointAnnotation, returned as the shared
// Annotation that the map stores.
Annotation annotationAt(MapCoordinate c, const QString &title = {})
{
    auto a = std::make_shared<PointAnnotation>();
    a->coordinate = c;
    a->title = title;
    return a;
}

QGeoPositionInfo fixAt(MapCoordinate c)
{
    // A position fix at the coordinate, stamped with the current UTC time.
    return QGeoPositionInfo(QGeoCoordinate(c.latitude, c.longitude), QDateTime::currentDateTimeUtc());
}
} // namespace

class MapViewTest : public QObject {
    Q_OBJECT
private slots:
    void pointsAndCoordinatesConvertBothWays_data();
    void pointsAndCoordinatesConvertBothWays();
    void zoomLevelSetsTheScaleOfTheMap();
    void visibleRectWithMarginsKeepsTheRectInsideThem();
    void animatedCentringEndsOnTheClock();
    void annotationViewsSitOnTheirPointAndAreReused();
    void linesTakeTheirLookFromTheDelegate();
    void scaleBarShowsARoundLength_data();
    void scaleBarShowsARoundLength();
    void ownPositionNeedsShowingTrackingAndAFix();
    void dragMovesTheMapUnlessARecognizerTakesIt();
    void dragFromAPinMovesTheMapAndATapOnItStaysATap_data();
    void dragFromAPinMovesTheMapAndATapOnItStaysATap();
    void streetNamesStandApartAndAboveTheRoute_data();
    void streetNamesStandApartAndAboveTheRoute();
    void movedMapDrawsAsAFreshOne_data();
    void movedMapDrawsAsAFreshOne();
    void followedCarPaintsOnlyWhileItMoves();
    void rotatedImageKeepsItsCanvas();
    void pictureOfAMap();
};

void MapViewTest::pointsAndCoordinatesConvertBothWays_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("street level, a corner") << 19.0 << QPointF(0, 0);
    QTest::newRow("city, off centre") << 12.5 << QPointF(300, 40);
    QTest::newRow("fractional zoom") << 15.7 << QPointF(17.5, 260.25);
}

// Whatever the zoom, the centre coordinate must map to the middle of the 375x300 view, (187.5,
// 150). An arbitrary point must then survive point to coordinate to point within 1e-4.
void MapViewTest::pointsAndCoordinatesConvertBothWays()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, point);
    MapView map;
    map.resize(375, 300);
    map.setZoomLevel(zoom);
    map.setCenterCoordinate(kTiananmen);
    const QPointF centre = map.convertCoordinate(kTiananmen);
    QVERIFY(std::abs(centre.x() - 187.5) < 1e-6 && std::abs(centre.y() - 150) < 1e-6);
    const QPointF back = map.convertCoordinate(map.convertPoint(point));
    QVERIFY2(std::abs(back.x() - point.x()) < 1e-4 && std::abs(back.y() - point.y()) < 1e-4,
             qPrintable(QStringLiteral("%1,%2").arg(back.x()).arg(back.y())));
    // North is up and east is right.
    const MapCoordinate c = map.convertPoint(QPointF(300, 10));
    // The point (300, 10) lies right of and above the centre, so it must be north and east of it.
    QVERIFY(c.latitude > kTiananmen.latitude);
    QVERIFY(c.longitude > kTiananmen.longitude);
}

void MapViewTest::zoomLevelSetsTheScaleOfTheMap()
{
    MapView map;
    map.resize(400, 400);
    map.setCenterCoordinate(kTiananmen);
    map.setZoomLevel(16);
    const double at16 = map.visibleMapRect().width;
    QCOMPARE(at16, 400 * 16.0); // 2^(20 - 16) map points a point
    map.setZoomLevel(15.7);
    // At zoom 15.7 each point spans 2^(20 - 15.7) = 2^4.3, about 19.7 map points, so the
    // 400-point-wide view covers 400 * 2^4.3.
    QVERIFY(std::abs(map.visibleMapRect().width - 400 * std::exp2(4.3)) < 1e-6);
    // Out-of-range zooms are clamped: 40 becomes kMaxZoomLevel, and -1 further down becomes
    // kMinZoomLevel.
    map.setZoomLevel(40);
    QCOMPARE(map.zoomLevel(), MapView::kMaxZoomLevel);
    // A place that is none (bad data from outside) leaves the map as it was.
    const MapCoordinate before = map.centerCoordinate();
    map.setCenterCoordinate({std::nan(""), 116.4});
    // The NaN zoom is ignored as well, which is why the zoom still reads kMaxZoomLevel two lines
    // below.
    map.setZoomLevel(std::nan(""));
    QCOMPARE(map.centerCoordinate().latitude, before.latitude);
    QCOMPARE(map.zoomLevel(), MapView::kMaxZoomLevel);
    // An annotation at NaN still gets a view, but that view is placed outside the widget's rect.
    auto nowhere = annotationAt({std::nan(""), std::nan("")});
    map.addAnnotation(nowhere);
    QVERIFY(!map.rect().intersects(map.viewForAnnotation(nowhere)->geometry()));
    // Rendering the map with the NaN annotation on it must go through without failing.
    map.grab(); // draws
    map.setZoomLevel(-1);
    QCOMPARE(map.zoomLevel(), MapView::kMinZoomLevel);
}

void MapViewTest::visibleRectWithMarginsKeepsTheRectInsideThem()
{
    MapView map;
    map.resize(375, 400);
    const MapCoordinate a{39.90, 116.38}, b{39.93, 116.42};
    const MapPoint pa = MapGeometry::mapPointForCoordinate(a), pb = MapGeometry::mapPointForCoordinate(b);
    const MapPoint both[] = {pa, pb};
    // The margins are 60 left, top and right and 120 at the bottom, leaving a box of 375 - 120 =
    // 255 by 400 - 180 = 220 points starting at (60, 60).
    map.setVisibleMapRect(MapRect::enclosing(both, 2), QMargins(60, 60, 60, 120), false);
    const QPointF sa = map.convertCoordinate(a), sb = map.convertCoordinate(b);
    const QRectF box = QRectF(sa, sb).normalized();
    const QRectF inner(60, 60, 375 - 120, 400 - 180);
    // A hundredth of a point of slack absorbs floating-point error at the box's edges.
    QVERIFY2(inner.adjusted(-0.01, -0.01, 0.01, 0.01).contains(box), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
    // It fills the margins' box along one side, centred in it.
    QVERIFY(std::abs(box.width() - inner.width()) < 0.01 || std::abs(box.height() - inner.height()) < 0.01);
    QVERIFY(std::abs(box.center().x() - inner.center().x()) < 0.01);
    QVERIFY(std::abs(box.center().y() - inner.center().y()) < 0.01);
}

void MapViewTest::animatedCentringEndsOnTheClock()
{
    // Time moves only through clock->advance, so the animation can be stepped exactly rather than
    // waited for.
    ScopedManualClock clock;
    MapView map;
    map.resize(300, 300);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    const MapCoordinate target{39.92, 116.41};
    map.setCenterCoordinate(target, true);
    QVERIFY(map.isAnimating());
    // Advancing 0.05 s past kAnimationDuration must finish the animation and leave the centre
    // exactly on the target.
    clock->advance(MapView::kAnimationDuration + 0.05);
    QVERIFY(!map.isAnimating());
    QVERIFY(std::abs(map.centerCoordinate().latitude - target.latitude) < 1e-9);
    QVERIFY(std::abs(map.centerCoordinate().longitude - target.longitude) < 1e-9);
    // A plain change while animating stops the animation: the map stays where the change put it.
    map.setCenterCoordinate(kTiananmen, true);
    clock->advance(0.1);
    map.setZoomLevel(14);
    const MapCoordinate stopped = map.centerCoordinate();
    // This shows the 0.1 s of animation had already moved the centre off the target before it
    // stopped.
    QVERIFY(std::abs(stopped.latitude - target.latitude) > 1e-5);
    clock->advance(1);
    QCOMPARE(map.zoomLevel(), 14.0);
    // A further second of clock time must not move the centre, so the animation did not resume.
    QCOMPARE(map.centerCoordinate().latitude, stopped.latitude);
}

void MapViewTest::annotationViewsSitOnTheirPointAndAreReused()
{
    MapView map;
    LookDelegate looks;
    map.setDelegate(&looks);
    map.resize(375, 300);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    auto a = annotationAt(kTiananmen, QStringLiteral("起点"));
    auto b = annotationAt({39.9095, 116.3990});
    map.addAnnotations({a, b});
    // Adding an annotation that is already on the map is ignored, so the count stays 2.
    map.addAnnotation(a); // once only
    QCOMPARE(map.annotations().size(), 2);
    AnnotationView *view = map.viewForAnnotation(a);
    QVERIFY(view);
    QCOMPARE(view->annotation(), a);
    // The image is centred on the point moved by the offset: its foot stands on the point.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5; }; // views sit on whole points
    const QPointF at = map.convertCoordinate(kTiananmen);
    // The view's horizontal centre and bottom edge must both be within half a point of the
    // annotation's point.
    QVERIFY(near(view->geometry().x() + view->width() / 2.0, at.x()));
    QVERIFY(near(view->geometry().y() + view->height(), at.y()));
    // Moving the map moves the views with it.
    map.setCenterCoordinate({39.9100, 116.3975});
    QVERIFY(near(view->geometry().y() + view->height(), map.convertCoordinate(kTiananmen).y()));

    map.removeAnnotations(map.annotations());
    QVERIFY(map.annotations().isEmpty());
    // A removed annotation's view is hidden rather than left on the map.
    QVERIFY(!view->isVisible());
    auto c = annotationAt({39.91, 116.40});
    map.addAnnotation(c);
    // Two views were built, for a and b. The view for c came from the pool filled by the removal,
    // so made did not rise.
    QCOMPARE(looks.made, 2); // the new annotation took a view from the pool
    QCOMPARE(map.viewForAnnotation(c)->annotation(), c);

    // Without a delegate: the kit's pin, standing on its tip.
    map.setDelegate(nullptr);
    auto d = annotationAt(kTiananmen);
    map.addAnnotation(d);
    // qobject_cast yields null unless the map fell back to its own PinAnnotationView.
    auto *pin = qobject_cast<PinAnnotationView *>(map.viewForAnnotation(d));
    QVERIFY(pin);
    QVERIFY(near(pin->geometry().y() + pin->height(), map.convertCoordinate(kTiananmen).y()));
}

void MapViewTest::linesTakeTheirLookFromTheDelegate()
{
    MapView map;
    map.resize(200, 200);
    map.setZoomLevel(15);
    map.setCenterCoordinate(kTiananmen);
    auto undrawn = Polyline::polylineWithCoordinates({kTiananmen, {39.91, 116.40}});
    map.addOverlay(undrawn);
    // With no delegate, an overlay is stored but gets no view.
    QVERIFY(!map.viewForOverlay(undrawn)); // no delegate: the line is not drawn

    LookDelegate looks;
    map.setDelegate(&looks);
    auto line = Polyline::polylineWithCoordinates({{39.905, 116.395}, {39.905, 116.400}, {39.910, 116.400}});
    map.addOverlay(line);
    QCOMPARE(line->pointCount(), 3);
    PolylineView *view = map.viewForOverlay(line);
    QVERIFY(view);
    // The width is LookDelegate's default of 3.
    QCOMPARE(view->lineWidth, 3.0);
    // The line is on the picture in its colours.
    map.setCenterCoordinate({39.905, 116.3975});
    const QImage picture = map.grab().toImage();
    const QPointF mid = map.convertCoordinate({39.905, 116.3975});
    const QColor onLine = picture.pixelColor(mid.toPoint());
    // The blue-over-base test tolerates antialiasing and the stroke's alpha without demanding an
    // exact colour.
    QVERIFY2(onLine.blue() > 200 && onLine.red() < 80, qPrintable(onLine.name()));
    map.removeOverlays(map.overlays());
    QVERIFY(map.overlays().isEmpty());
}

void MapViewTest::scaleBarShowsARoundLength_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("street") << 19.0;
    QTest::newRow("district") << 16.0;
    QTest::newRow("city") << 11.3;
}

void MapViewTest::scaleBarShowsARoundLength()
{
    QFETCH(double, zoom);
    MapView map;
    map.resize(375, 400);
    map.setCenterCoordinate(kTiananmen);
    map.setZoomLevel(zoom);
    map.setShowsScale(true);
    const double meters = map.scaleBarMeters();
    // The mantissa is the metres divided by the largest power of ten not above them: 200 m gives
    // 200 / 100 = 2 and 5000 m gives 5. Only 1, 2 or 5 pass, so the bar shows round lengths.
    const double mantissa = meters / std::pow(10.0, std::floor(std::log10(meters)));
    QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9,
             qPrintable(QString::number(meters)));
    // The bar length is kept between 30 and 80 points; the extra 0.0001 absorbs rounding at the
    // upper end.
    QVERIFY(map.scaleBarLength() > 30 && map.scaleBarLength() <= 80.0001);
    // The bar's length is its metres at the map's scale.
    const double metersPerPoint = map.mapPointsPerPoint() / MapGeometry::mapPointsPerMeterAtLatitude(kTiananmen.latitude);
    QVERIFY(std::abs(map.scaleBarLength() * metersPerPoint - meters) < 1e-6 * meters);
}

void MapViewTest::ownPositionNeedsShowingTrackingAndAFix()
{
    MapView map;
    map.resize(300, 300);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    map.show();
    map.setShowsUserLocation(true);
    map.setUserTrackingMode(MapView::UserTrackingMode::Heading);
    // Showing and tracking are both on, but the mark stays hidden until a fix arrives.
    QVERIFY(!map.isUserLocationVisible()); // no fix yet
    const MapCoordinate here{39.9092, 116.3980};
    map.updateLocationData(fixAt(here));
    QVERIFY(map.isUserLocationVisible());
    QCOMPARE(map.userLocationPoint(), map.convertCoordinate(here));
    // Heading mode leaves the centre alone even after the fix, unlike the Follow mode used further
    // down.
    QCOMPARE(map.centerCoordinate().latitude, kTiananmen.latitude); // heading mode leaves the map where it is
    map.setShowsUserLocation(false);
    QVERIFY(!map.isUserLocationVisible());
    map.setShowsUserLocation(true);
    QVERIFY(map.isUserLocationVisible());
    map.setUserTrackingMode(MapView::UserTrackingMode::None);
    // Turning tracking to None hides the mark even though showing is still on.
    QVERIFY(!map.isUserLocationVisible());
}

void MapViewTest::dragMovesTheMapUnlessARecognizerTakesIt()
{
    MapView map;
    map.resize(300, 300);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    map.show();
    // The window must be exposed before synthetic mouse events reach the widget.
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    const MapCoordinate before = map.centerCoordinate();
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(150, 150));
    // Five moves of 10 points to the right carry the finger from x 150 to x 200.
    for (int i = 1; i <= 5; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(150 + 10 * i, 150), map.mapToGlobal(QPointF(150 + 10 * i, 150)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &move);
    }
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(200, 150));
    // The place under the finger moved with it: the centre is now further west.
    QVERIFY(map.centerCoordinate().longitude < before.longitude);
    const QPointF start = map.convertCoordinate(before);
    // The old centre must end up at x 200, the full 50-point drag, or at x 192, which is the drag
    // less 8 points.
    QVERIFY2(std::abs(start.x() - (150 + 50 - 8)) < 1.0 || std::abs(start.x() - 200) < 1.0, qPrintable(QString::number(start.x())));

    // With a recognizer the map leaves the moving to it.
    auto *pan = new PanGestureRecognizer(&map);
    map.addGestureRecognizer(pan);
    QList<PanGestureRecognizer::State> states;
    QList<QPointF> translations;
    // Each callback records the recognizer's state and its translation so far.
    connect(pan, &PanGestureRecognizer::action, this, [&](PanGestureRecognizer *r) {
        states << r->state();
        translations << r->translationInView();
    });
    const MapCoordinate still = map.centerCoordinate();
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(150, 150));
    for (int i = 1; i <= 3; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(150, 150 + 10 * i), map.mapToGlobal(QPointF(150, 150 + 10 * i)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&map, &move);
    }
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(150, 180));
    // The vertical drag did not move the map, because the recognizer took it.
    QCOMPARE(map.centerCoordinate().latitude, still.latitude);
    // Three moves and a release give four actions: the first move begins the gesture, the next two
    // change it, and the release ends it.
    QCOMPARE(states, (QList<PanGestureRecognizer::State>{PanGestureRecognizer::State::Began, PanGestureRecognizer::State::Changed,
                                                         PanGestureRecognizer::State::Changed, PanGestureRecognizer::State::Ended}));
    QCOMPARE(translations.last(), QPointF(0, 30));
}

void MapViewTest::dragFromAPinMovesTheMapAndATapOnItStaysATap_data()
{
    QTest::addColumn<bool>("recognizer");
    QTest::newRow("the map's own drag") << false;
    QTest::newRow("a drag recognizer on the map") << true;
}

void MapViewTest::dragFromAPinMovesTheMapAndATapOnItStaysATap()
{
    QFETCH(bool, recognizer);
    MapView map;
    LookDelegate looks;
    map.setDelegate(&looks);
    map.resize(300, 300);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    const Annotation pin = annotationAt(kTiananmen, QStringLiteral("上车地点"));
    map.addAnnotation(pin);
    AnnotationView *view = map.viewForAnnotation(pin);
    QVERIFY(view);
    // Callouts must be allowed on the view, or the tap below could not select it.
    view->setCanShowCallout(true);
    // As the order screen does: the recognizer's owner moves the map with the finger.
    QList<PanGestureRecognizer::State> states;
    QPointF moved;
    if (recognizer) {
        auto *pan = new PanGestureRecognizer(&map);
        map.addGestureRecognizer(pan);
        connect(pan, &PanGestureRecognizer::action, this, [&](PanGestureRecognizer *r) {
            states << r->state();
            // moved keeps the previous translation, so each action applies only the change since
            // the last one. Recentring on the point that was at (150, 150) minus that change
            // shifts the content by the change in the 300x300 view.
            const QPointF change = r->translationInView() - moved;
            moved = r->translationInView();
            map.setCenterCoordinate(map.convertPoint(QPointF(150, 150) - change));
        });
    }
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    // Events go to the window rather than the map widget, so they are dispatched to whichever
    // child is under the point, as a real finger would be.
    QWindow *window = map.windowHandle();

    // The finger comes down on the pin and drags: the pin's place goes along with it.
    const QPoint from = view->geometry().center();
    // This confirms the press lands on the pin's view and not on the map behind it.
    QCOMPARE(map.childAt(from), view);
    // The drag is (-60, 40) points, made in six equal steps.
    const QPoint to = from + QPoint(-60, 40);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(window, from + (to - from) * i / 6);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    const QPointF pinAt = map.convertCoordinate(kTiananmen);
    // The pin started at the view centre (150, 150), so it must end near (90, 190).
    QVERIFY2(QLineF(pinAt, QPointF(150, 150) + (to - from)).length() < 1.0,
             qPrintable(QStringLiteral("%1, %2").arg(pinAt.x()).arg(pinAt.y())));
    if (recognizer) {
        QCOMPARE(states.first(), PanGestureRecognizer::State::Began);
        QCOMPARE(states.last(), PanGestureRecognizer::State::Ended);
    }
    // A drag is no tap: no callout.
    QVERIFY(!map.selectedAnnotationView());

    // A tap on the pin shows its callout and moves nothing; a tap beside it hides the callout.
    const MapCoordinate still = map.centerCoordinate();
    const QPoint on = view->geometry().center();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, on);
    QCOMPARE(map.selectedAnnotationView(), view);
    // The callout is found by its object name, "mapCallout".
    QVERIFY(map.findChild<QWidget *>(QStringLiteral("mapCallout"))->isVisible());
    QCOMPARE(map.centerCoordinate().latitude, still.latitude);
    QCOMPARE(map.centerCoordinate().longitude, still.longitude);
    // (20, 280) is near the bottom-left corner, well away from the pin, so this click falls on the
    // bare map.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 280));
    QVERIFY(!map.selectedAnnotationView());
}

void MapViewTest::streetNamesStandApartAndAboveTheRoute_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("atCrossing"); // where two expressways cross, else in town
    // Three view sizes times four zooms times two places give 24 rows.
    for (const QSize size : {QSize(320, 424), QSize(375, 420), QSize(480, 264)}) {
        for (const double zoom : {13.0, 14.5, 16.0, 17.0}) {
            QTest::addRow("%dx%d zoom %.1f at a crossing", size.width(), size.height(), zoom) << size << zoom << true;
            QTest::addRow("%dx%d zoom %.1f in town", size.width(), size.height(), zoom) << size << zoom << false;
        }
    }
}

void MapViewTest::streetNamesStandApartAndAboveTheRoute()
{
    QFETCH(QSize, size);
    QFETCH(double, zoom);
    QFETCH(bool, atCrossing);
    const MapPoint town = MapGeometry::mapPointForCoordinate(kTiananmen);
    const double expressways = StreetGrid::spacing(StreetGrid::Expressway);
    // Each axis of the town's map point is rounded to the nearest multiple of the expressway
    // spacing. For example, with a spacing of 1000 map points, an x of 123456 becomes 123000.
    const MapCoordinate centre = atCrossing
        ? MapGeometry::coordinateForMapPoint({std::round(town.x / expressways) * expressways, std::round(town.y / expressways) * expressways})
        : kTiananmen;
    MapView map;
    LookDelegate looks;
    looks.lineWidth = 14; // wider than a name
    map.setDelegate(&looks);
    map.resize(size);
    map.setZoomLevel(zoom);
    map.setCenterCoordinate(centre);
    // A marker where the first name would be written: the name moves out from under it.
    const QVector<MapView::StreetLabel> unmarked = map.streetLabels();
    QVERIFY(!unmarked.isEmpty());
    // The marker is placed at the centre of the first label, so its view covers where that name
    // was written.
    const Annotation marker = annotationAt(map.convertPoint(unmarked.first().rect.center()));
    map.addAnnotation(marker);
    const QRect markerBox = map.viewForAnnotation(marker)->geometry();
    // The labels are read again after the marker was added, and are checked against it.
    const QVector<MapView::StreetLabel> labels = map.streetLabels();
    QVERIFY(!labels.isEmpty());
    for (int i = 0; i < labels.size(); ++i) {
        // Every label must lie inside the view, be clear of the marker, and overlap no other
        // label; the inner loop checks each pair once.
        QVERIFY2(QRectF(map.rect()).contains(labels[i].rect), qPrintable(labels[i].text));
        QVERIFY2(!labels[i].rect.intersects(markerBox), qPrintable(labels[i].text));
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].rect.intersects(labels[j].rect), qPrintable(labels[i].text + QStringLiteral(" over ") + labels[j].text));
    }

    // A route along the street of each name, across the whole view: the name is still written on it.
    for (const MapView::StreetLabel &label : labels) {
        const QPointF c = label.rect.center();
        // A vertical label gets a top-to-bottom route through its centre and a horizontal one a
        // left-to-right route, so each route lies under its name.
        const QPointF a = label.vertical ? QPointF(c.x(), 0) : QPointF(0, c.y());
        const QPointF b = label.vertical ? QPointF(c.x(), size.height()) : QPointF(size.width(), c.y());
        map.addOverlay(Polyline::polylineWithCoordinates({map.convertPoint(a), map.convertPoint(b)}));
    }
    // Rendering at a device pixel ratio of 2 doubles every point, so each label rect is doubled to
    // find its pixels.
    QImage picture(size * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    map.render(&picture);
    for (const MapView::StreetLabel &label : labels) {
        const QRect box(label.rect.topLeft().toPoint() * 2, label.rect.bottomRight().toPoint() * 2);
        int written = 0; // dark grey pixels: only names are drawn in that
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor px = picture.pixelColor(x, y);
                // A pixel counts when its red is below 160 and all three channels are within 12 of
                // each other, which is dark grey. The blue route does not count.
                written += px.red() < 160 && std::abs(px.red() - px.green()) < 12 && std::abs(px.red() - px.blue()) < 12;
            }
        }
        // More than 4 such pixels per character means the name was drawn on top of the route, not
        // hidden under it.
        QVERIFY2(written > 4 * label.text.size(), qPrintable(label.text));
    }
}

void MapViewTest::movedMapDrawsAsAFreshOne_data()
{
    QTest::addColumn<QPoint>("move");   // points, east and south
    QTest::addColumn<double>("zoom");   // after the move
    QTest::addColumn<double>("scale");
    QTest::newRow("a little, 2x") << QPoint(7, -5) << 16.0 << 2.0;
    QTest::newRow("a little, 3x") << QPoint(-11, 13) << 16.0 << 3.0;
    QTest::newRow("out of the drawn streets") << QPoint(260, 190) << 16.0 << 2.0;
    QTest::newRow("zoomed") << QPoint(3, 4) << 17.0 << 2.0;
}

// The street layer drawn once and moved with the map gives the picture the map drawn afresh gives,
// names, lines and markers on it included.
void MapViewTest::movedMapDrawsAsAFreshOne()
{
    QFETCH(QPoint, move);
    QFETCH(double, zoom);
    QFETCH(double, scale);
    LookDelegate looks;
    // Both maps get the same size, delegate, scale bar, line and annotation, so they differ only
    // in how they reached their final view.
    const auto dress = [&](MapView &map) {
        map.setDelegate(&looks);
        map.resize(375, 420);
        map.setShowsScale(true);
        map.addOverlay(Polyline::polylineWithCoordinates({{39.9080, 116.3950}, {39.9080, 116.4000}, {39.9110, 116.4000}}));
        map.addAnnotation(annotationAt({39.9110, 116.4000}, QStringLiteral("终点")));
    };
    // The picture is rendered at the given scale into an image of map.size() times scale pixels.
    const auto picture = [scale](MapView &map) {
        QImage image(map.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        map.render(&image);
        return image;
    };
    MapView moved;
    dress(moved);
    moved.setZoomLevel(16);
    moved.setCenterCoordinate(kTiananmen);
    // This first render happens at zoom 16 on kTiananmen, before the move.
    picture(moved); // draws the streets
    const MapPoint from = MapGeometry::mapPointForCoordinate(kTiananmen);
    const double mpp = moved.mapPointsPerPoint();
    // The move in points is turned into map points. At zoom 16 there are 16 map points per point,
    // so 7 points east is 112 map points.
    const MapCoordinate to = MapGeometry::coordinateForMapPoint({from.x + move.x() * mpp, from.y + move.y() * mpp});
    moved.setCenterCoordinate(to);
    // The zoom is set after the move, so the "zoomed" row also changes scale on top of the already
    // drawn streets.
    moved.setZoomLevel(zoom);

    MapView fresh;
    dress(fresh);
    fresh.setZoomLevel(zoom);
    fresh.setCenterCoordinate(to);
    // The images must match pixel for pixel.
    QVERIFY(picture(moved) == picture(fresh));
}

// A map that follows a car paints while it glides to each fix and not at all between fixes: no
// timer runs while nothing on it moves.
void MapViewTest::followedCarPaintsOnlyWhileItMoves()
{
    ScopedManualClock clock;
    MapView map;
    map.resize(300, 300);
    map.setZoomLevel(16);
    map.setShowsScale(true);
    map.setShowsUserLocation(true);
    map.setUserTrackingMode(MapView::UserTrackingMode::Follow);
    map.updateLocationData(fixAt(kTiananmen));
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    // One second of clock time plus an event pass lets the first follow animation settle before
    // any paints are counted.
    clock->advance(1);
    QCoreApplication::processEvents();
    int paints = 0;
    // Every paint of the map adds one to paints.
    PaintCounter counter(&map, &paints);
    for (int second = 0; second < 3; ++second) {
        paints = 0;
        // Each second the car sits another 0.0001 degrees further east.
        const double east = 0.0001 * (second + 1);
        map.updateLocationData(fixAt({kTiananmen.latitude, kTiananmen.longitude + east}));
        for (int frame = 0; frame < 60; ++frame) {
            clock->advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        // It glided over a number of frames, and is where the car is.
        QVERIFY2(paints >= 10, qPrintable(QString::number(paints)));
        QVERIFY(!map.isAnimating());
        QVERIFY(std::abs(map.centerCoordinate().longitude - (kTiananmen.longitude + east)) < 1e-9);
        paints = 0;
        // Five idle seconds between fixes must bring no paint at all.
        clock->advance(5);
        QCoreApplication::processEvents();
        QCOMPARE(paints, 0);
    }
}

void MapViewTest::rotatedImageKeepsItsCanvas()
{
    QPixmap arrow(20, 10);
    arrow.fill(Qt::transparent);
    {
        QPainter p(&arrow);
        p.fillRect(QRect(0, 0, 10, 10), Qt::red); // the left half
    }
    const QImage quarter = imageRotatedByDegrees(arrow, 90).toImage();
    // A quarter turn keeps the 20x10 canvas instead of swapping it to 10x20.
    QCOMPARE(quarter.size(), QSize(20, 10));
    // Turned a quarter clockwise about the centre: the left half now lies above the centre line.
    QVERIFY(qAlpha(quarter.pixel(10, 1)) > 200);
    QCOMPARE(qAlpha(quarter.pixel(10, 8)), 0);
    const QImage none = imageRotatedByDegrees(arrow, 0).toImage();
    // A zero turn leaves the left half red at (2, 5).
    QCOMPARE(none.pixelColor(2, 5), QColor(Qt::red));
    QVERIFY(!MapView::resourceFolder().isEmpty());
    // The resource folder must be set and must hold the direction icon as a loadable image.
    QVERIFY(!QPixmap(MapView::resourceFolder() + QStringLiteral("/images/icon_direction.png")).isNull());
}

void MapViewTest::pictureOfAMap()
{
    MapView map;
    LookDelegate looks;
    map.setDelegate(&looks);
    map.resize(375, 420);
    map.setZoomLevel(16);
    map.setCenterCoordinate(kTiananmen);
    map.setShowsScale(true);
    map.setShowsUserLocation(true);
    map.setUserTrackingMode(MapView::UserTrackingMode::Heading);
    // The fix is at the route's starting point, so the own-position mark appears in the picture.
    map.updateLocationData(fixAt({39.9080, 116.3950}));
    map.addOverlay(Polyline::polylineWithCoordinates({{39.9080, 116.3950}, {39.9080, 116.4000}, {39.9110, 116.4000}}));
    map.addAnnotation(annotationAt({39.9110, 116.4000}, QStringLiteral("终点")));
    QImage picture(map.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    map.render(&picture);
    const QString folder = UiTest::screenshotFolder();
    // mkpath creates the screenshot folder if it does not exist, so the save can succeed.
    QDir().mkpath(folder);
    QVERIFY(picture.save(folder + QStringLiteral("/kit-map.png")));
    // A light base with streets on it, not a blank.
    QSet<QRgb> colours;
    // Every 7th pixel in both directions is sampled; more than 8 distinct colours means more than
    // a flat fill.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    QVERIFY(colours.size() > 8);
}

QTEST_MAIN(MapViewTest)
#include "tst_mapview.moc"
