#include "TextField.h"

#include "PhoneScreen.h"
#include "SystemFont.h"
#include "ViewHelpers.h"

#include <QAction>
#include <QFocusEvent>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

namespace {
// The clear button's circled cross, drawn for whatever size and scale it is shown at, so it is
// as sharp on a three-times screen as on a two-times one.
class ClearIconEngine : public QIconEngine {
public:
    void paint(QPainter *p, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const double unit = qMin(rect.width(), rect.height()) / 32.0;
        const QPointF o = QRectF(rect).center() - QPointF(16 * unit, 16 * unit);
        const auto at = [&](double x, double y) { return o + QPointF(x * unit, y * unit); };
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(199, 199, 205));
        p->drawEllipse(QRectF(at(4, 4), QSizeF(24 * unit, 24 * unit)));
        p->setPen(QPen(Qt::white, 2.6 * unit, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(at(11.5, 11.5), at(20.5, 20.5));
        p->drawLine(at(20.5, 11.5), at(11.5, 20.5));
        p->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels already. Pictures of the screen are drawn at the phone's scale
    // whatever the window's own, so the cross gets at least as many pixels as the phone has.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const qreal phone = qMax(scale, PhoneScreen::main().scale());
        QPixmap pixmap((QSizeF(size) / scale * phone).toSize());
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, pixmap.rect(), mode, state);
        p.end();
        pixmap.setDevicePixelRatio(phone);
        return pixmap;
    }
    QIconEngine *clone() const override { return new ClearIconEngine; }
};

QIcon clearButtonIcon() { return QIcon(new ClearIconEngine); }
} // namespace

TextField::TextField(QWidget *parent) : QLineEdit(parent)
{
    setFont(systemFont(15));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(51, 51, 51));
    pal.setColor(QPalette::PlaceholderText, QColor(199, 199, 205));
    setPalette(pal);
    connect(this, &QLineEdit::textChanged, this, &TextField::followPlaceholder);
    // A field that is not being edited shows the beginning of its text, as the phone's does: a long
    // value that the screen sets (the line edit puts the cursor after it, also when the text stays
    // the same) would show its end, its first visible character cut by the edge.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (!editing_ && !hasFocus() && cursorPosition() != 0)
            setCursorPosition(0);
    });
}

void TextField::setTag(int tag) { View::setTag(this, tag); }

int TextField::tag() const { return View::tag(this); }

void TextField::setBorderStyle(BorderStyle style)
{
    if (style == BorderStyle::RoundedRect) {
        setStyleSheet(QStringLiteral("QLineEdit { border: 0.5px solid rgb(204,204,204); border-radius: 5px;"
                                     " background: white; padding: 0 6px; }"));
    } else {
        setStyleSheet(QString());
    }
}

void TextField::setTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void TextField::setClearButtonShown(bool shown)
{
    setClearButtonEnabled(shown);
    if (!shown)
        return;
    // The line edit's own clear action, drawn as the phone draws it.
    for (QAction *action : findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setIcon(clearButtonIcon());
    // The button's click reaches the line edit's own handler first, which empties the field as an
    // edit; the action itself fires before that, so it is the click that is passed on.
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->defaultAction() && button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
            connect(button, &QToolButton::clicked, this, &TextField::clearButtonClicked, Qt::UniqueConnection);
}

int TextField::textAreaWidth() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    // The clear button (shown only with text) and any other button at an end take their room.
    for (const QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isVisibleTo(this))
            continue;
        if (button->geometry().center().x() > area.center().x())
            area.setRight(std::min(area.right(), button->x() - 1));
        else
            area.setLeft(std::max(area.left(), button->geometry().right() + 1));
    }
    // The line edit keeps two pixels clear at each side of its text.
    const int cursor = (alignment() & Qt::AlignRight) ? kCursorRoom : 0;
    return std::max(0, area.width() - 2 * 2 - cursor);
}

void TextField::followPlaceholder()
{
    const bool draw = (alignment() & Qt::AlignRight) && hasFocus() && text().isEmpty();
    if (draw == drawsPlaceholder_)
        return;
    drawsPlaceholder_ = draw;
    // The line edit's own placeholder goes clear while this one is drawn.
    QPalette pal = palette();
    if (draw)
        placeholderColor_ = pal.color(QPalette::PlaceholderText);
    pal.setColor(QPalette::PlaceholderText, draw ? QColor(Qt::transparent) : placeholderColor_);
    setPalette(pal);
}

void TextField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!drawsPlaceholder_ || placeholderText().isEmpty())
        return;
    // Where the line edit draws it (from two pixels into its text area, as high as its font),
    // ending a pixel clear of the cursor it has just drawn.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.boundingRect(placeholderText()).height(), metrics.height());
    const int left = area.x() + 2;
    const int width = cursorRect().center().x() - 2 - left + 1;
    const QRect line(left, area.y() + (area.height() - height + 1) / 2, width, height);
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setPen(placeholderColor_);
    painter.drawText(line, Qt::AlignRight | Qt::AlignTop, metrics.elidedText(placeholderText(), Qt::ElideRight, width));
}

void TextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    followPlaceholder();
    if (!editing_) {
        editing_ = true;
        emit editingDidBegin();
    }
}

void TextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    followPlaceholder();
    // A focus that only moves to another window (or a menu) does not end the editing.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (editing_) {
        editing_ = false;
        emit editingDidEnd();
    }
}
