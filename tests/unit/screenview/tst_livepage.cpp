// The screen view's live page as a browser runs it: a click, a drag and a wheel turn on the picture
// reach the point of the screen under the mouse, also while the next picture is still on its way
// (the test holds the pictures back), and keys typed on the picture, text an input method commits
// there, or Enter in the text box, reach the app's focused field; the page says when the app is no
// longer behind it. The page runs its own script in the web engine, and what it asks the screen view
// for is read on the way there.
#include "Clock.h"
#include "GuidanceCounts.h"
#include "MapManager.h"
#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "ScreenViewServer.h"
#include "ScrollView.h"
#include "SpeechSynthesizer.h"
#include "TapTargets.h"
#include "TestHome.h"
#include "UiTest.h"
#include "ViewController.h"
#include "WebView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace {
// Between the browser and the screen view: notes the target of every request in the order they
// come, and holds back the answers of the screen's pictures while asked to.
class Relay : public QObject {
public:
    Relay(quint16 upstream, QByteArray picture) : upstream_(upstream), picture_(std::move(picture))
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server_.nextPendingConnection())
                take(client);
        });
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }
    // Where requests go from now on (the app started again, on another port).
    void setUpstream(quint16 upstream) { upstream_ = upstream; }
    // Takes no more connections, as the port of an app that stopped.
    void close() { server_.close(); }

    // Every request below the token but those for the page and its pictures, in the order they came.
    QList<QByteArray> actions;
    bool holdPictures = false;
    qsizetype heldPictures() const { return held_.size(); }
    void releasePictures()
    {
        holdPictures = false;
        const auto held = std::exchange(held_, {});
        for (const auto &[client, request] : held)
            if (client)
                forward(client, request);
    }

private:
    void take(QTcpSocket *client)
    {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        auto received = std::make_shared<std::optional<QByteArray>>(QByteArray());
        connect(client, &QTcpSocket::readyRead, this, [this, client, received] {
            if (!*received)
                return;  // the request was read; the browser sends nothing more
            (*received)->append(client->readAll());
            if (!(*received)->contains("\r\n\r\n"))
                return;
            const QByteArray request = **received;
            received->reset();
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            const QByteArray target = line.value(1);
            const QByteArray path = target.first(target.contains('?') ? target.indexOf('?') : target.size());
            if (path != picture_) {
                // What the page asks of the app: everything below the token but the page itself.
                if (path.startsWith(picture_) && path != picture_ + "live")
                    actions.append(target);
            } else if (holdPictures) {
                held_.append({client, request});
                return;
            }
            forward(client, request);
        });
    }
    void forward(QTcpSocket *client, const QByteArray &request)
    {
        auto *upstream = new QTcpSocket(client);
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
        connect(upstream, &QTcpSocket::readyRead, client, [upstream, client] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [upstream, client] {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        });
        upstream->connectToHost(QHostAddress::LocalHost, upstream_);
    }

    QTcpServer server_;
    quint16 upstream_;
    QByteArray picture_;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
};

// Shows what the page's script says on the console in the test's log.
class LoggingPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line, const QString &) override
    {
        qInfo("page, line %d: %s", line, qPrintable(message));
    }
};

// The page's name (after the token) and its query.
struct Action {
    QString name;
    QUrlQuery query;
    // The point of the screen a tap or a wheel turn is at.
    QPoint point() const { return QPoint(query.queryItemValue(QStringLiteral("x")).toInt(), query.queryItemValue(QStringLiteral("y")).toInt()); }
};

Action actionOf(const QByteArray &target)
{
    const QUrl url(QString::fromLatin1(target));
    return {url.path().section(QLatin1Char('/'), 2), QUrlQuery(url)};
}

int number(const QUrlQuery &query, const QString &key) { return query.queryItemValue(key).toInt(); }

// Whether the keys typed go to the picture: the focus is on none of the page's text box and buttons.
const QString kPictureHasTheKeys = QStringLiteral(
    "(e => e !== document.body && e.id !== 't' && e.tagName !== 'BUTTON')(document.activeElement)");

// The action as "name query", its query decoded.
QString described(const Action &action) { return action.name + QLatin1Char(' ') + action.query.toString(QUrl::FullyDecoded); }

// Each case with the picture shown, and with the next one on its way.
void addReloadingRows()
{
    QTest::addColumn<bool>("reloading");
    QTest::newRow("picture shown") << false;
    QTest::newRow("next picture on its way") << true;
}
} // namespace

class LivePageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickTapsThePointUnderTheMouse_data();
    void clickTapsThePointUnderTheMouse();
    void heldClickReleasedDuringAReloadIsATap();
    void dragFollowsTheMouse_data();
    void dragFollowsTheMouse();
    void wheelScrollsAtThePointer_data();
    void wheelScrollsAtThePointer();
    void enterInTheTextBoxTypesItsText();
    void keysOnThePictureReachTheFocusedField_data();
    void keysOnThePictureReachTheFocusedField();
    void textCommittedOnThePictureReachesTheFocusedField_data();
    void textCommittedOnThePictureReachesTheFocusedField();
    void pageButtonsGiveTheKeysBackToThePicture_data();
    void pageButtonsGiveTheKeysBackToThePicture();
    void pageSaysWhenTheAppNoLongerAnswers_data();
    void pageSaysWhenTheAppNoLongerAnswers();
    void guidanceIsTappedInItsLandscapePoints_data();
    void guidanceIsTappedInItsLandscapePoints();

private:
    // The result of a script in the page; an invalid value when none came.
    QVariant evaluate(const QString &script);
    QRectF rectOf(const QString &id);
    // Where in the view a point of the phone's screen shows.
    QPoint inView(const QPoint &point);
    // The point of the phone's screen the page makes of that place of the view.
    QPoint pointOf(const QPoint &place);
    // Holds the next picture back and waits until the page has asked for it.
    void startReload();
    // The next action the page sends, once it came.
    Action nextAction();
    QWindow *viewWindow() const { return view_->windowHandle(); }
    QPoint centreOf(QWidget *widget) const { return widget->mapTo(window_.get(), widget->rect().center()); }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<ScreenViewServer> server_;
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<QWebEngineView> view_;
    QPointer<ScrollView> list_;
    QRectF picture_;  // the picture in the view
    QSize screen_;    // in points, of the window the picture shows
    TapTargets targets_;
    int returns_ = 0;
    qsizetype seen_ = 0;  // actions already looked at
};

void LivePageTest::initTestCase()
{
    home_ = std::make_unique<TestHome>();
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    MapManager map;
    QVERIFY(map.start(QStringLiteral("0123456789abcdefABCDEF0123456789")));
    QVERIFY(NavigationServices::shared().initServices(MapManager::startedAccessKey()));
    NavigationServices::shared().startServicesAsync({}, {});
    QTRY_VERIFY(NavigationServices::shared().isStarted());
    // A look at the page as it shows, at the size of the screen the tests run with.
    init();
    if (QTest::currentTestFailed())
        return;
    const QString folder = UiTest::screenshotFolder();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(UiTest::waitForPaint(view_.get()));
    const QSize screen = PhoneScreen::main().size();
    // The first picture has been drawn once the place of the button is no longer the page's
    // background.
    const QPoint button = inView(centreOf(targets_.button));
    QVERIFY(QTest::qWaitFor([&] { return view_->grab().toImage().pixel(button) != qRgb(0x22, 0x22, 0x22); }, 10000));
    view_->grab().save(QDir(folder).filePath(QStringLiteral("live-page-%1x%2.png").arg(screen.width()).arg(screen.height())));
    cleanup();
}

void LivePageTest::init()
{
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *root = new ViewController;
    window_->setRootViewController(root);
    targets_.placeOn(root);
    returns_ = 0;
    connect(targets_.field, &QLineEdit::returnPressed, this, [this] { ++returns_; });
    list_ = new ScrollView(root);
    list_->setGeometry(0, 260, 300, 200);
    list_->setContentSize(QSizeF(300, 1000));
    list_->show();
    targets_.field->setFocus();
    QTRY_VERIFY(targets_.field->hasFocus());
    server_ = std::make_unique<ScreenViewServer>(window_.get());
    QVERIFY(server_->listen(0));
    const QUrl base(server_->baseAddress());
    relay_ = std::make_unique<Relay>(server_->port(), base.path().toLatin1());
    QVERIFY(relay_->listen());
    seen_ = 0;

    // The browser is another window, the active one, as it would be on the desktop.
    view_ = std::make_unique<QWebEngineView>();
    view_->setPage(new LoggingPage(view_.get()));
    view_->resize(480, 800);
    QSignalSpy loaded(view_.get(), &QWebEngineView::loadFinished);
    QUrl live = base.resolved(QUrl(QStringLiteral("live")));
    live.setPort(relay_->port());
    view_->load(live);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    view_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 20000);
    QVERIFY(loaded.first().first().toBool());
    // The first picture is there once the canvas it is drawn on is no longer transparent.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(QStringLiteral("document.getElementById('s').getContext('2d').getImageData(0, 0, 1, 1).data[3] === 255")).toBool(),
        10000);
    picture_ = rectOf(QStringLiteral("s"));
    QVERIFY(!picture_.isEmpty());
    screen_ = window_->size();
    QVERIFY(view_->focusProxy());
    view_->focusProxy()->setFocus();
    seen_ = relay_->actions.size();  // what the page loaded with
}

void LivePageTest::cleanup()
{
    if (NavigationGuideWindow *guide = NavigationManager::shared().guideWindow())
        guide->endNavigation();
    view_.reset();
    relay_.reset();
    server_.reset();
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
}

QVariant LivePageTest::evaluate(const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    view_->page()->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 10000))
        return {};
    return result->value_or(QVariant());
}

QRectF LivePageTest::rectOf(const QString &id)
{
    const QJsonObject rect = QJsonDocument::fromJson(
        evaluate(QStringLiteral("JSON.stringify(document.getElementById('%1').getBoundingClientRect())").arg(id)).toString().toUtf8())
                                 .object();
    return QRectF(rect.value(QLatin1String("x")).toDouble(), rect.value(QLatin1String("y")).toDouble(),
                  rect.value(QLatin1String("width")).toDouble(), rect.value(QLatin1String("height")).toDouble());
}

QPoint LivePageTest::inView(const QPoint &point)
{
    return QPointF(picture_.x() + (point.x() + 0.5) * picture_.width() / screen_.width(),
                   picture_.y() + (point.y() + 0.5) * picture_.height() / screen_.height())
        .toPoint();
}

QPoint LivePageTest::pointOf(const QPoint &place)
{
    return QPoint(int(std::lround((place.x() - picture_.x()) / picture_.width() * screen_.width())),
                  int(std::lround((place.y() - picture_.y()) / picture_.height() * screen_.height())));
}

void LivePageTest::startReload()
{
    relay_->holdPictures = true;
    QTRY_VERIFY_WITH_TIMEOUT(relay_->heldPictures() > 0, 10000);
}

Action LivePageTest::nextAction()
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(relay_->actions.size() > seen_, 10000); }();
    if (relay_->actions.size() <= seen_)
        return {};
    return actionOf(relay_->actions.at(seen_++));
}

void LivePageTest::clickTapsThePointUnderTheMouse_data()
{
    addReloadingRows();
}

void LivePageTest::clickTapsThePointUnderTheMouse()
{
    QFETCH(bool, reloading);
    if (reloading)
        startReload();
    const QPoint place = inView(centreOf(targets_.button));
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, place);
    const Action tap = nextAction();
    QCOMPARE(tap.name, QStringLiteral("tap"));
    QCOMPARE(tap.point(), pointOf(place));
    QTRY_COMPARE(targets_.clicks, 1);
    // The picture shown stays while the next one is held back: the button shows, not the page's
    // background.
    QVERIFY(view_->grab().toImage().pixel(place) != qRgb(0x22, 0x22, 0x22));
    relay_->releasePictures();
}

void LivePageTest::heldClickReleasedDuringAReloadIsATap()
{
    const QPoint place = inView(centreOf(targets_.button));
    QTest::mousePress(viewWindow(), Qt::LeftButton, Qt::NoModifier, place);
    startReload();
    QTest::mouseRelease(viewWindow(), Qt::LeftButton, Qt::NoModifier, place);
    const Action tap = nextAction();
    QCOMPARE(tap.name, QStringLiteral("tap"));
    QCOMPARE(tap.point(), pointOf(place));
    QTRY_COMPARE(targets_.clicks, 1);
    relay_->releasePictures();
}

void LivePageTest::dragFollowsTheMouse_data()
{
    addReloadingRows();
}

void LivePageTest::dragFollowsTheMouse()
{
    QFETCH(bool, reloading);
    if (reloading)
        startReload();
    // Up the list, in six moves.
    const QPoint from = inView(list_->mapTo(window_.get(), QPoint(150, 180)));
    const QPoint to = inView(list_->mapTo(window_.get(), QPoint(150, 20)));
    QTest::mousePress(viewWindow(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(viewWindow(), from + (to - from) * i / 6);
    QTest::mouseRelease(viewWindow(), Qt::LeftButton, Qt::NoModifier, to);
    const Action drag = nextAction();
    QCOMPARE(drag.name, QStringLiteral("drag"));
    const QStringList path = drag.query.allQueryItemValues(QStringLiteral("p"));
    QVERIFY2(path.size() >= 3, qPrintable(path.join(QLatin1Char(' '))));
    QList<QPoint> points;
    for (const QString &item : path)
        points.append(QPoint(item.section(QLatin1Char(','), 0, 0).toInt(), item.section(QLatin1Char(','), 1, 1).toInt()));
    QCOMPARE(points.first(), pointOf(from));
    QCOMPARE(points.last(), pointOf(to));
    // Every point on the way lies on the mouse's path, going up.
    for (qsizetype i = 1; i < points.size(); ++i) {
        QVERIFY2(points[i].x() == points.first().x() && points[i].y() <= points[i - 1].y(), qPrintable(path.join(QLatin1Char(' '))));
    }
    relay_->releasePictures();
}

void LivePageTest::wheelScrollsAtThePointer_data()
{
    addReloadingRows();
}

void LivePageTest::wheelScrollsAtThePointer()
{
    QFETCH(bool, reloading);
    if (reloading)
        startReload();
    const QPoint place = inView(list_->mapTo(window_.get(), QPoint(150, 100)));
    // One notch towards the user: towards the list's end.
    QWidget *target = view_->focusProxy();
    const QPointF local = target->mapFrom(view_.get(), QPointF(place));
    QWheelEvent turn(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &turn);
    const Action wheel = nextAction();
    QCOMPARE(wheel.name, QStringLiteral("wheel"));
    QCOMPARE(wheel.point(), pointOf(place));
    QCOMPARE(number(wheel.query, QStringLiteral("dx")), 0);
    // A notch scrolls some tens of points, never nothing.
    const int dy = number(wheel.query, QStringLiteral("dy"));
    QVERIFY2(dy >= 20 && dy <= 200, qPrintable(QString::number(dy)));
    QTRY_VERIFY(list_->contentOffset().y() > 0);
    relay_->releasePictures();
}

void LivePageTest::enterInTheTextBoxTypesItsText()
{
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, rectOf(QStringLiteral("t")).center().toPoint());
    QTRY_COMPARE(evaluate(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("t"));
    QTest::keyClicks(view_->focusProxy(), QStringLiteral("ab c"));
    QTRY_COMPARE(evaluate(QStringLiteral("document.getElementById('t').value")).toString(), QStringLiteral("ab c"));
    QTest::keyClick(view_->focusProxy(), Qt::Key_Return);
    const Action type = nextAction();
    QCOMPARE(type.name, QStringLiteral("type"));
    QCOMPARE(type.query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), QStringLiteral("ab c"));
    QTRY_COMPARE(targets_.field->text(), QStringLiteral("keepab c"));
    // The box is empty for the next text.
    QTRY_COMPARE(evaluate(QStringLiteral("document.getElementById('t').value")).toString(), QString());
}

void LivePageTest::keysOnThePictureReachTheFocusedField_data()
{
    addReloadingRows();
}

void LivePageTest::keysOnThePictureReachTheFocusedField()
{
    QFETCH(bool, reloading);
    // A click on the field in the picture gives the picture the keys.
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, inView(centreOf(targets_.field)));
    QCOMPARE(nextAction().name, QStringLiteral("tap"));
    QTRY_VERIFY(evaluate(kPictureHasTheKeys).toBool());
    if (reloading)
        startReload();
    QTest::keyClicks(view_->focusProxy(), QStringLiteral("x Y"));
    QTest::keyClick(view_->focusProxy(), Qt::Key_Backspace);
    QTest::keyClick(view_->focusProxy(), Qt::Key_Return);
    QStringList sent;
    for (int i = 0; i < 5; ++i) {
        const Action action = nextAction();
        sent.append(action.name + QLatin1Char(' ') + action.query.toString(QUrl::FullyDecoded));
    }
    QCOMPARE(sent, QStringList({QStringLiteral("type text=x"), QStringLiteral("type text= "), QStringLiteral("type text=Y"),
                                QStringLiteral("key name=backspace"), QStringLiteral("key name=enter")}));
    QTRY_COMPARE(returns_, 1);
    QCOMPARE(targets_.field->text(), QStringLiteral("keepx "));
    relay_->releasePictures();
}

void LivePageTest::textCommittedOnThePictureReachesTheFocusedField_data()
{
    QTest::addColumn<bool>("composed");  // the input method showed what it was composing first
    QTest::addColumn<bool>("boxUsed");   // the page's text box typed something before
    QTest::newRow("commit") << false << false;
    QTest::newRow("composition, then its commit") << true << false;
    QTest::newRow("commit after the text box was used") << false << true;
    QTest::newRow("composition after the text box was used") << true << true;
}

// Chinese comes from an input method as one commit, no key per character: it reaches the focused
// field in its place among the keys typed around it, and neither lands in the page's text box nor
// takes the keys there.
void LivePageTest::textCommittedOnThePictureReachesTheFocusedField()
{
    QFETCH(bool, composed);
    QFETCH(bool, boxUsed);
    if (boxUsed) {
        QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, rectOf(QStringLiteral("t")).center().toPoint());
        QTRY_COMPARE(evaluate(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("t"));
        QTest::keyClicks(view_->focusProxy(), QStringLiteral("ab"));
        QTest::keyClick(view_->focusProxy(), Qt::Key_Return);
        QCOMPARE(described(nextAction()), QStringLiteral("type text=ab"));
        QTRY_COMPARE(targets_.field->text(), QStringLiteral("keepab"));
        targets_.field->setText(QStringLiteral("keep"));
    }
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, inView(centreOf(targets_.field)));
    QCOMPARE(nextAction().name, QStringLiteral("tap"));
    QTRY_VERIFY(evaluate(kPictureHasTheKeys).toBool());

    QTest::keyClick(view_->focusProxy(), Qt::Key_X);
    // The browser takes an input method's text there, as it does in a text field.
    QWidget *target = view_->focusProxy();
    QTRY_VERIFY(target->testAttribute(Qt::WA_InputMethodEnabled));
    if (composed) {
        QInputMethodEvent composing(QStringLiteral("nihao"), {});
        QApplication::sendEvent(target, &composing);
        QTRY_VERIFY(evaluate(QStringLiteral("document.getElementById('k').value")).toString() == QStringLiteral("nihao"));
    }
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(target, &commit);
    QTest::keyClick(view_->focusProxy(), Qt::Key_Backspace);
    QTest::keyClick(view_->focusProxy(), Qt::Key_Y);
    QTest::keyClick(view_->focusProxy(), Qt::Key_Return);
    QStringList sent;
    for (int i = 0; i < 5; ++i)
        sent.append(described(nextAction()));
    QCOMPARE(sent, QStringList({QStringLiteral("type text=x"), QStringLiteral("type text=你好"), QStringLiteral("key name=backspace"),
                                QStringLiteral("type text=y"), QStringLiteral("key name=enter")}));
    QTRY_COMPARE(returns_, 1);
    QCOMPARE(targets_.field->text(), QStringLiteral("keepx你y"));
    // Nothing stayed behind in the page: the keys are still the picture's, both boxes are empty.
    QVERIFY(evaluate(kPictureHasTheKeys).toBool());
    QCOMPARE(evaluate(QStringLiteral("document.getElementById('t').value + document.getElementById('k').value")).toString(), QString());
    QCOMPARE(relay_->actions.size(), seen_);
}

void LivePageTest::pageButtonsGiveTheKeysBackToThePicture_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::newRow("⌫") << QStringLiteral("d") << QStringLiteral("key name=backspace");
    QTest::newRow("type") << QStringLiteral("b") << QStringLiteral("type text=z");
}

// After a button of the page, keys typed go on to the focused field, with no click on the picture.
void LivePageTest::pageButtonsGiveTheKeysBackToThePicture()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QVERIFY(evaluate(QStringLiteral("document.getElementById('t').value = 'z'")).isValid());
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, rectOf(button).center().toPoint());
    QCOMPARE(described(nextAction()), action);
    QTest::keyClick(view_->focusProxy(), Qt::Key_W);
    QCOMPARE(described(nextAction()), QStringLiteral("type text=w"));
    QTRY_VERIFY(targets_.field->text().endsWith(QLatin1Char('w')));
}

void LivePageTest::pageSaysWhenTheAppNoLongerAnswers_data()
{
    QTest::addColumn<bool>("restarted");  // else stopped
    QTest::addColumn<QString>("words");
    QTest::newRow("app stopped") << false << QStringLiteral("no longer answers");
    QTest::newRow("app started again") << true << QStringLiteral("no longer valid");
}

// The last picture stays, but the page says the app is no longer behind it: stopped (no answer), or
// started again under a new token (every address of the page is refused).
void LivePageTest::pageSaysWhenTheAppNoLongerAnswers()
{
    QFETCH(bool, restarted);
    QFETCH(QString, words);
    const QString shown = QStringLiteral("(() => { const n = document.getElementById('n');"
                                         " return n.hidden || n.offsetHeight === 0 ? '' : n.textContent; })()");
    QCOMPARE(evaluate(shown).toString(), QString());
    if (restarted) {
        server_ = std::make_unique<ScreenViewServer>(window_.get());
        QVERIFY(server_->listen(0));
        relay_->setUpstream(server_->port());
    } else {
        server_.reset();
        relay_->close();
    }
    // A click on the picture asks the app, which does not answer or refuses.
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, inView(centreOf(targets_.button)));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(shown).toString().contains(words), 10000);
    QCOMPARE(targets_.clicks, 0);
    if (restarted)
        QCOMPARE(nextAction().name, QStringLiteral("tap"));
    const QSize screen = PhoneScreen::main().size();
    QVERIFY(view_->grab().save(QDir(UiTest::screenshotFolder())
                                   .filePath(QStringLiteral("live-page-%1-%2x%3.png")
                                                 .arg(restarted ? QStringLiteral("refused") : QStringLiteral("stopped"))
                                                 .arg(screen.width())
                                                 .arg(screen.height()))));
}

void LivePageTest::guidanceIsTappedInItsLandscapePoints_data()
{
    addReloadingRows();
}

void LivePageTest::guidanceIsTappedInItsLandscapePoints()
{
    QFETCH(bool, reloading);
    // Wide enough for guidance's window, which the page shows as high as the portrait one.
    view_->resize(1600, 800);
    QTRY_COMPARE(evaluate(QStringLiteral("window.innerWidth")).toInt(), 1600);
    GuidanceCounts guidance;
    const QVector<RoutePlanNode> nodes{{{116.3975, 39.9087, 1}}, {{116.4150, 39.9200, 1}}};
    QVERIFY(NavigationManager::shared().startNaviRoutePlan(NavigationManager::PlanModeRecommended, nodes, {}, {}, &guidance));
    QTRY_COMPARE(guidance.planned, 1);
    QVERIFY(NavigationManager::shared().showNaviUI(NavigationManager::GuideTypeRealNavigation, &guidance, true));
    NavigationGuideWindow *guide = NavigationManager::shared().guideWindow();
    QVERIFY(guide && guide->isVisible());
    QCOMPARE(guide->size(), window_->size().transposed());
    // The page shows guidance's window, on its side, once its next picture came.
    QTRY_VERIFY_WITH_TIMEOUT(rectOf(QStringLiteral("s")).width() > rectOf(QStringLiteral("s")).height(), 10000);
    picture_ = rectOf(QStringLiteral("s"));
    screen_ = guide->size();
    if (reloading)
        startReload();
    auto *exit = UiTest::find<QPushButton>(guide, QStringLiteral("naviExitButton"));
    QVERIFY(exit);
    const QPoint place = inView(exit->mapTo(guide, exit->rect().center()));
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, place);
    const Action tap = nextAction();
    QCOMPARE(tap.name, QStringLiteral("tap"));
    QCOMPARE(tap.point(), pointOf(place));
    QTRY_COMPARE(guidance.exits, 1);
    relay_->releasePictures();
    // Back on the phone's window, in its own points.
    QTRY_VERIFY_WITH_TIMEOUT(rectOf(QStringLiteral("s")).width() < rectOf(QStringLiteral("s")).height(), 10000);
    picture_ = rectOf(QStringLiteral("s"));
    screen_ = window_->size();
    const QPoint button = inView(centreOf(targets_.button));
    QTest::mouseClick(viewWindow(), Qt::LeftButton, Qt::NoModifier, button);
    const Action back = nextAction();
    QCOMPARE(back.point(), pointOf(button));
    QTRY_COMPARE(targets_.clicks, 1);
}

int main(int argc, char **argv)
{
    WebView::prepareProcess();
    QApplication app(argc, argv);
    LivePageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_livepage.moc"
