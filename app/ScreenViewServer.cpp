#include "ScreenViewServer.h"

#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "PhoneWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {
constexpr int kMaxRequestBytes = 8192;
constexpr int kTokenBytes = 16;  // 128 bits

// True when `given` is the secret. Every byte of the secret is looked at whatever `given` holds, so
// the time taken tells nothing about how much of a guess was right.
bool isSecret(QByteArrayView given, QByteArrayView secret)
{
    unsigned difference = given.size() == secret.size() ? 0u : 1u;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        difference |= other ^ static_cast<unsigned char>(secret[i]);
    }
    return difference == 0;
}

QByteArray reply(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

ScreenViewServer::ScreenViewServer(PhoneWindow *window, QObject *parent)
    : QObject(parent), window_(window), server_(new QTcpServer(this))
{
    quint32 words[kTokenBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    token_ = QByteArray(reinterpret_cast<const char *>(words), kTokenBytes).toHex();
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_->nextPendingConnection())
            serve(socket);
    });
}

bool ScreenViewServer::listen(quint16 port)
{
    // Loopback only: the picture of the driver's screen is for this machine.
    if (server_->listen(QHostAddress::LocalHost, port))
        return true;
    return port != 0 && server_->listen(QHostAddress::LocalHost, 0);
}

quint16 ScreenViewServer::port() const { return server_->serverPort(); }

QString ScreenViewServer::baseAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/").arg(port()).arg(QString::fromLatin1(token_));
}

void ScreenViewServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The request line is all we read; the rest of the request is ignored.
    auto received = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received, answered] {
        if (*answered) {
            socket->readAll();
            return;
        }
        received->append(socket->readAll());
        const qsizetype end = received->indexOf("\r\n");
        if (end < 0) {
            if (received->size() > kMaxRequestBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> parts = received->left(end).split(' ');
        received->clear();
        *answered = true;
        if (parts.size() < 2 || parts[0] != "GET") {
            socket->write(reply("405 Method Not Allowed", "text/plain", "GET only\n"));
        } else {
            socket->write(respond(parts[1]));
        }
        socket->disconnectFromHost();
    });
}

namespace {
// Turn-by-turn guidance shows in a window of its own, over the phone's while it is open.
NavigationGuideWindow *openGuidance()
{
    NavigationGuideWindow *guide = NavigationManager::shared().guideWindow();
    return guide && guide->isVisible() ? guide : nullptr;
}
} // namespace

void ScreenViewServer::tap(const QPoint &point)
{
    QWidget *shown = openGuidance();
    if (!shown)
        shown = window_;
    QWindow *handle = shown ? shown->windowHandle() : nullptr;
    if (!handle)
        return;
    const QPointF local(point);
    const QPointF global = handle->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

void ScreenViewServer::type(const QString &text)
{
    if (QWidget *focus = QApplication::focusWidget()) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(focus, &commit);
    }
}

void ScreenViewServer::key(int key)
{
    if (QWidget *focus = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &release);
    }
}

QByteArray ScreenViewServer::livePage() const
{
    // The picture, reloaded every second; a click on it is a tap at that point of the screen. Every
    // address carries the token.
    QByteArray page = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>鸥迅司机</title></head><body style="margin:0;background:#222;color:#ddd;font-family:sans-serif;text-align:center">
<img id="s" src="BASE" style="height:90vh;cursor:pointer"><br>
<input id="t" placeholder="text for the focused field"> <button id="b">type</button> <button id="d">⌫</button>
<script>
const s = document.getElementById('s');
function reload() { s.src = 'BASE?t=' + Date.now(); }
setInterval(reload, 1000);
s.addEventListener('click', e => {
  const r = s.getBoundingClientRect();
  const x = Math.round((e.clientX - r.left) / r.width * s.naturalWidth / window.scale);
  const y = Math.round((e.clientY - r.top) / r.height * s.naturalHeight / window.scale);
  fetch('BASEtap?x=' + x + '&y=' + y).then(reload);
});
document.getElementById('b').onclick = () => {
  fetch('BASEtype?text=' + encodeURIComponent(document.getElementById('t').value)).then(reload);
  document.getElementById('t').value = '';
};
document.getElementById('d').onclick = () => fetch('BASEkey?name=backspace').then(reload);
</script><script src="BASEscale.js"></script></body></html>)";
    return page.replace("BASE", '/' + token_ + '/');
}

QByteArray ScreenViewServer::respond(const QByteArray &target)
{
    // Only what lies below "/<token>/" is served; the token is compared before anything else is read.
    const qsizetype tokenEnd = target.startsWith('/') ? target.indexOf('/', 1) : -1;
    const qsizetype queryStart = target.indexOf('?');
    if (tokenEnd < 0 || (queryStart >= 0 && queryStart < tokenEnd)
        || !isSecret(QByteArrayView(target).sliced(1, tokenEnd - 1), token_))
        return reply("403 Forbidden", "text/plain", "forbidden\n");
    const QUrl url(QString::fromLatin1(target.mid(tokenEnd)));
    const QString path = url.path();
    const QUrlQuery query(url);
    if (path == QLatin1String("/live"))
        return reply("200 OK", "text/html; charset=utf-8", livePage());
    if (path == QLatin1String("/scale.js")) {
        const double scale = window_ ? window_->screen().scale() : 1.0;
        return reply("200 OK", "text/javascript", "window.scale = " + QByteArray::number(scale) + ";\n");
    }
    if (path == QLatin1String("/tap")) {
        tap(QPoint(query.queryItemValue(QStringLiteral("x")).toInt(), query.queryItemValue(QStringLiteral("y")).toInt()));
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/type")) {
        type(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded));
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/key")) {
        const QString name = query.queryItemValue(QStringLiteral("name"));
        key(name == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Backspace);
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/") || path == QLatin1String("/screen.png")) {
        if (!window_)
            return reply("503 Service Unavailable", "text/plain", "no window\n");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (NavigationGuideWindow *guide = openGuidance())
            guide->snapshot().save(&buffer, "PNG");
        else
            window_->snapshot().save(&buffer, "PNG");
        return reply("200 OK", "image/png", png);
    }
    return reply("404 Not Found", "text/plain", "not found\n");
}
