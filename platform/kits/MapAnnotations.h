#pragma once

#include "MapGeometry.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>

// A place marked on the map. The map holds it shared with whoever made it; subclasses add what
// their views need.
class PointAnnotation {
public:
    virtual ~PointAnnotation();
    MapCoordinate coordinate;
    QString title;
    QString subtitle;
};
using Annotation = std::shared_ptr<PointAnnotation>;

// A line over the map through map points.
class Polyline {
public:
    static std::shared_ptr<Polyline> polylineWithPoints(const QVector<MapPoint> &points);
    static std::shared_ptr<Polyline> polylineWithCoordinates(const QVector<MapCoordinate> &coordinates);
    const QVector<MapPoint> &points() const { return points_; }
    int pointCount() const { return int(points_.size()); }
    MapRect boundingMapRect() const { return MapRect::enclosing(points_.constData(), pointCount()); }

private:
    QVector<MapPoint> points_;
};
using Overlay = std::shared_ptr<Polyline>;

// How a line is drawn: a band `lineWidth` points wide filled with the fill colour, edged with the
// stroke colour.
class PolylineView {
public:
    explicit PolylineView(Overlay overlay) : overlay_(std::move(overlay)) {}
    virtual ~PolylineView();
    const Overlay &overlay() const { return overlay_; }
    QColor fillColor = QColor(0, 160, 255);
    QColor strokeColor = QColor(0, 90, 200);
    double lineWidth = 3;

private:
    Overlay overlay_;
};

// The view of an annotation: its image centred on the annotation's point, moved by the centre
// offset (points, y down). Views go back to the map's reuse pool by their identifier when their
// annotation leaves the map. A tap on a view that may show a callout shows its title above it.
class AnnotationView : public QWidget {
    Q_OBJECT
public:
    AnnotationView(Annotation annotation, const QString &reuseIdentifier, QWidget *parent = nullptr);

    const Annotation &annotation() const { return annotation_; }
    void setAnnotation(Annotation annotation) { annotation_ = std::move(annotation); }
    QString reuseIdentifier() const { return reuseIdentifier_; }

    void setImage(const QPixmap &image);
    QPixmap image() const { return image_; }
    void setCenterOffset(QPointF offset) { centerOffset_ = offset; }
    QPointF centerOffset() const { return centerOffset_; }
    void setCanShowCallout(bool can) { canShowCallout_ = can; }
    bool canShowCallout() const { return canShowCallout_; }
    // Its size in points (the image's, or the default look's).
    virtual QSizeF contentSize() const;
    // Draws the view again (after its image changed).
    void setNeedsDisplay() { update(); }

signals:
    void tapped(AnnotationView *view);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Annotation annotation_;
    QString reuseIdentifier_;
    QPixmap image_;
    QPointF centerOffset_;
    bool canShowCallout_ = false;
};

// A pin. Without an image of its own it draws the kit's red pin, whose tip is the annotation's point.
class PinAnnotationView : public AnnotationView {
    Q_OBJECT
public:
    using AnnotationView::AnnotationView;
    void setAnimatesDrop(bool animates) { animatesDrop_ = animates; }
    bool animatesDrop() const { return animatesDrop_; }
    QSizeF contentSize() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool animatesDrop_ = false;
};

// An image turned clockwise by `degrees` about its centre, on a canvas of the image's pixel size
// (drawn at scale 1, so the result is as many points wide as the image has pixels).
QPixmap imageRotatedByDegrees(const QPixmap &image, double degrees);
