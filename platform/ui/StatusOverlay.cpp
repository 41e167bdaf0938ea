#include "StatusOverlay.h"

#include "Clock.h"
#include "Keyboard.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "SystemFont.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

// The drawing of the overlay: a mask over the whole window and a rounded dark box in its centre.
class StatusOverlayView : public QWidget {
public:
    explicit StatusOverlayView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("statusOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        spinner_.setInterval(80);
        QObject::connect(&spinner_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

    void present(StatusOverlay::Mode mode, const QString &text, bool black, const QRect &area)
    {
        mode_ = mode;
        text_ = text;
        black_ = black;
        setAttribute(Qt::WA_TransparentForMouseEvents, !black);
        if (mode == StatusOverlay::Mode::Loading)
            spinner_.start();
        else
            spinner_.stop();
        setGeometry(area);
        raise();
        show();
        update();
    }

    // The dark box and its parts, in the view.
    struct Layout {
        QFont font;
        int unit = 0;
        QRect box;
        QRect icon;
        QRect text;
        QString shown; // the text as it fits the view, cut with "…" where it does not
        QString lines; // the shown text as it wraps in the box
    };

    // The font, the box's size and the text as they come out in a view of `area`.
    static Layout measure(const QFont &base, const QSize &area, const QString &text)
    {
        Layout l;
        l.font = base;
        l.font.setPixelSize(std::max(12, area.width() / 25));
        const int unit = l.unit = std::max(8, area.width() / 40);
        const int textWidth = std::min(area.width() * 2 / 3, int(std::ceil(QFontMetricsF(l.font).horizontalAdvance(text))) + 2 * unit);
        const int iconSize = 4 * unit;
        // The box takes at most two fifths of the view: a message blocks every touch while it shows, and
        // its time goes by what it shows, so a long one cut short still leaves a new order's grab
        // window free.
        const int chrome = iconSize + unit + 3 * unit;
        const double room = std::max(1, std::min(area.height() - 4 * unit, area.height() * 2 / 5) - chrome);
        bool cut = false;
        const QStringList lines = wrappedTextLines(l.font, text, textWidth, room, &cut);
        l.lines = lines.join(QLatin1Char('\n'));
        l.shown = cut ? lines.join(QString()) : text;
        const QRectF textRect = wrappedTextRect(l.font, l.lines, textWidth);
        const int textHeight = int(std::ceil(textRect.height()));
        const int boxW = std::max(int(std::ceil(textRect.width())) + 3 * unit, 10 * unit);
        const int boxH = iconSize + (text.isEmpty() ? 0 : textHeight + unit) + 3 * unit;
        l.box = QRect(0, 0, boxW, boxH);
        l.text = QRect(0, 0, boxW - 2 * unit, textHeight);
        return l;
    }

    Layout layout() const
    {
        Layout l = measure(font(), size(), text_);
        const int unit = l.unit;
        const int boxW = l.box.width();
        const int boxH = l.box.height();
        const int iconSize = 4 * unit;
        l.box = QRect((width() - boxW) / 2, (height() - boxH) / 2, boxW, boxH);
        // A message keeps clear of the field being typed in, below it or else above it, so that the
        // driver sees what is typed.
        const QRect field = editedField();
        if (mode_ != StatusOverlay::Mode::Loading && field.intersects(l.box)) {
            if (field.bottom() + unit + boxH <= height())
                l.box.moveTop(field.bottom() + unit);
            else if (field.top() - unit - boxH >= 0)
                l.box.moveBottom(field.top() - unit);
        }
        l.icon = QRect(l.box.center().x() - iconSize / 2, l.box.top() + int(1.5 * unit), iconSize, iconSize);
        l.text.moveTo(l.box.left() + unit, l.icon.bottom() + unit);
        return l;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (black_)
            p.fillRect(rect(), QColor(0, 0, 0, 102));
        const Layout l = layout();
        p.setFont(l.font);
        const int unit = l.unit;
        const QRect &box = l.box;
        const QRect &icon = l.icon;
        QPainterPath path;
        path.addRoundedRect(box, unit, unit);
        p.fillPath(path, QColor(0, 0, 0, 204));
        QPen pen(Qt::white, std::max(2, unit / 3), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        if (mode_ == StatusOverlay::Mode::Loading) {
            p.drawArc(icon.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2), -angle_ * 16, 270 * 16);
        } else if (mode_ == StatusOverlay::Mode::Success) {
            QPolygonF tick;
            tick << QPointF(icon.left() + icon.width() * 0.15, icon.top() + icon.height() * 0.55)
                 << QPointF(icon.left() + icon.width() * 0.42, icon.top() + icon.height() * 0.8)
                 << QPointF(icon.left() + icon.width() * 0.88, icon.top() + icon.height() * 0.22);
            p.drawPolyline(tick);
        } else if (mode_ == StatusOverlay::Mode::Error) {
            const QRect c = icon.adjusted(unit, unit, -unit, -unit);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        }
        if (!text_.isEmpty()) {
            p.setPen(Qt::white);
            drawWrappedText(&p, l.text, Qt::AlignHCenter | Qt::AlignTop, l.lines);
        }
    }

private:
    // The text field the keyboard types into, in the view; null when it is elsewhere.
    QRect editedField() const
    {
        QWidget *input = Keyboard::shared().inputWidget();
        if (!input || !input->isVisible() || input->window() != window())
            return {};
        return QRect(mapFrom(window(), input->mapTo(window(), QPoint(0, 0))), input->size()) & rect();
    }

    StatusOverlay::Mode mode_ = StatusOverlay::Mode::Hidden;
    QString text_;
    bool black_ = false;
    int angle_ = 0;
    QTimer spinner_;
};

StatusOverlay &StatusOverlay::shared()
{
    static StatusOverlay *overlay = new StatusOverlay();
    return *overlay;
}

void StatusOverlay::setHost(QWidget *window)
{
    if (host_)
        host_->removeEventFilter(this);
    delete view_;
    host_ = window;
    if (host_) {
        host_->installEventFilter(this);
        // Watched once for the run: key presses go to the focused field, not the window, so they
        // are watched application-wide; and a message shown while the keyboard moves keeps clear
        // of where it goes.
        static bool watching = false;
        if (!watching && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            auto place = [this](const Notification &) {
                if (view_ && view_->isVisible()) {
                    view_->setGeometry(viewRect());
                    view_->update();
                }
            };
            NotificationCenter::defaultCenter().addObserver(this, Keyboard::WillShowNotification, nullptr, place);
            NotificationCenter::defaultCenter().addObserver(this, Keyboard::WillHideNotification, nullptr, place);
            watching = true;
        }
        view_ = new StatusOverlayView(host_);
        view_->hide();
    }
    sync();
}

bool StatusOverlay::blocksInput() const
{
    return mode_ != Mode::Hidden && (mask_ == Mask::Black || loadingWaits_);
}

QRect StatusOverlay::boxRect() const
{
    if (!view_ || !view_->isVisible())
        return {};
    return view_->layout().box.translated(view_->pos());
}

bool StatusOverlay::blocksTyping() const { return (mode_ == Mode::Loading && blocksInput()) || loadingWaits_; }

QRect StatusOverlay::viewRect() const
{
    if (!host_)
        return {};
    QRect area = host_->rect();
    const Keyboard &keyboard = Keyboard::shared();
    const bool message = mode_ == Mode::Success || mode_ == Mode::Error;
    if (message && keyboard.isVisible() && keyboard.window() == host_.data())
        area.setBottom(std::min(area.bottom(), int(keyboard.frame().top()) - 1));
    return area;
}

QString StatusOverlay::shownText() const
{
    if (!view_ || mode_ == Mode::Hidden)
        return text_;
    return StatusOverlayView::measure(view_->font(), viewRect().size(), text_).shown;
}

double StatusOverlay::displayDuration(const QString &text) const
{
    return std::max(minimumDismissTime_, 0.5 + 0.06 * text.size());
}

void StatusOverlay::showLoading(const QString &text)
{
    const bool message = mode_ == Mode::Success || mode_ == Mode::Error;
    const double left = messageShownAt_ + minimumDismissTime_ - Clock::nowSeconds();
    if (!message || left <= 0) {
        show(Mode::Loading, text, Mask::Black);
        return;
    }
    // The message has not had its time yet: the loading shows when it has.
    dropWaitingLoading();
    loadingWaits_ = true;
    waitingLoadingText_ = text;
    waitingLoadingTimer_ = after(left, this, [this] { showWaitingLoading(); });
    sync();
}

void StatusOverlay::showWaitingLoading()
{
    const QString loading = waitingLoadingText_;
    show(Mode::Loading, loading, Mask::Black);
}

void StatusOverlay::showSuccess(const QString &text) { show(Mode::Success, text, defaultMask_); }

void StatusOverlay::showError(const QString &text) { show(Mode::Error, text, defaultMask_); }

void StatusOverlay::show(Mode mode, const QString &text, Mask mask)
{
    if (dismissTimer_)
        dismissTimer_->invalidate();
    dropWaitingLoading();
    mode_ = mode;
    text_ = text;
    mask_ = mask;
    if (mode != Mode::Loading) {
        messageShownAt_ = Clock::nowSeconds();
        // Its time goes by what it shows: a long text cut to fit the window does not hold it longer.
        dismissTimer_ = after(displayDuration(shownText()), this, [this] {
            if (loadingWaits_)
                showWaitingLoading();
            else
                dismiss();
        });
    }
    sync();
}

void StatusOverlay::dismiss()
{
    if (dismissTimer_)
        dismissTimer_->invalidate();
    dropWaitingLoading();
    mode_ = Mode::Hidden;
    text_.clear();
    sync();
}

void StatusOverlay::dismissLoading(const QString &text)
{
    if (loadingWaits_) {
        if (text.isNull() || text == waitingLoadingText_) {
            dropWaitingLoading();
            sync();
        }
        return;
    }
    if (mode_ == Mode::Loading && (text.isNull() || text == text_))
        dismiss();
}

void StatusOverlay::dropWaitingLoading()
{
    if (waitingLoadingTimer_)
        waitingLoadingTimer_->invalidate();
    waitingLoadingTimer_ = nullptr;
    loadingWaits_ = false;
    waitingLoadingText_.clear();
}

void StatusOverlay::sync()
{
    if (view_) {
        if (mode_ == Mode::Hidden)
            view_->hide();
        else
            view_->present(mode_, text_, blocksInput(), viewRect());
    }
    emit changed();
}

bool StatusOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize && view_)
        view_->setGeometry(viewRect());
    if (blocksTyping() && host_ && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
            if (static_cast<QWidget *>(watched)->window() == host_->window())
                return true;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
