#include "ScreenViewServer.h"

#include "Clock.h"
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
#include <QWheelEvent>
#include <QWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

namespace {
constexpr int kMaxRequestBytes = 8192;
constexpr int kTokenBytes = 16;  // 128 bits
// A drag's path is thinned by the live page; the request line bounds it anyway.
constexpr int kMaxDragPoints = 1000;
constexpr int kMaxDragMs = 10000;
// A wheel turn scrolls at most this far, in points, either way.
constexpr int kMaxWheelPoints = 10000;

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

QByteArray reply(const QByteArray &status, const QByteArray &type, const QByteArray &body, const QByteArray &headers = {})
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + headers + "\r\n" + body;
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

// Where taps, drags and wheel turns go: the guidance window while it is open, else the phone's.
QWidget *shownWindow(PhoneWindow *phone)
{
    if (QWidget *guide = openGuidance())
        return guide;
    return phone;
}

// The size in points of what the screen view shows: the phone's screen, or the guidance window,
// which may lie in landscape.
QSize shownSize(PhoneWindow *phone)
{
    if (QWidget *shown = shownWindow(phone))
        return shown->size();
    return PhoneScreen::main().size();
}

void sendMouse(QWindow *handle, QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons)
{
    const QPointF local(point);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, handle->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
}

// The finger's path in "p=x,y,ms" items (points, and milliseconds since the press, 0 when left out);
// empty when there is none, a point is unreadable or the times go back or run too long.
QList<ScreenViewServer::TouchPoint> pathOf(const QUrlQuery &query)
{
    QList<ScreenViewServer::TouchPoint> path;
    for (const QString &item : query.allQueryItemValues(QStringLiteral("p"))) {
        const QStringList parts = item.split(QLatin1Char(','));
        if (parts.size() < 2 || parts.size() > 3)
            return {};
        bool ok[3] = {false, false, parts.size() == 2};
        const int x = parts.at(0).toInt(&ok[0]);
        const int y = parts.at(1).toInt(&ok[1]);
        const int ms = parts.size() == 3 ? parts.at(2).toInt(&ok[2]) : 0;
        if (!ok[0] || !ok[1] || !ok[2] || ms < 0 || ms > kMaxDragMs || (!path.isEmpty() && ms / 1000.0 < path.last().at))
            return {};
        path.append({QPoint(x, y), ms / 1000.0});
    }
    return path;
}
} // namespace

void ScreenViewServer::tap(const QPoint &point) { drag({{point, 0}}); }

void ScreenViewServer::drag(const QList<TouchPoint> &path)
{
    finishDrag();
    if (path.isEmpty())
        return;
    // Sent to the window as the pointer's own events at the finger's pace, so the widget pressed
    // keeps the moves, a scroll view takes the touch over once the finger has moved far enough, and
    // the list coasts on after a flick, as under a finger in the window itself.
    const double pressed = Clock::nowSeconds();
    pendingTouch_.append({QEvent::MouseButtonPress, path.first().point, pressed});
    for (qsizetype i = 1; i < path.size(); ++i)
        pendingTouch_.append({QEvent::MouseMove, path.at(i).point, pressed + path.at(i).at});
    pendingTouch_.append({QEvent::MouseButtonRelease, path.last().point, pressed + path.last().at});
    replayDrag();
}

void ScreenViewServer::replayDrag()
{
    while (!pendingTouch_.isEmpty() && pendingTouch_.first().at <= Clock::nowSeconds()) {
        const TouchEvent event = pendingTouch_.takeFirst();
        // The window of the moment: guidance may open or close under the finger.
        QWidget *shown = shownWindow(window_);
        const Qt::MouseButtons held = event.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        if (QWindow *handle = shown ? shown->windowHandle() : nullptr)
            sendMouse(handle, event.type, event.point, held);
    }
    if (!pendingTouch_.isEmpty() && !dragTimer_)
        dragTimer_ = after(pendingTouch_.first().at - Clock::nowSeconds(), this, [this] {
            dragTimer_ = nullptr;
            replayDrag();
        });
}

void ScreenViewServer::finishDrag()
{
    if (dragTimer_)
        dragTimer_->invalidate();
    dragTimer_ = nullptr;
    for (TouchEvent &event : pendingTouch_)
        event.at = 0;
    replayDrag();
}

void ScreenViewServer::wheel(const QPoint &point, const QPoint &scroll)
{
    QWidget *shown = shownWindow(window_);
    if (!shown)
        return;
    // Scrolling towards the content's end is a turn towards the user: negative deltas. A notch is
    // 120 eighths of a degree; the app's lists move 44 points a notch.
    const QPoint pixels = -scroll;
    const QPoint angle = pixels * 120 / 44;
    const QPointF global = shown->mapToGlobal(QPointF(point));
    // The turn goes to the widget under the point and up its parents until one takes it, as a
    // wheel's does (an event sent by hand would stop at the first).
    QPointer<QWidget> widget = shown->childAt(point);
    if (!widget)
        widget = shown;
    while (widget) {
        QWheelEvent event(widget->mapFromGlobal(global), global, pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
        if (!widget || event.isAccepted() || widget->isWindow())
            break;
        widget = widget->parentWidget();
    }
}

namespace {
// The field focused in the window the screen view shows, whichever window of the process is the
// active one.
QWidget *focusedField(PhoneWindow *phone)
{
    QWidget *shown = shownWindow(phone);
    return shown ? shown->focusWidget() : nullptr;
}
} // namespace

void ScreenViewServer::type(const QString &text)
{
    if (QWidget *focus = focusedField(window_)) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(focus, &commit);
    }
}

void ScreenViewServer::key(int key)
{
    if (QWidget *focus = focusedField(window_)) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &release);
    }
}

QByteArray ScreenViewServer::livePage() const
{
    // The picture, fetched anew every second and after every action; the one shown stays until the
    // next has arrived and been decoded, and each comes with the size in points of the screen it
    // shows (the phone's, or guidance's landscape window), so that a point of the picture is always
    // a point of the screen, even while the next picture is on its way. A click on it is a tap at
    // that point of the screen; a drag (pressed, moved, let go) is the finger's drag along the same
    // path; a wheel turn scrolls what lies under the pointer; keys typed on it go to the focused
    // field, as does text an input method commits there and the text box's text (its button, or
    // Enter). Requests go out one after another, in the order they were made. Every address
    // carries the token. When the app stops answering, or the address is refused (the app started
    // again, with a new token), the page says so over the last picture.
    QByteArray page = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>鸥迅司机</title></head><body style="margin:0;background:#222;color:#ddd;font-family:sans-serif;text-align:center">
<div id="n" role="alert" hidden style="position:fixed;left:0;right:0;top:0;z-index:1;padding:10px;background:#b3261e;color:#fff;font-size:16px"></div>
<div style="position:relative;display:inline-block;vertical-align:top">
<canvas id="s" width="WIDTH" height="HEIGHT" style="display:block;height:min(90vh,calc(100vw * HEIGHT / WIDTH));cursor:pointer;touch-action:none;user-select:none"></canvas>
<textarea id="k" aria-label="keys for the focused field" autocomplete="off" autocapitalize="off" spellcheck="false" style="position:absolute;left:0;top:0;width:1px;height:1px;padding:0;border:0;margin:0;opacity:0;resize:none;overflow:hidden;pointer-events:none"></textarea>
</div><br>
<input id="t" placeholder="text for the focused field"> <button id="b">type</button> <button id="d">⌫</button>
<script>
const s = document.getElementById('s'), t = document.getElementById('t'), k = document.getElementById('k');
const notice = document.getElementById('n');
// The size in points of the screen that the shown picture shows.
let points = {w: WIDTH, h: HEIGHT};
let loading = false, again = false;
// Whether the app answers this address: 'live', 'gone' (no answer) or 'refused' (403).
function answered(state) {
  const words = {gone: 'The app no longer answers: it has stopped. The picture is the last one it sent.',
                 refused: 'This address is no longer valid: the app has started again with a new one. Open the address it printed.'};
  notice.hidden = state === 'live';
  notice.textContent = words[state] || '';
  s.style.opacity = state === 'live' ? '' : '0.4';
}
function check(r) {
  answered(r.status === 403 ? 'refused' : 'live');
  return r;
}
function reload() {
  if (loading) { again = true; return; }
  loading = true;
  again = false;
  fetch('BASE', {cache: 'no-store'}).then(check).then(r => {
    const size = /^(\d+)x(\d+)$/.exec(r.headers.get('X-Screen-Size') || '');
    if (!r.ok || !size) return;
    return r.blob().then(b => createImageBitmap(b)).then(picture => {
      if (s.width !== picture.width || s.height !== picture.height) {
        s.width = picture.width;
        s.height = picture.height;
        // A landscape picture (guidance) fits the window's width as well as its height.
        s.style.height = 'min(90vh,' + (100 * picture.height / picture.width) + 'vw)';
      }
      s.getContext('2d').drawImage(picture, 0, 0);
      picture.close();
      points = {w: +size[1], h: +size[2]};
    });
  }, () => answered('gone')).catch(() => {}).finally(() => {
    loading = false;
    if (again) reload();
  });
}
reload();
setInterval(reload, 1000);
// Each request waits for the answer to the one before: on connections of their own they could
// overtake each other, and keys typed fast would reach the field out of order.
let queue = Promise.resolve();
function send(address) {
  queue = queue.then(() => fetch(address, {cache: 'no-store'}).then(check, () => answered('gone'))).catch(() => {}).then(reload);
}
// The picture takes the keys through the box laid over it, where an input method can commit text.
function focusPicture() { k.focus({preventScroll: true}); }
// Points of the screen from page coordinates, and the milliseconds since the press.
let path = null, pressed = 0;
function at(e) {
  const r = s.getBoundingClientRect();
  return [Math.round((e.clientX - r.left) / r.width * points.w),
          Math.round((e.clientY - r.top) / r.height * points.h),
          Math.min(10000, Math.max(0, Math.round(e.timeStamp - pressed)))];
}
s.addEventListener('pointerdown', e => {
  if (e.button !== 0) return;
  e.preventDefault();
  focusPicture();
  s.setPointerCapture(e.pointerId);
  pressed = e.timeStamp;
  path = [at(e)];
});
s.addEventListener('pointermove', e => {
  if (!path) return;
  const p = at(e), last = path[path.length - 1];
  if (Math.abs(p[0] - last[0]) + Math.abs(p[1] - last[1]) >= 2) path.push(p);
});
s.addEventListener('pointercancel', () => { path = null; });
s.addEventListener('pointerup', e => {
  if (!path) return;
  let trail = path.concat([at(e)]);
  path = null;
  const first = trail[0];
  if (trail.every(p => Math.abs(p[0] - first[0]) <= 3 && Math.abs(p[1] - first[1]) <= 3)) {
    send('BASEtap?x=' + first[0] + '&y=' + first[1]);
    return;
  }
  // A long drag keeps its ends and every few points between them.
  if (trail.length > 200) {
    const step = Math.ceil(trail.length / 200);
    trail = trail.filter((p, i) => i % step === 0 || i === trail.length - 1);
  }
  send('BASEdrag?' + trail.map(p => 'p=' + p.join(',')).join('&'));
});
s.addEventListener('wheel', e => {
  e.preventDefault();
  const r = s.getBoundingClientRect();
  const perPixel = points.h / r.height;
  const unit = (e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? r.height : 1) * perPixel;
  const p = at(e);
  send('BASEwheel?x=' + p[0] + '&y=' + p[1] + '&dx=' + Math.round(e.deltaX * unit) + '&dy=' + Math.round(e.deltaY * unit));
}, {passive: false});
function typeText(text) {
  if (text) send('BASEtype?text=' + encodeURIComponent(text));
}
// Keys typed on the picture: a character is typed into the focused field, Backspace and Enter are
// pressed there. Keys that an input method takes come as its text.
k.addEventListener('keydown', e => {
  if (e.ctrlKey || e.metaKey || e.altKey || e.isComposing) return;
  if (e.key === 'Backspace') send('BASEkey?name=backspace');
  else if (e.key === 'Enter') send('BASEkey?name=enter');
  else if ([...e.key].length === 1) typeText(e.key);
  else return;
  e.preventDefault();
});
// Text that comes without a key per character (an input method's commit, a paste, a keyboard on the
// screen) goes to the focused field in its place among the keys; the box over the picture stays empty.
let composing = false;
k.addEventListener('compositionstart', () => { composing = true; });
k.addEventListener('compositionend', e => {
  composing = false;
  typeText(e.data);
  k.value = '';
});
k.addEventListener('beforeinput', e => {
  if (composing || e.isComposing || e.inputType.includes('Composition')) return;
  e.preventDefault();
  if (e.inputType === 'deleteContentBackward') send('BASEkey?name=backspace');
  else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') send('BASEkey?name=enter');
  else if (e.inputType.startsWith('insert')) typeText(e.data !== null ? e.data : e.dataTransfer ? e.dataTransfer.getData('text/plain') : '');
});
function typeBox() {
  typeText(t.value);
  t.value = '';
}
document.getElementById('b').onclick = () => { typeBox(); focusPicture(); };
t.addEventListener('keydown', e => {
  if (e.key !== 'Enter' || e.isComposing) return;
  e.preventDefault();
  typeBox();
});
document.getElementById('d').onclick = () => { send('BASEkey?name=backspace'); focusPicture(); };
</script></body></html>)";
    const QSize size = shownSize(window_);
    return page.replace("BASE", '/' + token_ + '/')
        .replace("WIDTH", QByteArray::number(size.width()))
        .replace("HEIGHT", QByteArray::number(size.height()));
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
    if (path == QLatin1String("/tap")) {
        tap(QPoint(query.queryItemValue(QStringLiteral("x")).toInt(), query.queryItemValue(QStringLiteral("y")).toInt()));
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/drag")) {
        const QList<TouchPoint> points = pathOf(query);
        if (points.isEmpty() || points.size() > kMaxDragPoints)
            return reply("400 Bad Request", "text/plain",
                         "drag?p=x,y,ms&p=x,y,ms...: one point or more, each two whole numbers in points and the "
                         "milliseconds since the press (at most 10000, never going back)\n");
        drag(points);
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/wheel")) {
        const QPoint at(query.queryItemValue(QStringLiteral("x")).toInt(), query.queryItemValue(QStringLiteral("y")).toInt());
        const QPoint scroll(std::clamp(query.queryItemValue(QStringLiteral("dx")).toInt(), -kMaxWheelPoints, kMaxWheelPoints),
                            std::clamp(query.queryItemValue(QStringLiteral("dy")).toInt(), -kMaxWheelPoints, kMaxWheelPoints));
        wheel(at, scroll);
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/type")) {
        type(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded));
        return reply("200 OK", "text/plain", "ok\n");
    }
    if (path == QLatin1String("/key")) {
        const QString name = query.queryItemValue(QStringLiteral("name"));
        if (name == QLatin1String("enter"))
            key(Qt::Key_Return);
        else if (name == QLatin1String("backspace"))
            key(Qt::Key_Backspace);
        else
            return reply("400 Bad Request", "text/plain", "key?name=backspace or key?name=enter\n");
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
        // The live page maps the pointer with the size of the screen this picture shows.
        const QSize size = shownSize(window_);
        return reply("200 OK", "image/png", png,
                     "X-Screen-Size: " + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "\r\n");
    }
    return reply("404 Not Found", "text/plain", "not found\n");
}
