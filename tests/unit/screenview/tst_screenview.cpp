// The screen view of the headless app: every page lies below the run's secret token; anything else
// is refused and does nothing to the app. With the token it taps, drags as a finger does (a list
// scrolls and pulls to refresh), scrolls by the wheel and types.
#include "Clock.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "QZPlatenumberSelector.h"
#include "RefreshControl.h"
#include "ScreenViewServer.h"
#include "ScrollView.h"
#include "TapTargets.h"
#include "TestHome.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {
struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray screenSize;  // of a picture: the size in points of the screen it shows
    QByteArray body;
};
} // namespace

class ScreenViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requestsWithoutTheTokenAreRefusedAndDoNothing_data();
    void requestsWithoutTheTokenAreRefusedAndDoNothing();
    void withTheTokenItTapsTypesAndShowsTheScreen();
    void dragScrollsAListAsTheFingerDoes();
    void dragDownAtTheTopRefreshes();
    void fingerThatRestsBeforeItLiftsFlingsNothing_data();
    void fingerThatRestsBeforeItLiftsFlingsNothing();
    void wheelScrollsTheListUnderThePointer();
    void unreadableDragIsRefused_data();
    void unreadableDragIsRefused();
    void livePageUsesOnlyAddressesBelowTheToken();
    void everyServerHasATokenOfItsOwn();

private:
    // A GET of that target (path and query as they stand) on the server's port, or another one.
    Answer get(const QByteArray &target, quint16 port = 0);
    QByteArray token() const;
    QPoint buttonCentre() const;
    // A point of the list, in the window's points.
    QPoint inList(int x, int y) const;
    // "p=x,y,ms&…" of a drag from `from` to `to` in five moves, `msPerMove` apart.
    static QByteArray dragPath(const QPoint &from, const QPoint &to, int msPerMove = 0);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<ScreenViewServer> server_;
    QNetworkAccessManager network_;
    QPointer<ScrollView> list_;
    QPointer<QPushButton> row_;  // a button inside the list, where drags begin
    TapTargets targets_;
    int rowClicks_ = 0;
    int refreshes_ = 0;
};

void ScreenViewTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *root = new ViewController;
    window_->setRootViewController(root);
    targets_.placeOn(root);
    // A list taller than its view, with a pull-to-refresh header and a button among its rows.
    list_ = new ScrollView(root);
    list_->setGeometry(0, 260, 300, 200);
    list_->setContentSize(QSizeF(300, 1000));
    list_->show();
    row_ = new QPushButton(QStringLiteral("row"), list_->contentView());
    row_->setGeometry(0, 0, 300, 1000);
    row_->show();
    rowClicks_ = 0;
    connect(row_, &QPushButton::clicked, this, [this] { ++rowClicks_; });
    refreshes_ = 0;
    new RefreshHeader(list_, this, [this] { ++refreshes_; });
    targets_.field->setFocus();
    QTRY_VERIFY(targets_.field->hasFocus());
    server_ = std::make_unique<ScreenViewServer>(window_.get());
    QVERIFY(server_->listen(0));
}

void ScreenViewTest::cleanup()
{
    server_.reset();
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

Answer ScreenViewTest::get(const QByteArray &target, quint16 port)
{
    const qsizetype question = target.indexOf('?');
    QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port ? port : server_->port()));
    url.setPath(QString::fromLatin1(question < 0 ? target : target.left(question)), QUrl::TolerantMode);
    if (question >= 0)
        url.setQuery(QString::fromLatin1(target.mid(question + 1)), QUrl::TolerantMode);
    std::unique_ptr<QNetworkReply> reply(network_.get(QNetworkRequest(url)));
    Answer answer;
    answer.status = -1;  // no answer in time
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000); }();
    if (!reply->isFinished())
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.screenSize = reply->rawHeader("X-Screen-Size");
    answer.body = reply->readAll();
    return answer;
}

QByteArray ScreenViewTest::token() const
{
    // The base address is "http://127.0.0.1:<port>/<token>/".
    const QString base = server_->baseAddress();
    const QString prefix = QStringLiteral("http://127.0.0.1:%1/").arg(server_->port());
    if (!base.startsWith(prefix) || !base.endsWith(QLatin1Char('/')))
        return {};
    return base.mid(prefix.size()).chopped(1).toLatin1();
}

QPoint ScreenViewTest::buttonCentre() const { return targets_.button->mapTo(window_.get(), targets_.button->rect().center()); }

QPoint ScreenViewTest::inList(int x, int y) const { return list_->mapTo(window_.get(), QPoint(x, y)); }

QByteArray ScreenViewTest::dragPath(const QPoint &from, const QPoint &to, int msPerMove)
{
    QByteArrayList points;
    for (int i = 0; i <= 5; ++i) {
        const QPoint p = from + (to - from) * i / 5;
        points.append("p=" + QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ','
                      + QByteArray::number(i * msPerMove));
    }
    return points.join('&');
}

void ScreenViewTest::requestsWithoutTheTokenAreRefusedAndDoNothing_data()
{
    // {token} is the server's token, {other} a token of the same length that differs in its last
    // character, {x} and {y} the centre of the button in points, {lx} and {ly} the middle of the
    // list, {drag} the path of a drag up the list.
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("tap without a token") << QByteArray("/tap?x={x}&y={y}");
    QTest::newRow("tap with another token") << QByteArray("/{other}/tap?x={x}&y={y}");
    QTest::newRow("tap with the token cut short") << QByteArray("/{short}/tap?x={x}&y={y}");
    QTest::newRow("tap with the token and more") << QByteArray("/{token}0/tap?x={x}&y={y}");
    QTest::newRow("tap with the token in the query") << QByteArray("/tap?x={x}&y={y}&token={token}");
    QTest::newRow("tap with an empty token") << QByteArray("//tap?x={x}&y={y}");
    QTest::newRow("type without a token") << QByteArray("/type?text=abc");
    QTest::newRow("type with another token") << QByteArray("/{other}/type?text=abc");
    QTest::newRow("key without a token") << QByteArray("/key?name=backspace");
    QTest::newRow("drag without a token") << QByteArray("/drag?{drag}");
    QTest::newRow("drag with another token") << QByteArray("/{other}/drag?{drag}");
    QTest::newRow("drag with the token in the query") << QByteArray("/drag?{drag}&token={token}");
    QTest::newRow("wheel without a token") << QByteArray("/wheel?x={lx}&y={ly}&dy=120");
    QTest::newRow("wheel with another token") << QByteArray("/{other}/wheel?x={lx}&y={ly}&dy=120");
    QTest::newRow("picture without a token") << QByteArray("/");
    QTest::newRow("picture under another token") << QByteArray("/{other}/");
    QTest::newRow("live page without a token") << QByteArray("/live");
}

void ScreenViewTest::requestsWithoutTheTokenAreRefusedAndDoNothing()
{
    QFETCH(QByteArray, target);
    const QByteArray secret = token();
    QVERIFY(!secret.isEmpty());
    QByteArray other = secret;
    other.back() = other.back() == '0' ? '1' : '0';
    const QPoint centre = buttonCentre();
    const QPoint middle = inList(150, 100);
    target.replace("{token}", secret)
        .replace("{other}", other)
        .replace("{short}", secret.left(secret.size() - 1))
        .replace("{drag}", dragPath(inList(150, 180), inList(150, 20)))
        .replace("{x}", QByteArray::number(centre.x()))
        .replace("{y}", QByteArray::number(centre.y()))
        .replace("{lx}", QByteArray::number(middle.x()))
        .replace("{ly}", QByteArray::number(middle.y()));

    const Answer answer = get(target);
    QCOMPARE(answer.status, 403);
    QVERIFY(!answer.body.contains(secret));
    QVERIFY(!answer.body.startsWith("\x89PNG"));
    QCOMPARE(targets_.clicks, 0);
    QCOMPARE(targets_.field->text(), QStringLiteral("keep"));
    QCOMPARE(list_->contentOffset(), QPointF(0, 0));
    QVERIFY(!list_->isTracking());
    QCOMPARE(rowClicks_, 0);
}

void ScreenViewTest::withTheTokenItTapsTypesAndShowsTheScreen()
{
    const QByteArray base = '/' + token() + '/';
    const QPoint centre = buttonCentre();
    Answer answer = get(base + "tap?x=" + QByteArray::number(centre.x()) + "&y=" + QByteArray::number(centre.y()));
    QCOMPARE(answer.status, 200);
    QCOMPARE(targets_.clicks, 1);

    targets_.field->setFocus();
    QTRY_VERIFY(targets_.field->hasFocus());
    answer = get(base + "type?text=" + QUrl::toPercentEncoding(QStringLiteral("上车")));
    QCOMPARE(answer.status, 200);
    QCOMPARE(targets_.field->text(), QStringLiteral("keep上车"));
    answer = get(base + "key?name=backspace");
    QCOMPARE(answer.status, 200);
    QCOMPARE(targets_.field->text(), QStringLiteral("keep上"));
    // A key it does not know presses nothing.
    for (const QByteArray &unknown : {QByteArray("key?name=delete"), QByteArray("key")}) {
        answer = get(base + unknown);
        QCOMPARE(answer.status, 400);
        QCOMPARE(targets_.field->text(), QStringLiteral("keep上"));
    }

    answer = get(base);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.contentType, QByteArray("image/png"));
    const QImage picture = QImage::fromData(answer.body, "PNG");
    QCOMPARE(picture.size(), window_->snapshot().size());
    QCOMPARE(answer.screenSize, QByteArray::number(window_->width()) + 'x' + QByteArray::number(window_->height()));
}

void ScreenViewTest::dragScrollsAListAsTheFingerDoes()
{
    const QByteArray base = '/' + token() + '/';
    // Up the list by 160 points: the content follows the finger, and the row the finger pressed
    // on is not clicked (the drag took the touch).
    Answer answer = get(base + "drag?" + dragPath(inList(150, 180), inList(150, 20)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(list_->contentOffset(), QPointF(0, 160));
    QVERIFY(!list_->isTracking());
    QVERIFY(!list_->isDragging());
    QCOMPARE(rowClicks_, 0);
    // A press without moving is still a tap of the row.
    answer = get(base + "drag?p=" + QByteArray::number(inList(150, 100).x()) + ',' + QByteArray::number(inList(150, 100).y()));
    QCOMPARE(answer.status, 200);
    QCOMPARE(rowClicks_, 1);
    QCOMPARE(list_->contentOffset(), QPointF(0, 160));

    // A flick at the finger's pace, 180 points in 50 ms: the moves follow on the clock, and once
    // let go the list coasts on past where the finger left it.
    answer = get(base + "drag?" + dragPath(inList(150, 190), inList(150, 10), 10));
    QCOMPARE(answer.status, 200);
    QVERIFY(list_->isTracking());
    QCOMPARE(list_->contentOffset(), QPointF(0, 160));
    (*clock_)->advance(0.025);
    QVERIFY(list_->isDragging());
    QVERIFY(list_->contentOffset().y() > 160);
    (*clock_)->advance(0.025);
    QVERIFY(!list_->isTracking());
    QCOMPARE(list_->contentOffset(), QPointF(0, 340));
    QVERIFY(list_->isDecelerating());
    (*clock_)->advance(3);
    QVERIFY(!list_->isDecelerating());
    QVERIFY(list_->contentOffset().y() > 400);
    QCOMPARE(rowClicks_, 1);
}

void ScreenViewTest::dragDownAtTheTopRefreshes()
{
    const QByteArray base = '/' + token() + '/';
    auto *header = list_->findChild<RefreshHeader *>();
    QVERIFY(header);
    QCOMPARE(get(base + "drag?" + dragPath(inList(150, 20), inList(150, 180))).status, 200);
    QVERIFY(header->isRefreshing());
    QCOMPARE(refreshes_, 1);
    QCOMPARE(rowClicks_, 0);
}

void ScreenViewTest::fingerThatRestsBeforeItLiftsFlingsNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<int>>("rise");  // points up from the press, at each point of the path
    QTest::addColumn<QList<int>>("ms");    // since the press
    QTest::addColumn<bool>("coasts");
    // In the hall: 150 points in 0.3 s, then held still for 0.5 s before the lift.
    QTest::newRow("list, finger rests then lifts") << "list" << QList<int>{0, 50, 100, 150, 150}
                                                   << QList<int>{0, 100, 200, 300, 800} << false;
    QTest::newRow("list, rests 0.1 s then lifts") << "list" << QList<int>{0, 50, 100, 150, 150}
                                                  << QList<int>{0, 100, 200, 300, 400} << false;
    QTest::newRow("list, quick flick") << "list" << QList<int>{0, 50, 100, 150} << QList<int>{0, 10, 20, 30} << true;
    // The plate-area wheel on 北京, turned one row as slowly, held still, lifted: 重庆.
    QTest::newRow("picker, finger rests then lifts") << "picker" << QList<int>{0, 15, 30, 44, 44}
                                                     << QList<int>{0, 100, 200, 300, 800} << false;
    QTest::newRow("picker, quick flick") << "picker" << QList<int>{0, 15, 30, 44} << QList<int>{0, 10, 20, 30} << true;
}

// The speed a list or a wheel coasts with is the finger's as it lifts: after a finger that rested,
// the list ends where the finger left it; a flick still coasts.
void ScreenViewTest::fingerThatRestsBeforeItLiftsFlingsNothing()
{
    QFETCH(QString, target);
    QFETCH(QList<int>, rise);
    QFETCH(QList<int>, ms);
    QFETCH(bool, coasts);
    QCOMPARE(window_->size(), QSize(375, 667));
    QPoint press;
    QPointer<QZPlatenumberSelector> selector;
    if (target == QLatin1String("list")) {
        // As high as the hall's list, pressed where the driver's finger went down.
        list_->setGeometry(0, 64, 375, 554);
        press = QPoint(187, 500);
    } else {
        selector = QZPlatenumberSelector::initWithNib();
        selector->configPlatenumberSelectorWithDelegate(nullptr, nullptr);
        (*clock_)->advance(0.5);
        QWidget *cities = selector->thePickerView()->wheel(0);
        press = cities->mapTo(window_.get(), cities->rect().center());
    }
    QByteArrayList path;
    for (qsizetype i = 0; i < rise.size(); ++i)
        path.append("p=" + QByteArray::number(press.x()) + ',' + QByteArray::number(press.y() - rise.at(i)) + ','
                    + QByteArray::number(ms.at(i)));
    QCOMPARE(get('/' + token() + "/drag?" + path.join('&')).status, 200);
    (*clock_)->advance(ms.last() / 1000.0);
    (*clock_)->advance(3);
    if (target == QLatin1String("list")) {
        QVERIFY(!list_->isMoving());
        if (coasts)
            QVERIFY2(list_->contentOffset().y() > rise.last() + 50, qPrintable(QString::number(list_->contentOffset().y())));
        else
            QCOMPARE(list_->contentOffset(), QPointF(0, rise.last()));
    } else {
        QVERIFY(selector);
        const QString city = selector->result().value(QStringLiteral("cityName")).toString();
        if (coasts)
            QVERIFY2(selector->thePickerView()->selectedRowInComponent(0) > 1, qPrintable(city));
        else
            QCOMPARE(city, QStringLiteral("重庆"));
    }
    QCOMPARE(rowClicks_, 0);
}

void ScreenViewTest::wheelScrollsTheListUnderThePointer()
{
    const QByteArray base = '/' + token() + '/';
    const QPoint middle = inList(150, 100);
    const QByteArray at = "x=" + QByteArray::number(middle.x()) + "&y=" + QByteArray::number(middle.y());
    // Over a row of the list (the row does not take the turn: the list does).
    QCOMPARE(get(base + "wheel?" + at + "&dy=120").status, 200);
    QCOMPARE(list_->contentOffset(), QPointF(0, 120));
    QCOMPARE(get(base + "wheel?" + at + "&dy=-50").status, 200);
    QCOMPARE(list_->contentOffset(), QPointF(0, 70));
    // Over the button outside the list nothing scrolls.
    const QPoint centre = buttonCentre();
    QCOMPARE(get(base + "wheel?x=" + QByteArray::number(centre.x()) + "&y=" + QByteArray::number(centre.y()) + "&dy=120").status,
             200);
    QCOMPARE(list_->contentOffset(), QPointF(0, 70));
    QCOMPARE(targets_.clicks, 0);
    QCOMPARE(rowClicks_, 0);
}

void ScreenViewTest::unreadableDragIsRefused_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("no path") << QByteArray("");
    QTest::newRow("a point without its y") << QByteArray("p=150,400&p=150");
    QTest::newRow("a point that is no number") << QByteArray("p=150,400&p=150,up");
    QTest::newRow("a point with four numbers") << QByteArray("p=150,400,0,1&p=150,300,20");
    QTest::newRow("a time going back") << QByteArray("p=150,400,50&p=150,300,20");
    QTest::newRow("a time after ten seconds") << QByteArray("p=150,400,0&p=150,300,10001");
    QTest::newRow("a time before the press") << QByteArray("p=150,400,-5&p=150,300,20");
}

void ScreenViewTest::unreadableDragIsRefused()
{
    QFETCH(QByteArray, query);
    const Answer answer = get('/' + token() + "/drag?" + query);
    QCOMPARE(answer.status, 400);
    QCOMPARE(list_->contentOffset(), QPointF(0, 0));
    QVERIFY(!list_->isTracking());
    QCOMPARE(rowClicks_, 0);
}

void ScreenViewTest::livePageUsesOnlyAddressesBelowTheToken()
{
    const QString base = QLatin1Char('/') + QString::fromLatin1(token()) + QLatin1Char('/');
    const Answer answer = get(base.toLatin1() + "live");
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.contentType.startsWith("text/html"));
    // Every address the page names is a quoted path from the server's root: each one lies below the
    // token, and together they reach the picture, the taps, the drags, the wheel, the typing and the
    // keys.
    QStringList addresses;
    static const QRegularExpression quoted(QStringLiteral("[\"'](/[^\"']*)"));
    for (auto it = quoted.globalMatch(QString::fromUtf8(answer.body)); it.hasNext();)
        addresses.append(it.next().captured(1));
    for (const QString &address : std::as_const(addresses))
        QVERIFY2(address.startsWith(base), qPrintable(address));
    QVERIFY(addresses.contains(base));
    for (const QString &page : {QStringLiteral("tap?x="), QStringLiteral("drag?"), QStringLiteral("wheel?x="),
                                QStringLiteral("type?text="), QStringLiteral("key?name=")}) {
        const bool named = std::any_of(addresses.cbegin(), addresses.cend(),
                                       [&](const QString &address) { return address.startsWith(base + page); });
        QVERIFY2(named, qPrintable(page));
    }
}

void ScreenViewTest::everyServerHasATokenOfItsOwn()
{
    const QByteArray first = token();
    // 128 bits, in hex.
    QCOMPARE(first.size(), 32);
    QCOMPARE(QByteArray::fromHex(first).toHex(), first);
    ScreenViewServer another(window_.get());
    QVERIFY(another.listen(0));
    QVERIFY(!another.baseAddress().contains(QString::fromLatin1(first)));
    // The first server's token opens nothing on the second.
    const QPoint centre = buttonCentre();
    const Answer answer = get('/' + first + "/tap?x=" + QByteArray::number(centre.x()) + "&y=" + QByteArray::number(centre.y()),
                              another.port());
    QCOMPARE(answer.status, 403);
    QCOMPARE(targets_.clicks, 0);
}

QTEST_MAIN(ScreenViewTest)
#include "tst_screenview.moc"
