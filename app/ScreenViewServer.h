#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPoint>
#include <QPointer>

class PhoneWindow;
class QTcpServer;
class QTcpSocket;

// A look at the app's screen when it runs without a display: a small HTTP server on loopback that
// answers "/" with a PNG of the window, rendered at the moment of the request, and "/live" with a
// page that keeps reloading that picture and passes a click on it to the app as a tap, and typed
// text to the focused field ("/tap?x=&y=" in points, "/type?text=", "/key?name=backspace|enter").
class ScreenViewServer : public QObject {
    Q_OBJECT
public:
    explicit ScreenViewServer(PhoneWindow *window, QObject *parent = nullptr);

    // Listens on 127.0.0.1:port, or on a free port when that one is taken. False when neither works.
    bool listen(quint16 port);
    quint16 port() const;

private:
    void serve(QTcpSocket *socket);
    QByteArray respond(const QByteArray &target);
    void tap(const QPoint &point);
    void type(const QString &text);
    void key(int key);

    QPointer<PhoneWindow> window_;
    QTcpServer *server_;
};
