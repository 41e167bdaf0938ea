#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPoint>
#include <QPointer>

class PhoneWindow;
class QTcpServer;
class QTcpSocket;

// A look at the app's screen when it runs without a display: a small HTTP server on loopback that
// answers its base address with a PNG of the window, rendered at the moment of the request, and
// "live" below it with a page that keeps reloading that picture and passes a click on it to the app
// as a tap, and typed text to the focused field ("tap?x=&y=" in points, "type?text=",
// "key?name=backspace|enter").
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

private:
    void serve(QTcpSocket *socket);
    QByteArray respond(const QByteArray &target);
    void tap(const QPoint &point);
    void type(const QString &text);
    void key(int key);

    QByteArray livePage() const;

    QPointer<PhoneWindow> window_;
    QTcpServer *server_;
    QByteArray token_;
};
