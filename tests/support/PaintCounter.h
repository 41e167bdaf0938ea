#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the paint events of a widget while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget *widget, int *count) : count_(count) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*count_;
        return false;
    }

private:
    int *count_;
};
