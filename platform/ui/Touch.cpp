#include "Touch.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {
// Sees every press and move before the widgets do. It only watches: what the touch is for stays
// with the widgets and the scroll views.
class TouchFollower : public QObject {
public:
    bool moved = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
            return QObject::eventFilter(watched, event);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress) {
            if (mouse->button() == Qt::LeftButton) {
                pressedAt_ = mouse->globalPosition();
                moved = false;
            }
        } else if ((mouse->buttons() & Qt::LeftButton) && !moved) {
            moved = QLineF(pressedAt_, mouse->globalPosition()).length() > Touch::kTapSlop;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointF pressedAt_;
};

QPointer<TouchFollower> follower;

// Every application that has widgets taking taps follows its touches from its start, whichever
// widget comes first.
void followTouches()
{
    if (follower || !qApp)
        return;
    follower = new TouchFollower;
    follower->setParent(qApp);
    qApp->installEventFilter(follower);
}
Q_COREAPP_STARTUP_FUNCTION(followTouches)
} // namespace

namespace Touch {

bool isTap() { return !follower || !follower->moved; }

bool endsTapInside(const QWidget *widget, const QMouseEvent *release)
{
    return release->button() == Qt::LeftButton && widget->rect().contains(release->position().toPoint()) && isTap();
}

} // namespace Touch
