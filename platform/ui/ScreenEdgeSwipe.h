#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QWidget;

// Recognises a swipe that starts at the left edge of the screen, inside the view, and moves right:
// a touch (a mouse press and drag) that begins within 20 points of the window's left edge and goes
// 40 points to the right, more across than up or down. The action runs once per swipe.
class ScreenEdgeSwipe : public QObject {
    Q_OBJECT
public:
    static constexpr double kEdgeWidth = 20;
    static constexpr double kDistance = 40;

    ScreenEdgeSwipe(QWidget *view, std::function<void()> action);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

signals:
    void recognized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> view_;
    std::function<void()> action_;
    bool enabled_ = true;
    bool tracking_ = false;
    bool fired_ = false;
    QPointF start_;
};
