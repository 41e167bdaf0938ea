/*
 * Implements the map widget: a Web Mercator view centred on a map point at a fractional zoom
 * level. It can be panned by dragging, zoomed with the wheel, and moved by animated glides. Every
 * move ends in setRegion, which clamps the centre and zoom, then lays out the child widgets
 * (annotation views, user mark, scale bar, callout) and repaints, unless the phone window is
 * covered. Painting copies a cached street picture that reaches kStreetMargin points beyond the
 * view and also holds the overlay lines. Street names, each cached as its own picture, are drawn
 * on top. Annotations map to views by pointer; removed views wait in a reuse pool by identifier
 * until they are dequeued.
 */
#include "MapView.h"

#include "Animation.h"
#include "PanGestureRecognizer.h"
#include "PhoneWindow.h"
#include "StreetGrid.h"
#include "SystemFont.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

MapViewDelegate::~MapViewDelegate() = default;

namespace {
const QColor kLand(245, 243, 238);
const QColor kPark(212, 234, 198);
const QColor kWater(198, 223, 244);
const QColor kLabel(112, 112, 112);

// Device pixels a point on the painter's device (the screen's scale, or a picture's).
double paintScale(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    // The length of the transformed x unit vector, so a rotation does not change it; the floor of
    // 0.25 keeps it from reaching zero.
    return std::max(0.25, std::hypot(t.m11(), t.m12()));
}

// A small view's look, drawn once for each state and scale and then only placed: the map moves it
// many times a second. `draw` paints the look in points.
class CachedLook {
public:
    // The widget's size is not part of the cache key; both users of this class give themselves a
    // fixed size in their constructors.
    void paint(QWidget *widget, const QString &state, const std::function<void(QPainter &)> &draw)
    {
        QPainter p(widget);
        const double scale = paintScale(p);
        // Printing with 17 significant digits means any change of scale or state, however small,
        // gives a new key, for example "2 45" for scale 2 and heading 45.
        const QString key = QString::number(scale, 'g', 17) + QLatin1Char(' ') + state;
        if (key != key_ || picture_.isNull()) {
            // The picture is sized in device pixels: a 48×48-point mark at scale 2 needs 96×96
            // pixels.
            picture_ = QPixmap(QSize(int(std::ceil(widget->width() * scale)), int(std::ceil(widget->height() * scale))));
            // With the ratio set, draw paints in points and the picture is placed at its size in
            // points.
            picture_.setDevicePixelRatio(scale);
            picture_.fill(Qt::transparent);
            QPainter lp(&picture_);
            lp.setRenderHint(QPainter::Antialiasing);
            draw(lp);
            lp.end();
            key_ = key;
        }
        p.drawPixmap(0, 0, picture_);
    }

private:
    QString key_;
    QPixmap picture_;
};

// Hashes two integers into 32 bits, the same way on every call, so a block or lane gets the same
// look and label place on every redraw.
quint32 mix(qint64 a, qint64 b)
{
    quint64 h = quint64(a) * 0x9E3779B97F4A7C15ull ^ (quint64(b) + 0x7F4A7C159E3779B9ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    return quint32(h);
}

struct RoadLook {
    double width;  // points at zoom level 17
    QColor fill;
    QColor casing;
    double minGap; // the class shows once its streets are this many points apart
};

// Lane and any other value fall through to the lane look after the switch. The minimum gaps grow
// as roads get smaller, so smaller roads appear only when zoomed further in.
RoadLook lookOf(StreetGrid::Class c)
{
    switch (c) {
    case StreetGrid::Expressway:
        return {15, QColor(255, 224, 150), QColor(226, 180, 96), 10};
    case StreetGrid::Avenue:
        return {12, QColor(255, 248, 224), QColor(224, 206, 160), 14};
    case StreetGrid::Street:
        return {9, QColor(255, 255, 255), QColor(216, 212, 204), 22};
    case StreetGrid::Lane:
        break;
    }
    return {6, QColor(255, 255, 255), QColor(226, 222, 215), 34};
}

// The own-position mark: a blue dot in a white ring on a pale halo, with a cone towards the heading.
class UserLocationMark : public QWidget {
public:
    explicit UserLocationMark(QWidget *parent) : QWidget(parent)
    {
        // Clicks on the mark fall through to the map beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("userLocationMark"));
        // The fixed 48×48 size holds the 22-point halo around the centre.
        resize(48, 48);
    }
    double heading = -1; // degrees clockwise from north, or none

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The heading is the cache state, so the picture is redrawn only when the heading changes;
        // moves reuse it.
        look_.paint(this, QString::number(heading, 'g', 17), [this](QPainter &p) { draw(p); });
    }

private:
    void draw(QPainter &p) const
    {
        const QPointF c(width() / 2.0, height() / 2.0);
        p.setPen(QPen(QColor(60, 130, 240, 90), 1));
        p.setBrush(QColor(60, 130, 240, 40));
        p.drawEllipse(c, 22, 22);
        // The cone is drawn only for a known heading; −1 means none.
        if (heading >= 0) {
            p.save();
            p.translate(c);
            // The cone is built pointing up (toward negative y), so rotating by the heading turns
            // it clockwise from north.
            p.rotate(heading);
            QPainterPath cone;
            cone.moveTo(0, 0);
            cone.lineTo(-9, -19);
            cone.quadTo(0, -23, 9, -19);
            cone.closeSubpath();
            QLinearGradient g(0, 0, 0, -22);
            g.setColorAt(0, QColor(40, 110, 235, 170));
            g.setColorAt(1, QColor(40, 110, 235, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(cone);
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        // A soft shadow one point lower, slightly larger than the white ring drawn over it.
        p.drawEllipse(c + QPointF(0, 1), 9.5, 9.5);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 9, 9);
        p.setBrush(QColor(30, 120, 240));
        p.drawEllipse(c, 6.5, 6.5);
    }

    CachedLook look_;
};

class ScaleBar : public QWidget {
public:
    explicit ScaleBar(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("mapScaleBar"));
        // The bar's fixed box, 110 by 26 points; lengths are kept within 80 points, or just over
        // when rounded up to one metre.
        resize(110, 26);
    }
    double meters = 0;
    double length = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A zero length, before any layout, draws nothing at all.
        if (length > 0)
            look_.paint(this, QString::number(meters, 'g', 17) + QLatin1Char(' ') + QString::number(length, 'g', 17),
                        [this](QPainter &p) { draw(p); });
    }

private:
    void draw(QPainter &p) const
    {
        // From 1000 metres up the text is in kilometres: 2000 shows as 2 with the kilometre unit,
        // and 500 as 500 with the metre unit.
        const QString text = meters >= 1000 ? QStringLiteral("%1公里").arg(meters / 1000) : QStringLiteral("%1米").arg(meters);
        p.setFont(systemFont(10));
        QPainterPath halo;
        // The text outline, stroked 3 points wide in translucent white, keeps the label readable
        // on any map colour.
        halo.addText(QPointF(2, 11), p.font(), text);
        p.setPen(QPen(QColor(255, 255, 255, 220), 3));
        p.drawPath(halo);
        p.setPen(QColor(60, 60, 60));
        p.drawText(QPointF(2, 11), text);
        const double y = 20;
        // A wider white bracket goes under the dark one; both have 4-point ticks rising at each
        // end, starting at x = 2.
        p.setPen(QPen(QColor(255, 255, 255, 220), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(QPolygonF({QPointF(2, y - 4), QPointF(2, y), QPointF(2 + length, y), QPointF(2 + length, y - 4)}));
        p.setPen(QPen(QColor(60, 60, 60), 1.6, Qt::SolidLine, Qt::SquareCap));
        p.drawPolyline(QPolygonF({QPointF(2, y - 4), QPointF(2, y), QPointF(2 + length, y), QPointF(2 + length, y - 4)}));
    }

    CachedLook look_;
};

class Callout : public QWidget {
public:
    explicit Callout(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("mapCallout"));
        // Hidden until showCallout gives it a title.
        hide();
    }
    void setText(const QString &text)
    {
        text_ = text;
        const QFontMetrics fm(systemFont(13));
        // The width is the title's advance plus 24 points, capped at 260. Of the 40-point height,
        // the bottom 8 belong to the tail.
        resize(std::min(260, fm.horizontalAdvance(text) + 24), 40);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bubble;
        // With a height of 40 the box runs from y = 1 to 32, and the tail reaches down to 39.
        const QRectF box(1, 1, width() - 2, height() - 9);
        bubble.addRoundedRect(box, 6, 6);
        QPainterPath tail;
        tail.moveTo(width() / 2.0 - 6, box.bottom() - 1);
        tail.lineTo(width() / 2.0, height() - 1);
        tail.lineTo(width() / 2.0 + 6, box.bottom() - 1);
        tail.closeSubpath();
        // Uniting the shapes gives one outline, with no pen line between the bubble and its tail.
        bubble = bubble.united(tail);
        p.setPen(QPen(QColor(200, 200, 200), 1));
        p.setBrush(Qt::white);
        p.drawPath(bubble);
        p.setPen(QColor(40, 40, 40));
        p.setFont(systemFont(13));
        // Long titles are cut with an ellipsis 12 points inside the box.
        p.drawText(box, Qt::AlignCenter, QFontMetrics(p.font()).elidedText(text_, Qt::ElideRight, int(box.width()) - 12));
    }

private:
    QString text_;
};
} // namespace

MapView::MapView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapView"));
    // The street layer always covers the whole view, so the background is never cleared first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    center_ = MapGeometry::mapPointForCoordinate({39.915, 116.404});
    userMark_ = new UserLocationMark(this);
    userMark_->hide();
    scaleBar_ = new ScaleBar(this);
    scaleBar_->hide();
    // The callout is created after the mark and the scale bar, so it starts above them; its
    // constructor hides it.
    callout_ = new Callout(this);
}

MapView::~MapView() { delegate_ = nullptr; }

QString MapView::resourceFolder()
{
    const QString folder = QStringLiteral(":/mapkit");
    // An empty text when the resource folder is absent.
    return QDir(folder).exists() ? folder : QString();
}

// Zoom 20 gives one map point per point, zoom 17 gives 8, and zoom 3 gives 131072.
double MapView::mapPointsPerPoint() const { return std::exp2(20.0 - zoom_); }

bool MapView::isAnimating() const { return animation_ && animation_->isRunning(); }

// The running glide is stopped first; otherwise its next frame would overwrite the new zoom.
void MapView::setZoomLevel(double level)
{
    stopAnimation();
    setRegion(center_, level);
}

MapCoordinate MapView::centerCoordinate() const { return MapGeometry::coordinateForMapPoint(center_); }

void MapView::setCenterCoordinate(MapCoordinate center, bool animated)
{
    const MapPoint target = MapGeometry::mapPointForCoordinate(center);
    if (animated)
        animateTo(target, zoom_);
    else {
        // Stopped so a glide still running does not drag the map away from the new centre.
        stopAnimation();
        setRegion(target, zoom_);
    }
}

MapRect MapView::visibleMapRect() const
{
    const double mpp = mapPointsPerPoint();
    // The view size in map points, centred on center_: a 400×800 view at zoom 17 covers 3200×6400.
    const double w = width() * mpp, h = height() * mpp;
    return {{center_.x - w / 2, center_.y - h / 2}, w, h};
}

void MapView::setVisibleMapRect(const MapRect &rect, bool animated) { setVisibleMapRect(rect, QMargins(), animated); }

void MapView::setVisibleMapRect(const MapRect &rect, const QMargins &pad, bool animated)
{
    // At least one point, so pads larger than the view cannot give a zero or negative size.
    const double availW = std::max(1, width() - pad.left() - pad.right());
    const double availH = std::max(1, height() - pad.top() - pad.bottom());
    double zoom = zoom_;
    // The larger ratio makes the whole rectangle fit. A rectangle 6400 map points wide in 400 free
    // points gives 16, so zoom 20 − 4 = 16.
    const double scale = std::max(rect.width / availW, rect.height / availH);
    // A rectangle of zero size gives a scale of 0 and keeps the current zoom.
    if (scale > 0)
        zoom = std::clamp(20.0 - std::log2(scale), kMinZoomLevel, kMaxZoomLevel);
    const double mpp = std::exp2(20.0 - zoom);
    const MapPoint c = rect.center();
    // The centre moves by half the pad difference so the rectangle centres in the padded area: a
    // left pad of 100 and no right pad moves the centre 50 points west, and the rectangle shows 50
    // points right of the view's middle.
    const MapPoint target{c.x + (pad.right() - pad.left()) / 2.0 * mpp, c.y + (pad.bottom() - pad.top()) / 2.0 * mpp};
    if (animated)
        animateTo(target, zoom);
    else {
        stopAnimation();
        setRegion(target, zoom);
    }
}

QPointF MapView::convertMapPoint(MapPoint p) const
{
    const double mpp = mapPointsPerPoint();
    // The offset from the centre in map points, divided by mpp, measured from the view's middle.
    return {(p.x - center_.x) / mpp + width() / 2.0, (p.y - center_.y) / mpp + height() / 2.0};
}

QPointF MapView::convertCoordinate(MapCoordinate coordinate) const
{
    return convertMapPoint(MapGeometry::mapPointForCoordinate(coordinate));
}

MapCoordinate MapView::convertPoint(QPointF point) const
{
    const double mpp = mapPointsPerPoint();
    MapPoint p{center_.x + (point.x() - width() / 2.0) * mpp, center_.y + (point.y() - height() / 2.0) * mpp};
    // Points above or below the world's edge clamp to the edge latitude; x is not clamped.
    p.y = std::clamp(p.y, 0.0, MapGeometry::kWorldSize);
    return MapGeometry::coordinateForMapPoint(p);
}

void MapView::setRegion(MapPoint center, double zoom)
{
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(zoom))
        return; // a place that is none (a bad coordinate from outside) leaves the map where it is
    // The centre stays inside the world square, and the zoom stays within the kit's limits.
    center.x = std::clamp(center.x, 0.0, MapGeometry::kWorldSize);
    center.y = std::clamp(center.y, 0.0, MapGeometry::kWorldSize);
    center_ = center;
    zoom_ = std::clamp(zoom, kMinZoomLevel, kMaxZoomLevel);
    // While the window is covered only the state changes; coveredChanged lays out and repaints
    // once on uncovering.
    if (!heldBack()) {
        layoutOverlayWidgets();
        update();
    }
    // Listeners hear every change, covered or not.
    emit regionChanged();
}

void MapView::animateTo(MapPoint center, double zoom)
{
    stopAnimation();
    if (heldBack()) { // nobody would see the glide: the map is at once where it goes
        setRegion(center, zoom);
        return;
    }
    // Each frame places the map a fraction t of the way from the start to the target. Halfway from
    // zoom 10 to zoom 14 gives 12.
    const MapPoint from = center_;
    const double fromZoom = zoom_;
    // The target zoom is clamped before interpolating, so the glide ends at the zoom setRegion can
    // reach.
    zoom = std::clamp(zoom, kMinZoomLevel, kMaxZoomLevel);
    // The animation runs for kAnimationDuration with ease-in-out.
    animation_ = Animation::run(this, kAnimationDuration, AnimationCurve::EaseInOut, [=, this](double t) {
        setRegion({from.x + (center.x - from.x) * t, from.y + (center.y - from.y) * t}, fromZoom + (zoom - fromZoom) * t);
    });
}

bool MapView::heldBack()
{
    auto *phone = qobject_cast<PhoneWindow *>(window());
    // Only a PhoneWindow that reports being covered holds the map back.
    if (!phone || !phone->isCovered())
        return false;
    // The flag, together with the unique connection, means the covered signal is wired only once,
    // however often this is asked.
    if (!heldBack_) {
        heldBack_ = true;
        connect(phone, &PhoneWindow::coveredChanged, this, &MapView::coveredChanged, Qt::UniqueConnection);
    }
    return true;
}

void MapView::coveredChanged(bool covered)
{
    if (covered || !heldBack_)
        return;
    // Uncovered: what changed meanwhile shows in one frame.
    heldBack_ = false;
    // Everything skipped while covered is done here in one go.
    layoutOverlayWidgets();
    update();
}

void MapView::stopAnimation()
{
    if (animation_) {
        // animation_ is cleared before cancel, so a call that reaches stopAnimation or isAnimating
        // during the cancel finds nothing running.
        Animation *a = animation_;
        animation_ = nullptr;
        a->cancel();
    }
}

void MapView::setShowsScale(bool shows)
{
    showsScale_ = shows;
    layoutOverlayWidgets();
}

// scaleBar_ is created as a ScaleBar in the constructor, so the cast matches.
double MapView::scaleBarMeters() const { return static_cast<ScaleBar *>(scaleBar_)->meters; }
double MapView::scaleBarLength() const { return static_cast<ScaleBar *>(scaleBar_)->length; }

void MapView::setShowsUserLocation(bool shows)
{
    showsUserLocation_ = shows;
    layoutOverlayWidgets();
}

void MapView::setUserTrackingMode(UserTrackingMode mode)
{
    trackingMode_ = mode;
    // Switching to Follow with a known position glides to it at once.
    if (mode == UserTrackingMode::Follow && userLocation_.isValid())
        setCenterCoordinate({userLocation_.coordinate().latitude(), userLocation_.coordinate().longitude()}, true);
    layoutOverlayWidgets();
}

void MapView::updateLocationData(const QGeoPositionInfo &location)
{
    // Invalid positions are dropped, and the last valid one stays.
    if (!location.isValid())
        return;
    userLocation_ = location;
    // The map follows only while the user location is shown.
    if (trackingMode_ == UserTrackingMode::Follow && showsUserLocation_)
        setCenterCoordinate({location.coordinate().latitude(), location.coordinate().longitude()}, true);
    layoutOverlayWidgets();
}

bool MapView::isUserLocationVisible() const { return userMark_->isVisible(); }

QPointF MapView::userLocationPoint() const
{
    if (!userLocation_.isValid())
        return {};
    return convertCoordinate({userLocation_.coordinate().latitude(), userLocation_.coordinate().longitude()});
}

void MapView::addAnnotation(const Annotation &annotation) { addAnnotations({annotation}); }

void MapView::addAnnotations(const QVector<Annotation> &annotations)
{
    for (const Annotation &a : annotations) {
        // Null annotations and ones already on the map (the same shared pointer) are skipped.
        if (!a || annotations_.contains(a))
            continue;
        annotations_.append(a);
        // Without a delegate, or when it returns null, the view is a default pin with the
        // identifier "defaultPin".
        AnnotationView *view = delegate_ ? delegate_->viewForAnnotation(this, a) : nullptr;
        if (!view)
            view = new PinAnnotationView(a, QStringLiteral("defaultPin"));
        // Set here even for a delegate's view, because a dequeued view arrives with no annotation.
        view->setAnnotation(a);
        // The view is removed from every pool entry, so a view the delegate hands back without
        // dequeuing it cannot be dequeued a second time.
        for (auto it = reusePool_.begin(); it != reusePool_.end();) {
            if (it.value() == view)
                it = reusePool_.erase(it);
            else
                ++it;
        }
        view->setParent(this);
        // The filter passes presses and moves on the view to the map as well (see eventFilter).
        view->installEventFilter(this);
        // A reused view was already connected when it was first added, hence the unique
        // connection.
        connect(view, &AnnotationView::tapped, this, &MapView::showCallout, Qt::UniqueConnection);
        // The view is keyed by the raw pointer. The shared pointer in annotations_ keeps the
        // annotation, and so the key, alive.
        views_.insert(a.get(), view);
        view->show();
        placeAnnotationView(view);
    }
    // The mark, the scale bar and then the callout go back above the new views, in that order, so
    // the callout ends up on top.
    userMark_->raise();
    scaleBar_->raise();
    callout_->raise();
}

void MapView::removeAnnotation(const Annotation &annotation) { removeAnnotations({annotation}); }

void MapView::removeAnnotations(const QVector<Annotation> &annotations)
{
    for (const Annotation &a : annotations) {
        // removeOne fails for annotations not on the map, which are skipped.
        if (!a || !annotations_.removeOne(a))
            continue;
        // take also removes the entry. The view may already have been deleted elsewhere, in which
        // case there is nothing to pool.
        QPointer<AnnotationView> view = views_.take(a.get());
        if (!view)
            continue;
        if (view == selected_)
            hideCallout();
        view->hide();
        // The pooled view no longer holds the annotation, and placement skips it.
        view->setAnnotation(nullptr);
        // Several views can wait under one identifier.
        reusePool_.insert(view->reuseIdentifier(), view);
    }
}

AnnotationView *MapView::viewForAnnotation(const Annotation &annotation) const
{
    return annotation ? views_.value(annotation.get()).data() : nullptr;
}

AnnotationView *MapView::dequeueReusableAnnotationView(const QString &identifier)
{
    // Entries for the identifier are taken one by one. Views deleted while pooled are erased and
    // skipped, and the first live one is returned.
    for (auto it = reusePool_.find(identifier); it != reusePool_.end() && it.key() == identifier;) {
        QPointer<AnnotationView> view = it.value();
        it = reusePool_.erase(it);
        if (view)
            return view;
    }
    return nullptr;
}

void MapView::addOverlay(const Overlay &overlay)
{
    if (!overlay)
        return;
    // Adding the same overlay twice does nothing.
    for (const OverlayEntry &e : overlays_) {
        if (e.overlay == overlay)
            return;
    }
    // A missing delegate view still keeps the entry; drawOverlays skips it.
    PolylineView *view = delegate_ ? delegate_->viewForOverlay(this, overlay) : nullptr;
    // The map takes ownership of the delegate's view and deletes it when the entry is removed.
    overlays_.push_back({overlay, std::unique_ptr<PolylineView>(view)});
    streets_ = QPixmap(); // the lines lie in the street layer
    if (!heldBack())
        update();
}

void MapView::removeOverlay(const Overlay &overlay) { removeOverlays({overlay}); }

void MapView::removeOverlays(const QVector<Overlay> &overlays)
{
    for (const Overlay &o : overlays) {
        overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [&](const OverlayEntry &e) { return e.overlay == o; }),
                        overlays_.end());
    }
    // The street layer is discarded even when no overlay matched.
    streets_ = QPixmap();
    if (!heldBack())
        update();
}

QVector<Overlay> MapView::overlays() const
{
    QVector<Overlay> all;
    for (const OverlayEntry &e : overlays_)
        all.append(e.overlay);
    return all;
}

PolylineView *MapView::viewForOverlay(const Overlay &overlay) const
{
    for (const OverlayEntry &e : overlays_) {
        if (e.overlay == overlay)
            return e.view.get();
    }
    return nullptr;
}

void MapView::viewWillAppear()
{
    active_ = true;
    // The region may have changed while the view was away, so the children are placed again.
    layoutOverlayWidgets();
}

void MapView::viewWillDisappear()
{
    active_ = false;
    // A glide or a drag in progress does not outlive the view's disappearance.
    stopAnimation();
    dragging_ = false;
}

void MapView::addGestureRecognizer(PanGestureRecognizer *recognizer)
{
    if (!recognizer)
        return;
    // The map becomes the recognizer's parent. With a recognizer present, mouseMoveEvent stops
    // panning the map itself.
    recognizer->setParent(this);
    hasRecognizer_ = true;
}

namespace {
// Where an annotation view lies around its annotation's point (the origin), in points.
QRectF frameAroundPoint(const AnnotationView *view)
{
    // The default pin is 22×34 with a zero offset, so at.y becomes −17 and the frame is (−11, −34,
    // 22, 34): the tip is on the point.
    const QSizeF size = view->contentSize();
    // Rounded up to whole points, so the widget never clips the image.
    const QSizeF whole(std::ceil(size.width()), std::ceil(size.height()));
    QPointF at = view->centerOffset();
    if (auto *pin = qobject_cast<const PinAnnotationView *>(view); pin && pin->image().isNull())
        at.ry() -= size.height() / 2; // the default pin stands on its tip
    return QRectF(at - QPointF(whole.width() / 2.0, whole.height() / 2.0), whole);
}
} // namespace

void MapView::placeAnnotationView(AnnotationView *view)
{
    // Pooled views have no annotation and are not placed.
    if (!view || !view->annotation())
        return;
    QPointF at = convertCoordinate(view->annotation()->coordinate);
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e6 || std::abs(at.y()) > 1e6)
        at = QPointF(-1000, -1000); // no place on this map: out of sight
    const QRectF frame = frameAroundPoint(view).translated(at);
    // The frame's corner is rounded to whole points; its size is already whole.
    view->setGeometry(QRect(QPoint(int(std::lround(frame.left())), int(std::lround(frame.top()))), frame.size().toSize()));
}

QMargins MapView::annotationViewReach() const
{
    // How far the views reach beyond their points on each side, the largest over all views. A lone
    // default pin gives left 11, top 34, right 11 and bottom 0.
    double top = 0, left = 0, bottom = 0, right = 0;
    for (const QPointer<AnnotationView> &view : views_) {
        if (!view)
            continue;
        const QRectF frame = frameAroundPoint(view);
        top = std::max(top, -frame.top());
        left = std::max(left, -frame.left());
        bottom = std::max(bottom, frame.bottom());
        right = std::max(right, frame.right());
    }
    return QMargins(int(std::ceil(left)), int(std::ceil(top)), int(std::ceil(right)), int(std::ceil(bottom)));
}

void MapView::layoutOverlayWidgets()
{
    if (heldBack())
        return; // a moved mark would paint the map beneath it
    for (const QPointer<AnnotationView> &view : std::as_const(views_))
        placeAnnotationView(view);

    auto *mark = static_cast<UserLocationMark *>(userMark_);
    // The mark needs all three: showing enabled, a tracking mode other than None, and a valid
    // position.
    const bool showMark = showsUserLocation_ && trackingMode_ != UserTrackingMode::None && userLocation_.isValid();
    if (showMark) {
        const QPointF at = userLocationPoint();
        // The position's Direction attribute when it has one; −1 otherwise, which hides the cone.
        const double heading = trackingMode_ != UserTrackingMode::None && userLocation_.hasAttribute(QGeoPositionInfo::Direction)
            ? userLocation_.attribute(QGeoPositionInfo::Direction)
            : -1;
        // Moved, the mark is drawn where it goes anyway; drawn again in place only when it turns.
        if (heading != mark->heading) {
            mark->heading = heading;
            mark->update();
        }
        // Centred on the position's point, rounded to whole points.
        mark->move(int(std::lround(at.x() - mark->width() / 2.0)), int(std::lround(at.y() - mark->height() / 2.0)));
    }
    mark->setVisible(showMark);

    auto *bar = static_cast<ScaleBar *>(scaleBar_);
    if (showsScale_) {
        // The longest round length (1, 2 or 5 times a power of ten) that fits in 80 points.
        const double metersPerPoint = mapPointsPerPoint() / MapGeometry::mapPointsPerMeterAtLatitude(centerCoordinate().latitude);
        // At zoom 17 on the equator, mpp is 8 and about 6.70 map points make a metre, so one point
        // is about 1.19 m and 80 points about 95.5 m. The unit is 10, and 5 × 10 fits, giving 50 m
        // over about 42 points.
        const double most = 80 * metersPerPoint;
        // The floor of 1e-3 keeps log10 defined at extreme zooms.
        double unit = std::pow(10.0, std::floor(std::log10(std::max(most, 1e-3))));
        double meters = unit;
        for (double f : {5.0, 2.0, 1.0}) {
            if (f * unit <= most) {
                meters = f * unit;
                break;
            }
        }
        // Whole metres, at least 1, so a 0.5 m length becomes 1 m and its bar grows to match.
        const double barMeters = std::max(1.0, std::round(meters));
        const double barLength = barMeters / metersPerPoint;
        // The bar is repainted only when its text or length changes.
        if (barMeters != bar->meters || barLength != bar->length) {
            bar->meters = barMeters;
            bar->length = barLength;
            bar->update();
        }
        // Anchored to the bottom-left, 10 points in and 8 points up.
        bar->move(10, height() - bar->height() - 8);
    }
    bar->setVisible(showsScale_);

    // The callout sits centred above its view's top edge, and hides when no visible view is
    // selected.
    if (selected_ && selected_->isVisible()) {
        callout_->move(selected_->geometry().center().x() - callout_->width() / 2, selected_->geometry().top() - callout_->height());
    } else {
        callout_->hide();
    }
}

void MapView::showCallout(AnnotationView *view)
{
    // Only views that allow a callout, and whose annotation has a non-empty title, show one.
    if (!view || !view->canShowCallout() || !view->annotation() || view->annotation()->title.isEmpty())
        return;
    selected_ = view;
    static_cast<Callout *>(callout_)->setText(view->annotation()->title);
    callout_->show();
    callout_->raise();
    // Layout places the callout over the view.
    layoutOverlayWidgets();
}

void MapView::hideCallout()
{
    selected_ = nullptr;
    callout_->hide();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scale bar is anchored to the bottom, and the annotation views to the view's middle, so
    // both move with a resize.
    layoutOverlayWidgets();
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    stopAnimation();
    // The press point is where the drag threshold is measured from, and where the first drag step
    // starts.
    pressAt_ = dragLast_ = event->position();
    dragging_ = false;
    // The event filter forwards the press first and sets this flag afterwards, so the reset here
    // comes before it.
    pressOnAnnotation_ = false;
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    // With a recognizer the drag is left to it; moves without the left button do nothing.
    if (hasRecognizer_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF at = event->position();
    // Movement shorter than the threshold stays a tap; the first drag step then catches up on the
    // whole distance.
    if (!dragging_ && QLineF(pressAt_, at).length() < PanGestureRecognizer::kThreshold)
        return;
    dragging_ = true;
    const QPointF delta = at - dragLast_;
    dragLast_ = at;
    const double mpp = mapPointsPerPoint();
    // The map moves against the pointer, so its content follows it: 10 points right moves the
    // centre 10 × mpp west.
    setRegion({center_.x - delta.x() * mpp, center_.y - delta.y() * mpp}, zoom_);
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!dragging_ && !pressOnAnnotation_)
        hideCallout(); // a tap on the map itself
    // Both flags are cleared for the next press.
    dragging_ = false;
    pressOnAnnotation_ = false;
}

bool MapView::eventFilter(QObject *watched, QEvent *event)
{
    // A finger that comes down on an annotation view drags the map as it does anywhere else: the map
    // (and its drag recognizer) sees the whole touch; the view keeps its press and its tap.
    const QEvent::Type type = event->type();
    auto *view = qobject_cast<AnnotationView *>(watched);
    // Only press, move and release on this map's own annotation views are shared; anything else
    // takes the default path.
    if (!view || view->parentWidget() != this
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // The same event, with its position mapped into the map's coordinates.
    QMouseEvent forwarded(type, view->mapToParent(mouse->position()), mouse->scenePosition(), mouse->globalPosition(),
                          mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
    // Sent at once, before the view handles its own copy, so a press also stops a glide.
    QCoreApplication::sendEvent(this, &forwarded);
    // Marks the press as one on an annotation, so its release does not hide the callout.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
        pressOnAnnotation_ = true;
    // Moves are the map's; the view sees its press and its release (a tap on it, or none).
    return type == QEvent::MouseMove;
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // A standard 120-unit notch is one step, and each step zooms by half a level.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    stopAnimation();
    // The place under the pointer stays where it is.
    const QPointF at = event->position();
    const double mpp = mapPointsPerPoint();
    // The map point under the pointer. The new centre puts that same point back under the pointer
    // at the new scale. With the pointer 100 points right of the middle and zoom going from 16 to
    // 16.5, the centre moves from 1600 to about 1131 map points left of that point.
    const MapPoint under{center_.x + (at.x() - width() / 2.0) * mpp, center_.y + (at.y() - height() / 2.0) * mpp};
    const double zoom = std::clamp(zoom_ + steps * 0.5, kMinZoomLevel, kMaxZoomLevel);
    const double next = std::exp2(20.0 - zoom);
    setRegion({under.x - (at.x() - width() / 2.0) * next, under.y - (at.y() - height() / 2.0) * next}, zoom);
    event->accept();
}

namespace {
// How far the street layer reaches beyond the view on every side, in points: a map that follows a
// car moves this far before the layer is drawn again.
constexpr double kStreetMargin = 96;

// `at` moved onto the nearest whole device pixel: a picture drawn between pixels is resampled and blurs.
QPointF onWholePixels(QPointF at, double scale)
{
    // At scale 2, 10.3 points become round(20.6) / 2 = 10.5.
    return {std::round(at.x() * scale) / scale, std::round(at.y() * scale) / scale};
}

// Every line of the street class that crosses `area`: north-south ones (`vertical`) at their x, the
// others at their y, in map points, with the lane index.
void forEachLine(const MapRect &area, StreetGrid::Class cls, const std::function<void(bool vertical, qint64 lane, double along)> &visit)
{
    const double sp = StreetGrid::spacing(cls);
    // The class's spacing counted in lanes: each k-th line of the class is lane k × step.
    const qint64 step = qint64(std::llround(sp / StreetGrid::kLaneSpacing));
    for (const bool vertical : {true, false}) {
        const double from = vertical ? area.origin.x : area.origin.y;
        const double to = from + (vertical ? area.width : area.height);
        // The range rounds outward, so lines just beyond the area's edges are visited too.
        for (qint64 k = qint64(std::floor(from / sp)); k <= qint64(std::ceil(to / sp)); ++k) {
            const qint64 lane = k * step;
            // classOfLine decides the class of a lane index, so each line is visited for one class
            // only.
            if (StreetGrid::classOfLine(lane) != cls)
                continue;
            visit(vertical, lane, double(lane) * StreetGrid::kLaneSpacing);
        }
    }
}
} // namespace

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawBaseMap(painter);
    // The names lie over the route: a route along a street would hide its name.
    drawStreetLabels(painter);
}

void MapView::drawBaseMap(QPainter &p)
{
    // An empty view has nothing to draw, and a picture of zero size is avoided.
    if (width() <= 0 || height() <= 0)
        return;
    const double scale = paintScale(p);
    const double mpp = mapPointsPerPoint();
    const MapRect vis = visibleMapRect();
    const MapRect &laid = streetsArea_;
    // The cached layer serves only at the same zoom and device scale, and only while it wholly
    // contains the visible rectangle.
    const bool covers = !streets_.isNull() && streetsZoom_ == zoom_ && streetsScale_ == scale && vis.origin.x >= laid.origin.x
        && vis.origin.y >= laid.origin.y && vis.origin.x + vis.width <= laid.origin.x + laid.width
        && vis.origin.y + vis.height <= laid.origin.y + laid.height;
    if (!covers) {
        const double margin = kStreetMargin * mpp;
        // The new area is the visible rectangle plus the margin on each side: 96 points at mpp 8
        // is 768 map points.
        streetsArea_ = {{vis.origin.x - margin, vis.origin.y - margin}, vis.width + 2 * margin, vis.height + 2 * margin};
        streetsZoom_ = zoom_;
        streetsScale_ = scale;
        streets_ = streetLayer(streetsArea_, scale);
    }
    // laid refers to streetsArea_, so after a rebuild the offset is the new one, −96 points on
    // each axis.
    const QPointF at = onWholePixels({(laid.origin.x - vis.origin.x) / mpp, (laid.origin.y - vis.origin.y) / mpp}, scale);
    const QTransform device = p.deviceTransform();
    // The fast path applies when the device transform is a pure scale equal to the picture's
    // ratio.
    if (device.type() <= QTransform::TxScale && device.m11() == scale && device.m22() == scale) {
        // Placed in device pixels the picture is copied as it is; through the screen's scale the
        // painter resamples it pixel by pixel, several times slower on a large screen.
        p.save();
        // Makes the painter's whole transform the identity, so the coordinates that follow are
        // device pixels.
        p.setWorldTransform((p.worldTransform().inverted() * device).inverted());
        const QPointF pixel = device.map(at);
        // Drawn one to one at its pixel size, at a whole-pixel position.
        p.drawPixmap(QRectF(QPointF(std::round(pixel.x()), std::round(pixel.y())), streets_.size()), streets_, QRectF(streets_.rect()));
        p.restore();
    } else {
        // Under a rotation or a different scale the painter places the picture in points and
        // resamples it.
        p.drawPixmap(at, streets_);
    }
}

QPixmap MapView::streetLayer(const MapRect &area, double scale) const
{
    const double mpp = mapPointsPerPoint();
    const QSizeF size(area.width / mpp, area.height / mpp);
    // The area in device pixels: a 400×800 view plus the margin is 592×992 points, or 1184×1984
    // pixels at scale 2.
    QPixmap picture(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))));
    picture.setDevicePixelRatio(scale);
    picture.fill(kLand);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const auto at = [&](MapPoint m) { return QPointF((m.x - area.origin.x) / mpp, (m.y - area.origin.y) / mpp); };
    // Road widths scale by 2^(0.6 × (zoom − 17)), kept within 0.3..1.8: zoom 15 gives about 0.44,
    // zoom 18 about 1.52, and zoom 19 is capped at 1.8.
    const double widthFactor = std::clamp(std::exp2((zoom_ - 17) * 0.6), 0.3, 1.8);

    // Parks and ponds fill a few blocks between streets.
    const double block = StreetGrid::spacing(StreetGrid::Street);
    // Parks and ponds appear only once a street block is at least 12 points across.
    if (block / mpp >= 12) {
        const qint64 bx0 = qint64(std::floor(area.origin.x / block)), bx1 = qint64(std::floor((area.origin.x + area.width) / block));
        const qint64 by0 = qint64(std::floor(area.origin.y / block)), by1 = qint64(std::floor((area.origin.y + area.height) / block));
        p.setPen(Qt::NoPen);
        for (qint64 bx = bx0; bx <= bx1; ++bx) {
            for (qint64 by = by0; by <= by1; ++by) {
                // The values 0 and 7 out of 13 mark about 2 blocks in 13, as park or water; the
                // hash keeps each block the same on every redraw.
                const quint32 h = mix(bx, by) % 13;
                if (h != 0 && h != 7)
                    continue;
                const QPointF a = at({double(bx) * block, double(by) * block});
                const QPointF b = at({double(bx + 1) * block, double(by + 1) * block});
                // Inset 4 points from the block's edges, off the streets.
                const QRectF r = QRectF(a, b).adjusted(4, 4, -4, -4);
                p.setBrush(h == 0 ? kPark : kWater);
                // Value 0 gives a park as a rounded rectangle. Value 7 gives a pond, an ellipse
                // inset a further 18% across and 22% down.
                if (h == 0)
                    p.drawRoundedRect(r, 3, 3);
                else
                    p.drawEllipse(r.adjusted(r.width() * 0.18, r.height() * 0.22, -r.width() * 0.18, -r.height() * 0.22));
            }
        }
    }

    // Streets: every casing first, then every fill, from the lanes up, so that bigger roads lie on
    // top at the crossings.
    QVector<StreetGrid::Class> classes;
    // Classes are taken in enum order from Lane to Expressway, and a class is shown only once its
    // lines are at least minGap points apart.
    for (int c = StreetGrid::Lane; c <= StreetGrid::Expressway; ++c)
        if (StreetGrid::spacing(StreetGrid::Class(c)) / mpp >= lookOf(StreetGrid::Class(c)).minGap)
            classes.append(StreetGrid::Class(c));
    // They run along the pixel grid: filled as plain rectangles on whole pixels, which is many
    // times quicker than antialiased strokes on a picture of a few million pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Pass 0 draws casings two points wider (one on each side), and pass 1 draws the fills over
    // them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const StreetGrid::Class cls : std::as_const(classes)) {
            const RoadLook look = lookOf(cls);
            const double w = look.width * widthFactor + (pass == 0 ? 2.0 : 0.0);
            const QColor colour = pass == 0 ? look.casing : look.fill;
            forEachLine(area, cls, [&](bool vertical, qint64, double along) {
                // Each line is one rectangle across the whole picture, centred on the line.
                if (vertical)
                    p.fillRect(QRectF((along - area.origin.x) / mpp - w / 2, 0, w, size.height()), colour);
                else
                    p.fillRect(QRectF(0, (along - area.origin.y) / mpp - w / 2, size.width(), w), colour);
            });
        }
    }
    // Overlay lines are drawn antialiased into the layer, so a change to a PolylineView's colour
    // or width shows only when the layer is next redrawn.
    p.setRenderHint(QPainter::Antialiasing);
    // The lines (a route) on the streets: they change far less often than the map moves.
    drawOverlays(p, area.origin);
    p.end();
    return picture;
}

void MapView::forEachVisibleLine(int streetClass, const std::function<void(bool vertical, qint64 lane, double at)> &visit) const
{
    forEachLine(visibleMapRect(), StreetGrid::Class(streetClass), [&](bool vertical, qint64 lane, double along) {
        // A vertical line reports its x in view points, and a horizontal one its y.
        visit(vertical, lane, vertical ? convertMapPoint({along, 0}).x() : convertMapPoint({0, along}).y());
    });
}

void MapView::drawOverlays(QPainter &p, MapPoint origin) const
{
    const double mpp = mapPointsPerPoint();
    for (const OverlayEntry &e : overlays_) {
        // A line needs a view and at least two points.
        if (!e.view || e.overlay->pointCount() < 2)
            continue;
        QPolygonF line;
        // Relative to the origin given, the street layer's corner.
        for (const MapPoint &mp : e.overlay->points())
            line << QPointF((mp.x - origin.x) / mpp, (mp.y - origin.y) / mpp);
        // The casing is 3 points wider than the fill, 1.5 on each side, and is drawn first.
        const double w = std::max(1.0, e.view->lineWidth);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(e.view->strokeColor, w + 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
        p.setPen(QPen(e.view->fillColor, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
    }
}

namespace {
QFont streetLabelFont() { return systemFont(10); }
// Characters of a vertical name follow each other closer than lines of text.
constexpr double kVerticalAdvance = 0.95;
} // namespace

QVector<MapView::StreetLabel> MapView::streetLabels() const
{
    QVector<StreetLabel> labels;
    if (width() <= 0 || height() <= 0)
        return labels;
    const QFontMetricsF fm(streetLabelFont());
    const double mpp = mapPointsPerPoint();
    const QRectF view(rect());
    // The markers and the scale bar cover the map: a name under them could not be read.
    QVector<QRectF> covered;
    // Visible annotation views and the scale bar block labels; those areas are checked without the
    // gap.
    for (const QPointer<AnnotationView> &v : views_)
        if (v && !v->isHidden())
            covered.append(v->geometry());
    if (!scaleBar_->isHidden())
        covered.append(scaleBar_->geometry());
    // Labels keep this much room between each other.
    constexpr double kGap = 4;
    // A label must lie wholly inside the view and keep kGap points from every label placed before
    // it.
    auto isFree = [&](const QRectF &r) {
        if (!view.contains(r))
            return false;
        const QRectF padded = r.adjusted(-kGap, -kGap, kGap, kGap);
        return std::none_of(labels.begin(), labels.end(), [&](const StreetLabel &l) { return l.rect.intersects(padded); })
            && std::none_of(covered.begin(), covered.end(), [&](const QRectF &c) { return c.intersects(r); });
    };
    // Along its line a name may sit at one of five places; each line starts at a place of its own,
    // so that neighbouring names do not line up, and moves on while the place is taken.
    constexpr double kPlaces[] = {0.2, 0.35, 0.5, 0.65, 0.8};
    // A vertical name is as wide as its widest character, and each further character adds 0.95 of
    // a line. With a line height of 13, three characters are 13 × 2.9 = 37.7 points tall.
    auto place = [&](const QString &text, bool vertical, double across, quint32 first) {
        const double h = fm.height();
        double widest = 0;
        for (const QChar ch : text)
            widest = std::max(widest, fm.horizontalAdvance(ch));
        const QSizeF size = vertical ? QSizeF(widest, h * (kVerticalAdvance * (text.size() - 1) + 1))
                                     : QSizeF(fm.horizontalAdvance(text), h);
        // Up to five places are tried, starting at first; a name with no free place is left out.
        for (int i = 0; i < 5; ++i) {
            // For a vertical name on an 800-point-high view with first = 3, the tries are 520,
            // 640, 160, 280 and then 400 points down.
            const double along = kPlaces[(first + i) % 5] * (vertical ? height() : width());
            const QPointF centre = vertical ? QPointF(across, along) : QPointF(along, across);
            const QRectF r(centre - QPointF(size.width() / 2, size.height() / 2), size);
            if (isFree(r)) {
                labels.append({text, vertical, r});
                return;
            }
        }
    };
    // Expressways first, then avenues, then streets: where names compete, the bigger road keeps its.
    for (int c = StreetGrid::Expressway; c >= StreetGrid::Street; --c) {
        // A class is named only when its lines are at least 90 points apart; the loop stops at
        // streets, so lanes never get names.
        if (StreetGrid::spacing(StreetGrid::Class(c)) / mpp < 90)
            continue;
        forEachVisibleLine(c, [&](bool vertical, qint64 lane, double at) {
            // The starting place comes from the lane and its direction, so a name stays in its
            // place while the map pans.
            place(StreetGrid::name(vertical, lane), vertical, at, mix(lane, vertical ? 1 : 2) % 5);
        });
    }
    return labels;
}

void MapView::drawStreetLabels(QPainter &p)
{
    const double scale = paintScale(p);
    const QFont font = streetLabelFont();
    const QFontMetricsF fm(font);
    // The halo reaches this far beyond the name's box.
    constexpr double kHalo = 3;
    // A car that drives through the town meets new names; the old ones go now and then.
    if (labelPictures_.size() > 300)
        labelPictures_.clear();
    // The cache is cleared in one go once it holds over 300 pictures.
    for (const StreetLabel &label : streetLabels()) {
        // Pictures are keyed by scale, direction and text, so the same name along the same
        // direction shares one picture.
        const QString key = QString::number(scale, 'g', 17) + (label.vertical ? QStringLiteral(" | ") : QStringLiteral(" - ")) + label.text;
        QPixmap picture = labelPictures_.value(key);
        if (picture.isNull()) {
            // The box grows by the halo on every side.
            const QSizeF box = label.rect.size() + QSizeF(2 * kHalo, 2 * kHalo);
            QPainterPath path;
            if (label.vertical) {
                double top = kHalo;
                for (const QChar ch : label.text) {
                    // Each character is centred across the column and stacked 0.95 of a line below
                    // the one before.
                    path.addText(QPointF(box.width() / 2 - fm.horizontalAdvance(ch) / 2.0, top + fm.ascent()), font, QString(ch));
                    top += fm.height() * kVerticalAdvance;
                }
            } else {
                path.addText(QPointF(kHalo, kHalo + fm.ascent()), font, label.text);
            }
            picture = QPixmap(QSize(int(std::ceil(box.width() * scale)), int(std::ceil(box.height() * scale))));
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::transparent);
            QPainter lp(&picture);
            lp.setRenderHint(QPainter::Antialiasing);
            // The white outline is stroked first, then the text filled in the label colour.
            lp.strokePath(path, QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            lp.fillPath(path, kLabel);
            lp.end();
            labelPictures_.insert(key, picture);
        }
        // The picture's corner moves back by the halo so the text sits in the label's rectangle,
        // placed on whole pixels.
        p.drawPixmap(onWholePixels(label.rect.topLeft() - QPointF(kHalo, kHalo), scale), picture);
    }
}
