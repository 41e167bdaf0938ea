/*
 * Draws a push button from per-state tables of title, title colour, image and stretchable
 * background, each read through forState so that a state without its own entry falls back.
 * currentState picks the state from the enabled, pressed and selected flags. paintEvent fills the
 * background colour and image, places the image and title through the two virtual rect methods,
 * and strokes the border last, on top. Setters that change the natural size also call
 * updateGeometry so layouts ask sizeHint again.
 */
#include "Button.h"

#include "SystemFont.h"
#include "Touch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

Button::Button(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QAbstractButton::setFont(systemFont(15));
    // Only Normal gets a default colour; every other state without its own colour falls back to
    // this one through forState.
    titleColors_.insert(Normal, QColor(0, 122, 255));
    // The drawn state depends on isDown(), so each press and release must repaint.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

// A release turns into a click only while Touch still reports a tap and the point lies inside the
// button.
bool Button::hitButton(const QPoint &pos) const { return Touch::isTap() && QAbstractButton::hitButton(pos); }

template <typename T>
T Button::forState(const QHash<int, T> &map, State state) const
{
    // Lookup order: the exact state, then for a pressed selected button the Selected entry, then
    // Normal. With a title only for Normal and Selected, a selected button being pressed shows the
    // Selected title. With no Normal entry, QHash::value gives a default-constructed T.
    if (const auto it = map.constFind(state); it != map.cend())
        return *it;
    if (state == Highlighted && selected_) {
        if (const auto it = map.constFind(Selected); it != map.cend())
            return *it;
    }
    return map.value(Normal);
}

void Button::setTitle(const QString &title, State state)
{
    titles_.insert(state, title);
    if (state == Normal)
        setText(title); // keeps text() useful to tests and accessibility
    // sizeHint measures the title, so layouts must be told it changed.
    updateGeometry();
    update();
}

QString Button::titleForState(State state) const { return forState(titles_, state); }

void Button::setTitleColor(const QColor &color, State state)
{
    titleColors_.insert(state, color);
    update();
}

QColor Button::titleColorForState(State state) const { return forState(titleColors_, state); }

void Button::setImage(const QPixmap &image, State state)
{
    images_.insert(state, image);
    updateGeometry();
    update();
}

QPixmap Button::imageForState(State state) const { return forState(images_, state); }

void Button::setBackgroundImage(const StretchableImage &image, State state)
{
    backgrounds_.insert(state, image);
    update();
}

StretchableImage Button::backgroundImageForState(State state) const { return forState(backgrounds_, state); }

void Button::setFont(const QFont &font)
{
    QAbstractButton::setFont(font);
    updateGeometry();
    update();
}

void Button::setBackgroundColor(const QColor &color)
{
    backgroundColor_ = color;
    update();
}

void Button::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void Button::setClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    update();
}

void Button::setBorder(double width, const QColor &color)
{
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void Button::setContentHorizontalAlignment(ContentAlignment alignment)
{
    alignment_ = alignment;
    update();
}

void Button::setTitleAlignment(Qt::Alignment alignment)
{
    titleAlignment_ = alignment;
    update();
}

void Button::setContentEdgeInsets(const QMarginsF &insets)
{
    contentInsets_ = insets;
    update();
}

void Button::setNumberOfLines(int lines)
{
    // Negative counts become 0, the wrapping mode.
    numberOfLines_ = std::max(0, lines);
    update();
}

void Button::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void Button::setHighlightEnabled(bool enabled)
{
    highlightEnabled_ = enabled;
    update();
}

Button::State Button::currentState() const
{
    // Disabled wins over Highlighted, which wins over Selected.
    if (!isEnabled())
        return Disabled;
    if (isHighlighted())
        return Highlighted;
    if (selected_)
        return Selected;
    return Normal;
}

QSize Button::sizeHint() const
{
    const QFontMetricsF fm(font());
    const QSizeF image = imageSize(imageForState(Normal));
    // Only the Normal title and image count, with 12 points of padding on each axis. A title 60
    // wide, a 20×20 image and a font 18 high give 92×32.
    const double w = fm.horizontalAdvance(titleForState(Normal)) + image.width() + 12;
    const double h = std::max(fm.height(), image.height()) + 12;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QRectF Button::imageRectForContentRect(const QRectF &content) const
{
    const QSizeF image = imageSize(imageForState(currentState()));
    if (image.isEmpty())
        return {};
    // The title is measured no wider than the room the image leaves, and the image and title are
    // aligned as one block. In content 100 wide, a 20-wide image and a 50-wide title give a
    // 70-wide block, centred at left + 15.
    const double titleW = titleForState(currentState()).isEmpty()
                              ? 0.0
                              : std::min(content.width() - image.width(),
                                         QFontMetricsF(font()).horizontalAdvance(titleForState(currentState())));
    const double total = image.width() + std::max(0.0, titleW);
    double x = content.left() + (content.width() - total) / 2;
    if (alignment_ == ContentAlignment::Left)
        x = content.left();
    else if (alignment_ == ContentAlignment::Right)
        x = content.right() - total;
    return QRectF(x, content.top() + (content.height() - image.height()) / 2, image.width(), image.height());
}

QRectF Button::titleRectForContentRect(const QRectF &content) const
{
    const QRectF image = imageRectForContentRect(content);
    // With no image the title gets the whole content rect.
    if (image.isEmpty())
        return content;
    return QRectF(image.right(), content.top(), std::max(0.0, content.right() - image.right()), content.height());
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    // Clipping happens only when asked for and there is a corner to round.
    if (clipsToBounds_ && cornerRadius_ > 0)
        p.setClipPath(shape);
    if (backgroundColor_.alpha() > 0)
        p.fillPath(shape, backgroundColor_);
    const State state = currentState();
    const StretchableImage background = backgroundImageForState(state);
    if (!background.isNull())
        background.draw(&p, bounds);

    const QRectF content = bounds.marginsRemoved(contentInsets_);
    const QRectF imageRect = imageRectForContentRect(content);
    const QPixmap image = imageForState(state);
    if (!image.isNull() && !imageRect.isEmpty()) {
        // The image keeps its aspect ratio inside its rect.
        QSizeF fitted = imageSize(image);
        fitted.scale(imageRect.size(), Qt::KeepAspectRatio);
        const QRectF at(imageRect.center().x() - fitted.width() / 2, imageRect.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
        // A pressed button with no image of its own shows the normal image dimmed. Opacity is
        // reset right after so that the title is not dimmed with it.
        if (state == Highlighted && !images_.contains(Highlighted))
            p.setOpacity(0.6);
        p.drawPixmap(at, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
        p.setOpacity(1.0);
    }
    const QString title = titleForState(state);
    if (!title.isEmpty()) {
        QColor color = titleColorForState(state);
        // A highlighted or disabled title with no colour of its own is drawn at half the alpha of
        // the fallback colour: 1.0 becomes 0.5.
        if (state == Highlighted && !titleColors_.contains(Highlighted))
            color.setAlphaF(color.alphaF() * 0.5);
        if (state == Disabled && !titleColors_.contains(Disabled))
            color.setAlphaF(color.alphaF() * 0.5);
        p.setPen(color);
        p.setFont(font());
        Qt::Alignment align = titleAlignment_;
        // With an image, or a non-centred alignment, titleAlignment_ is replaced: vertically
        // centred, and right-aligned only for Right alignment without an image, otherwise left.
        if (!imageRect.isEmpty() || alignment_ != ContentAlignment::Center) {
            align = Qt::AlignVCenter
                    | (alignment_ == ContentAlignment::Right && imageRect.isEmpty() ? Qt::AlignRight : Qt::AlignLeft);
        }
        const QRectF titleRect = titleRectForContentRect(content);
        // Any count other than 0 draws one elided line with align. 0 wraps the title and ignores
        // align except for vertical centring.
        if (numberOfLines_ == 0) {
            drawWrappedText(&p, titleRect, Qt::AlignVCenter, title);
        } else {
            const QString shown = elidedOneLineText(font(), title, titleRect.width() + 0.5);
            p.drawText(titleRect, int(align), shown);
        }
    }
    if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
        // The border goes on last with clipping off, so the corner clip path cannot cut the
        // stroke. The half-width inset keeps the stroke inside the bounds.
        p.setClipping(false);
        p.setPen(QPen(borderColor_, borderWidth_));
        p.setBrush(Qt::NoBrush);
        const double half = borderWidth_ / 2;
        p.drawRoundedRect(bounds.adjusted(half, half, -half, -half), cornerRadius_, cornerRadius_);
    }
}
