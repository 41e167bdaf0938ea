#include "PopupView.h"

#include "Animation.h"
#include "Clock.h"
#include "PhoneWindow.h"
#include "ViewController.h"
#include "ViewHelpers.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// Takes a pop-up off the window: its backdrop, which holds it, or the pop-up itself if it has none.
void takeOff(QWidget *backdrop, QWidget *popup)
{
    if (backdrop) {
        if (auto *window = qobject_cast<PhoneWindow *>(backdrop->parentWidget()))
            window->removeLayer(backdrop);
        View::removeForGood(backdrop);
    } else if (popup) {
        popup->hide();
        popup->deleteLater();
    }
}

// The dimmed layer under a pop-up. It swallows every touch.
class PopupBackdrop : public QWidget {
public:
    explicit PopupBackdrop(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("popupBackdrop"));
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 77));
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }
    // A pop-up destroyed by its owner while it shows takes its backdrop along.
    void childEvent(QChildEvent *e) override
    {
        QWidget::childEvent(e);
        if (e->type() != QEvent::ChildRemoved || !findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
            return;
        if (auto *window = qobject_cast<PhoneWindow *>(parentWidget()))
            window->removeLayer(this);
        hide();
        deleteLater();
    }
};

// The screen a pop-up is shown for: the object itself or the nearest screen holding it.
ViewController *screenHolding(QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *screen = qobject_cast<ViewController *>(object))
            return screen;
    }
    return nullptr;
}
} // namespace

PopupView::PopupView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
}

PopupView::~PopupView() = default;

bool PopupView::showPopup(QObject *screen)
{
    if (shown_)
        return false;
    PhoneWindow *window = PhoneWindow::keyWindow();
    if (!window) {
        qWarning("No window to show %s on", metaObject()->className());
        return false;
    }
    ViewController *owner = screenHolding(screen);
    if (owner && owner->hasLeft()) {
        // A late answer for a screen on its way out asks nothing of the screens that stay.
        qWarning("Not showing %s for %s: the screen has left", metaObject()->className(), owner->metaObject()->className());
        deleteLater();
        return false;
    }
    shown_ = true;
    if (owner) {
        screen_ = owner;
        // A screen leaves by being hidden for good (its stack or presenter hides it, or it retires),
        // or at the latest when it is destroyed.
        owner->installEventFilter(this);
        connect(owner, &QObject::destroyed, this, [this] { removeAtOnce(); });
    }
    auto *backdrop = new PopupBackdrop(window);
    backdrop_ = backdrop;
    backdrop->setGeometry(window->rect());
    setParent(backdrop);
    move((backdrop->width() - width()) / 2, (backdrop->height() - height()) / 2);
    window->addLayer(backdrop);
    backdrop->show();
    show();
    // Revealed from its top edge downwards.
    QPointer<PopupView> self(this);
    clearMask();
    transition_ = Animation::run(
        this, kTransitionDuration, AnimationCurve::EaseInOut,
        [self](double p) {
            if (!self)
                return;
            if (p >= 1.0)
                self->clearMask();
            else
                self->setMask(QRegion(0, 0, self->width(), std::max(1, int(std::lround(self->height() * p)))));
        });
    return true;
}

void PopupView::dismissPopup(std::function<void()> completion)
{
    if (!shown_ || dismissing_)
        return;
    dismissing_ = true;
    completion_ = completion;
    if (transition_)
        transition_->finish();
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
    Animation::run(this, kTransitionDuration, AnimationCurve::EaseInOut,
                   [effect](double p) { effect->setOpacity(1.0 - p); });
    QPointer<QWidget> backdrop = backdrop_;
    QPointer<PopupView> self(this);
    auto remove = [backdrop, self, completion] {
        if (self) {
            self->completion_ = nullptr;
            self->removed_ = true;
            emit self->popupDismissed();
        }
        takeOff(backdrop, self);
        if (completion)
            completion();
    };
    // The backdrop leaves 0.3 s after the hide began, on a clock of its own so that it goes even
    // if the fade was cut short.
    if (backdrop)
        after(kTransitionDuration, backdrop, remove);
    else
        remove();
}

bool PopupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == screen_ && event->type() == QEvent::Hide && screen_->hasLeft())
        removeAtOnce();
    return QWidget::eventFilter(watched, event);
}

void PopupView::removeAtOnce()
{
    if (!shown_ || removed_)
        return;
    removed_ = true;
    dismissing_ = true;
    if (screen_)
        screen_->removeEventFilter(this);
    const std::function<void()> completion = std::exchange(completion_, nullptr);
    QPointer<PopupView> self(this);
    emit popupDismissed();
    takeOff(backdrop_, self);
    if (completion)
        completion();
}

void PopupView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.fillPath(path, fill_);
}
