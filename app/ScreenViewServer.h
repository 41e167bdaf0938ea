#pragma once

#include <QEvent>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class PhoneWindow;
class Timer;
class QTcpServer;
class QTcpSocket;

// A look at the app's screen when it runs without a display: a small HTTP server on loopback that
// answers its base address with a PNG of the window, rendered at the moment of the request (its
// "X-Screen-Size" header the window's size in points), and "live" below it with a page that keeps
// reloading that picture and passes a click on it to the app as a tap, a drag on it as the finger's
// drag (so lists scroll, coast and pull to refresh), the mouse wheel as scrolling, and typed text and
// keys to the focused field ("tap?x=&y=" in points;
// "drag?p=x,y,ms&p=x,y,ms…" the finger's path in points, each point with the milliseconds since the
// press (0 when left out): pressed at the first point, moved through the others at their times and
// lifted at the last; "wheel?x=&y=&dx=&dy=": a turn over that point that scrolls by dx, dy points,
// positive towards the content's end; "type?text=", "key?name=backspace|enter").
//
// Every page lies below a secret path of its own ("/<token>/"), made anew for each server from the
// system's random source: any web page in a browser on this machine can send requests to loopback,
// but only whoever read the address from the app's log can drive the app. A request without the
// token, or with another one, is refused with 403 and does nothing.
class ScreenViewServer : public QObject {
    Q_OBJECT
public:
    explicit ScreenViewServer(PhoneWindow *window, QObject *parent = nullptr);

    // Listens on 127.0.0.1:port, or on a free port when that one is taken. False when neither works.
    bool listen(quint16 port);
    quint16 port() const;
    // "http://127.0.0.1:<port>/<token>/": the picture; every other page is this plus its name.
    QString baseAddress() const;

    // A point of a drag's path: where the finger is, that many seconds after the press.
    struct TouchPoint {
        QPoint point;
        double at = 0;
    };

private:
    void serve(QTcpSocket *socket);
    QByteArray respond(const QByteArray &target);
    void tap(const QPoint &point);
    // Presses at once; the moves and the release follow at their times on the clock.
    void drag(const QList<TouchPoint> &path);
    // Sends the drag's events whose time has come, and waits for the next one.
    void replayDrag();
    // A drag still under way goes to its end at once.
    void finishDrag();
    void wheel(const QPoint &point, const QPoint &scroll);
    void type(const QString &text);
    void key(int key);

    QByteArray livePage() const;

    QPointer<PhoneWindow> window_;
    QTcpServer *server_;
    QByteArray token_;
    // The drag under way: the events still to send and when (seconds on the clock), and the timer
    // that sends the next.
    struct TouchEvent {
        QEvent::Type type;
        QPoint point;
        double at;
    };
    QList<TouchEvent> pendingTouch_;
    QPointer<Timer> dragTimer_;
};
