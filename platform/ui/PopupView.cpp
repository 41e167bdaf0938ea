#include "PopupView.h"

#include "Animation.h"
#include "Clock.h"
#include "PhoneWindow.h"

#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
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
} // namespace

PopupView::PopupView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
    hide();
}

PopupView::~PopupView() = default;

bool PopupView::showPopup()
{
    if (shown_)
        return false;
    PhoneWindow *window = PhoneWindow::keyWindow();
    if (!window) {
        qWarning("No window to show %s on", metaObject()->className());
        return false;
    }
    shown_ = true;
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
        if (self)
            emit self->popupDismissed();
        if (backdrop) {
            if (auto *window = qobject_cast<PhoneWindow *>(backdrop->parentWidget()))
                window->removeLayer(backdrop);
            backdrop->hide();
            const auto timers = backdrop->findChildren<Timer *>();
            for (Timer *t : timers)
                t->invalidate();
            backdrop->deleteLater();
        } else if (self) {
            self->hide();
            self->deleteLater();
        }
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

void PopupView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    p.fillPath(path, fill_);
}
