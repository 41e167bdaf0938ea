/*
 * Implements the objects the map places. Polylines hold map points, built directly or by
 * projecting coordinates. Annotation views draw their image at its size in points and report taps.
 * The pin view draws a default red pin, and a helper rotates an image about its centre. A view's
 * contentSize decides both how it paints and, in the map, the frame it gets, so an override
 * changes where and how large the view appears. Taps leave a view only as the tapped signal.
 */
#include "MapAnnotations.h"
#include "Touch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PointAnnotation::~PointAnnotation() = default;
PolylineView::~PolylineView() = default;

std::shared_ptr<Polyline> Polyline::polylineWithPoints(const QVector<MapPoint> &points)
{
    auto line = std::make_shared<Polyline>();
    line->points_ = points;
    return line;
}

// Each coordinate is projected in order, so the line keeps its vertex order; an empty list gives
// an empty polyline.
std::shared_ptr<Polyline> Polyline::polylineWithCoordinates(const QVector<MapCoordinate> &coordinates)
{
    QVector<MapPoint> points;
    points.reserve(coordinates.size());
    for (const MapCoordinate &c : coordinates)
        points.append(MapGeometry::mapPointForCoordinate(c));
    return polylineWithPoints(points);
}

AnnotationView::AnnotationView(Annotation annotation, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), annotation_(std::move(annotation)), reuseIdentifier_(reuseIdentifier)
{
    // Pixels the image does not cover stay see-through, so the map shows around the image.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(reuseIdentifier);
}

void AnnotationView::setImage(const QPixmap &image)
{
    image_ = image;
    update();
}

QSizeF AnnotationView::contentSize() const
{
    if (image_.isNull())
        return {0, 0};
    // A size in points: a 44×68-pixel image with a device pixel ratio of 2 gives 22×34.
    return QSizeF(image_.size()) / image_.devicePixelRatio();
}

void AnnotationView::paintEvent(QPaintEvent *)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image fills the content-size rectangle at the top-left corner, so any extra widget area
    // stays transparent.
    p.drawPixmap(QRectF(QPointF(0, 0), contentSize()), image_, QRectF(image_.rect()));
}

// Accepting the press makes this view the target of the matching release; an ignored press would
// pass to the parent, and the release with it.
void AnnotationView::mousePressEvent(QMouseEvent *event) { event->accept(); }

void AnnotationView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release that Touch::endsTapInside accepts counts as a tap.
    if (Touch::endsTapInside(this, event))
        emit tapped(this);
}

QSizeF PinAnnotationView::contentSize() const
{
    return image().isNull() ? QSizeF(22, 34) : AnnotationView::contentSize();
}

void PinAnnotationView::paintEvent(QPaintEvent *event)
{
    if (!image().isNull()) {
        AnnotationView::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s = contentSize();
    QPainterPath pin;
    // The radius of the pin's head, half the width less one point for the pen; 22 points wide
    // gives r = 10.
    const double r = s.width() / 2 - 1;
    // The outline starts at the tip, bottom centre, and comes back to it.
    pin.moveTo(s.width() / 2, s.height() - 1);
    pin.cubicTo(s.width() / 2 - r * 0.4, s.height() * 0.62, 1, r * 1.6, 1, r + 1);
    // The half circle over the top, from the left side of the head to the right.
    pin.arcTo(QRectF(1, 1, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(s.width() - 1, r * 1.6, s.width() / 2 + r * 0.4, s.height() * 0.62, s.width() / 2, s.height() - 1);
    p.setPen(QPen(QColor(160, 20, 20), 1));
    p.setBrush(QColor(230, 60, 50));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white dot sits at the head's centre (r + 1, r + 1), with a radius of 0.38 r, about 3.8
    // points for r = 10.
    p.drawEllipse(QPointF(s.width() / 2, r + 1), r * 0.38, r * 0.38);
}

// The canvas keeps the source's pixel size, so corners that turn outside it are cut off; at 45° a
// square image loses its corners.
QPixmap imageRotatedByDegrees(const QPixmap &image, double degrees)
{
    if (image.isNull())
        return image;
    QPixmap canvas(image.size());
    // Both pixmaps are set to ratio 1 so the painter works in pixels; a ratio-2 source would
    // otherwise be drawn at half size on the canvas.
    canvas.setDevicePixelRatio(1);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotation happens about the painter's origin, so the origin is moved to the canvas centre
    // first.
    p.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    p.rotate(degrees); // Qt turns clockwise on screen for positive angles
    QPixmap upright = image;
    upright.setDevicePixelRatio(1);
    p.drawPixmap(QPointF(-image.width() / 2.0, -image.height() / 2.0), upright);
    p.end();
    return canvas;
}
