#pragma once

#include "MapAnnotations.h"
#include "MapGeometry.h"

#include <QGeoPositionInfo>
#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class Animation;
class MapView;
class PanGestureRecognizer;

// Asked for the looks of what the map shows; every operation is optional.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate();
    // The view of an annotation (made or dequeued by the delegate; the map takes it). nullptr: the
    // kit's default pin.
    virtual AnnotationView *viewForAnnotation(MapView *map, const Annotation &annotation) { return nullptr; }
    // The look of a line (the map takes it). nullptr: the line is not drawn.
    virtual PolylineView *viewForOverlay(MapView *map, const Overlay &overlay) { return nullptr; }
};

// The map kit's map view: spherical Mercator over a street grid of our own (StreetGrid), drawn as a
// calm base map that moves and scales with the map. Zoom levels are fractional, 3 to 21: at level
// z one point covers 2^(20 - z) map points (level 19 is street level). On top of the base: lines,
// then annotation views, then the own-position mark; a scale bar sits at the bottom left.
//
// A drag moves the map and the mouse wheel zooms it, unless a drag recognizer has been added to the
// map (addGestureRecognizer): then the recognizer's owner moves the map. A drag that starts on an
// annotation view moves the map all the same; a tap on one stays the view's.
//
// Painting is kept cheap, since a map that follows a moving car paints many frames a second: the
// streets and the lines on them are drawn once into a picture a margin larger than the view, which
// each frame only places (drawn again when the zoom, the size, the scale or the lines change or the
// view leaves it; one picture, not a second without the lines, to keep the memory down); the street
// names, the own-position mark and the scale bar are drawn once each and placed. Nothing repaints
// while nothing on the map changes, nor while another window covers the phone's window it lies in
// (guidance): it keeps following then and shows where it is in one frame once uncovered. A line's look is read when it is added.
class MapView : public QWidget {
    Q_OBJECT
public:
    // The kit's tracking codes: 0 no own position mark, 1 the mark with its heading (the map does
    // not move), 2 the mark and the map keeps it in the centre.
    enum class UserTrackingMode { None = 0, Heading = 1, Follow = 2 };
    static constexpr double kMinZoomLevel = 3;
    static constexpr double kMaxZoomLevel = 21;
    static constexpr double kAnimationDuration = 0.35;

    explicit MapView(QWidget *parent = nullptr);
    ~MapView() override;

    // The kit's resource folder ("images/icon_direction.png" and the like lie in it), or an empty
    // text when it is missing.
    static QString resourceFolder();

    void setDelegate(MapViewDelegate *delegate) { delegate_ = delegate; }
    MapViewDelegate *delegate() const { return delegate_; }

    // --- region ---
    double zoomLevel() const { return zoom_; }
    void setZoomLevel(double level);
    MapCoordinate centerCoordinate() const;
    void setCenterCoordinate(MapCoordinate center, bool animated = false);
    MapRect visibleMapRect() const;
    void setVisibleMapRect(const MapRect &rect, bool animated = false);
    // Fits the rectangle into the view less the padding (points at top, left, bottom, right).
    void setVisibleMapRect(const MapRect &rect, const QMargins &edgePadding, bool animated);
    // Map points one point of the view covers.
    double mapPointsPerPoint() const;
    bool isAnimating() const;

    QPointF convertCoordinate(MapCoordinate coordinate) const;
    MapCoordinate convertPoint(QPointF point) const;
    QPointF convertMapPoint(MapPoint point) const;

    // --- street names ---
    // A street's name as the map writes it: across the view along the street (`vertical` for a
    // north-south one), in `rect`, in view points.
    struct StreetLabel {
        QString text;
        bool vertical = false;
        QRectF rect;
    };
    // The names drawn now: the bigger streets' first, none over another nor under a marker or the
    // scale bar, each whole in the view.
    QVector<StreetLabel> streetLabels() const;

    // --- scale bar ---
    void setShowsScale(bool shows);
    bool showsScale() const { return showsScale_; }
    // The bar's length in metres and in points, as drawn now.
    double scaleBarMeters() const;
    double scaleBarLength() const;

    // --- own position ---
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return showsUserLocation_; }
    void setUserTrackingMode(UserTrackingMode mode);
    UserTrackingMode userTrackingMode() const { return trackingMode_; }
    // A fix from a location service for the own-position mark.
    void updateLocationData(const QGeoPositionInfo &location);
    QGeoPositionInfo userLocation() const { return userLocation_; }
    // Whether the mark is drawn now (shown, with a fix) and where.
    bool isUserLocationVisible() const;
    QPointF userLocationPoint() const;

    // --- annotations ---
    void addAnnotation(const Annotation &annotation);
    void addAnnotations(const QVector<Annotation> &annotations);
    void removeAnnotation(const Annotation &annotation);
    void removeAnnotations(const QVector<Annotation> &annotations);
    QVector<Annotation> annotations() const { return annotations_; }
    AnnotationView *viewForAnnotation(const Annotation &annotation) const;
    // A view that went back to the pool with that identifier, or nullptr.
    AnnotationView *dequeueReusableAnnotationView(const QString &identifier);
    // How far the annotation views reach beyond their points, at most, on each side (a pin that
    // stands on its point reaches its height above it): the padding that keeps them whole when the
    // map fits their points.
    QMargins annotationViewReach() const;
    // The annotation view whose callout shows, if any.
    AnnotationView *selectedAnnotationView() const { return selected_; }

    // --- overlays ---
    void addOverlay(const Overlay &overlay);
    void removeOverlay(const Overlay &overlay);
    void removeOverlays(const QVector<Overlay> &overlays);
    QVector<Overlay> overlays() const;
    PolylineView *viewForOverlay(const Overlay &overlay) const;

    // --- appear and disappear steps ---
    void viewWillAppear();
    void viewWillDisappear();
    bool isActive() const { return active_; }

    // Takes the drags (see the class note). The recognizer belongs to the map.
    void addGestureRecognizer(PanGestureRecognizer *recognizer);

signals:
    void regionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setRegion(MapPoint center, double zoom);
    void animateTo(MapPoint center, double zoom);
    void stopAnimation();
    // Whether the map's window is covered (PhoneWindow::isCovered): then the map keeps its state
    // but paints nothing and glides nowhere, and shows the state it reached once uncovered.
    bool heldBack();
    void coveredChanged(bool covered);
    void layoutOverlayWidgets();
    void placeAnnotationView(AnnotationView *view);
    void showCallout(AnnotationView *view);
    void hideCallout();
    // The street layer placed under the view, drawn again first when it does not cover the view at
    // the painter's scale.
    void drawBaseMap(class QPainter &painter);
    // The street layer of `area` (map points), with the lines on it, into a picture `scale` pixels
    // a point.
    QPixmap streetLayer(const MapRect &area, double scale) const;
    // The lines, `origin` (map points) at the painter's 0,0.
    void drawOverlays(class QPainter &painter, MapPoint origin) const;
    void drawStreetLabels(class QPainter &painter);
    // Every line of the street class (a StreetGrid::Class) that crosses the view: a north-south one
    // (`vertical`) at its x, an east-west one at its y, in view points, with its lane index.
    void forEachVisibleLine(int streetClass, const std::function<void(bool vertical, qint64 lane, double at)> &visit) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    MapViewDelegate *delegate_ = nullptr;
    MapPoint center_;
    double zoom_ = 12;
    QPointer<Animation> animation_;
    bool showsScale_ = false;
    bool showsUserLocation_ = false;
    UserTrackingMode trackingMode_ = UserTrackingMode::None;
    QGeoPositionInfo userLocation_;
    bool active_ = false;

    QVector<Annotation> annotations_;
    QHash<PointAnnotation *, QPointer<AnnotationView>> views_;
    QMultiHash<QString, QPointer<AnnotationView>> reusePool_;
    QPointer<AnnotationView> selected_;
    struct OverlayEntry {
        Overlay overlay;
        std::unique_ptr<PolylineView> view;
    };
    std::vector<OverlayEntry> overlays_;

    QWidget *userMark_ = nullptr;
    QWidget *scaleBar_ = nullptr;
    QWidget *callout_ = nullptr;
    // The street layer as last drawn: the map rect it shows, at which zoom and scale.
    QPixmap streets_;
    MapRect streetsArea_;
    double streetsZoom_ = -1;
    double streetsScale_ = 0;
    // Each street name as drawn (with its halo), by text, direction and scale.
    QHash<QString, QPixmap> labelPictures_;
    bool heldBack_ = false; // frames were held back while the window was covered
    bool hasRecognizer_ = false;
    bool dragging_ = false;
    bool pressOnAnnotation_ = false; // the touch going on came down on an annotation view
    QPointF dragLast_;
    QPointF pressAt_;
};
