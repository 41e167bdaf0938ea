#pragma once

#include <QLabel>
#include <QPixmap>

// An image view: by default its image fills the whole view; with AspectFit it is scaled to fit
// inside, keeping its proportions, and centred (a QR code stays square, a photo is not squashed).
class ImageView : public QLabel {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, AspectFit };

    explicit ImageView(QWidget *parent = nullptr);
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    // Where the image lands in the view's coordinates (empty without an image).
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ContentMode mode_ = ContentMode::ScaleToFill;
    // The image scaled for the view as last drawn, and which image it was made from: scaled once
    // for a new image or size rather than on every paint.
    QPixmap scaled_;
    qint64 scaledFrom_ = 0;
};
