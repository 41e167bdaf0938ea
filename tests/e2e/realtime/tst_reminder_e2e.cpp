/*
 * Runs the new-order pop-up end to end against the operator fixture, with time moved only by the
 * fixture's manual clock. Each test gets a fresh window and app from init(), which also opens a
 * fresh channel so the operator's datagrams reach it; offerOrder() makes an order near the seeded
 * driver and waits until the pop-up is the top of the root's presented stack. The checks then
 * advance the clock in exact steps and read button titles, labels, the speech and audio logs, and
 * the operator's request records. The screen view helpers at the top fetch pages of the screen
 * view server over HTTP.
 */
#include "AppDelegate.h"
#include "AppSettings.h"
#include "Button.h"
#include "Clock.h"
#include "GuidanceCounts.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "KJVioceView.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZGrabOrderDetailController.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "ScreenViewServer.h"
#include "SigleAudioPlayer.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "UiTest.h"
#include "UserModelInRun.h"
#include "VoiceClipCache.h"

#include <QAudioDecoder>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// One HTTP reply from the screen view, reduced to what the checks compare; status stays -1 when no
// reply finished in time.
struct Answer {
    int status = 0;
    QByteArray screenSize; // of a picture: the size in points of the screen it shows
    QByteArray body;
};

// A GET of a page of the screen view: its base address followed by `page`.
Answer getPage(const ScreenViewServer &view, const QString &page)
{
    // The manager is declared before the reply, so the reply is destroyed first and never outlives
    // the manager that made it.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(view.baseAddress() + page))));
    Answer answer;
    // Set before waiting, so a reply that never finishes within 10 s comes back as -1 rather than
    // 0.
    answer.status = -1; // no answer in time
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.screenSize = reply->rawHeader("X-Screen-Size");
    answer.body = reply->readAll();
    return answer;
}

// Formats a size the way the X-Screen-Size header gives it, e.g. QSize(375, 667) gives "375x667".
QByteArray sizeText(QSize size) { return QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()); }
} // namespace

// The new-order pop-up against ouxun-operator, on the manual clock: a datagram's order pops up with
// its texts, is announced (cue, sentence, the passenger's own clip from the operator), is locked for
// 3 s, and is grabbed, left to run out, withdrawn by the passenger or refused by the server.
class ReminderEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void orderIsReadAndGrabbed();
    void withoutGrabItClosesAfterNineteenSeconds();
    void withdrawnOrderBlinksAndCloses();
    void rejectedGrabShowsTheMessageAndCloses();
    void newOrderDuringGuidanceShowsOnTop_data();
    void newOrderDuringGuidanceShowsOnTop();
    void brokenCharacterInAnAddressShowsAsReplacement_data();
    void brokenCharacterInAnAddressShowsAsReplacement();

private:
    // Makes an order near the driver and waits for its pop-up; the clock then stands at its load.
    QZReminderController *offerOrder(const OrderSpec &spec, qint64 *orderId);
    QZReminderController *shownReminder() const;
    // Whether the pop-up is on screen and not on its way out.
    bool reminderStays() const;

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    // Shared with SpeechSynthesizer, so the synthesizer speaks through this engine and each
    // sentence it speaks can be read back from it.
    std::shared_ptr<RecordingSpeechEngine> engine_;
    qint64 driverId_ = 0;
};

// Runs once: starts the fixture with a fresh speech queue, seeds the driver and stores an account
// for it, so every test's app starts as that driver.
void ReminderEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start({.freshSpeechQueue = true}), qPrintable(e2e_.error()));
    engine_ = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(engine_);
    DriverSeed seed;
    seed.mobile = "13800000000";
    seed.password = "123456";
    seed.token = "tok-1";
    driverId_ = e2e_.op().seedDriver(seed);
    QVERIFY(driverId_ > 0);
    // Every field is first set to an empty string so that no stored field is left unset. Then only
    // the id, mobile, token and city 131 are filled in.
    QZUserInformationModel driver;
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = QString::number(driverId_);
    driver.mobile = seed.mobile;
    driver.login_token = seed.token;
    driver.city_id = "131";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

// Runs before each test. The fixture's test state, the audio log, the speech log and the
// operator's faults and request records are all cleared, so that counts such as size() == 1 only
// see this test's traffic.
void ReminderEndToEnd::init()
{
    e2e_.beginTest();
    RecordingAudioPlayer::clearLog();
    engine_->clear();
    e2e_.op().clearFaults();
    e2e_.op().clearRequests();
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    UserModelInRun::SharedModel().setDriverState(1);
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    // The first report of this test's channel tells the operator where its datagrams go now.
    const qsizetype reports = e2e_.op().reports().size();
    // The report count is taken just before this call, so the wait below is passed only by a
    // report from this channel, not by one left from an earlier test.
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().reports().size() > reports);
    QVERIFY(e2e_.op().driver(driverId_)->online && e2e_.op().driver(driverId_)->hasPosition);
}

void ReminderEndToEnd::cleanup()
{
    // The channel is closed first so no datagram reaches the app while it is being torn down.
    MessageUdpSocket::resetDefaultUdpSocket();
    SigleAudioPlayer::sharedPlayer().stopPlay();
    // Pending requests and clip downloads are drained before the app and window are destroyed, so
    // none of them completes after the objects it reports to are gone.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QTRY_COMPARE(VoiceClipCache::shared().pendingDownloads(), 0);
    app_.reset();
    window_.reset();
    // Deferred deletes run and the status overlay is dismissed, so the next test starts with no
    // leftover pop-up or overlay.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
}

void ReminderEndToEnd::cleanupTestCase()
{
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    e2e_.stop();
}

QZReminderController *ReminderEndToEnd::shownReminder() const
{
    auto *nav = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    return nav ? qobject_cast<QZReminderController *>(nav->topViewController()) : nullptr;
}

// A pop-up that has started its dismissal still counts as shown by shownReminder(); this one also
// needs the presented screen not to be on its way out, which lets the checks time the close
// exactly.
bool ReminderEndToEnd::reminderStays() const
{
    ViewController *presented = window_->rootViewController()->presentedViewController();
    return presented && !presented->isBeingDismissed() && shownReminder();
}

// Returns null, leaving *orderId as the operator returned it, when the order cannot be made (the
// error is logged) or no pop-up appears within 10 s.
QZReminderController *ReminderEndToEnd::offerOrder(const OrderSpec &spec, qint64 *orderId)
{
    QString error;
    *orderId = e2e_.op().makeOrder(spec, &error);
    if (*orderId <= 0) {
        qWarning() << error;
        return nullptr;
    }
    if (!QTest::qWaitFor([this] { return shownReminder() != nullptr; }, 10000))
        return nullptr;
    return shownReminder();
}

void ReminderEndToEnd::orderIsReadAndGrabbed()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    spec.voiceClip = "xizhan";
    spec.prefix = "新订单";
    qint64 orderId = 0;
    QPointer<QZReminderController> reminder = offerOrder(spec, &orderId);
    QVERIFY(reminder);
    const QJsonObject order = e2e_.op().order(orderId);
    const DatagramRecord datagram = e2e_.op().datagrams().last();
    QCOMPARE(datagram.body.value("order_id").toInteger(), orderId);

    // Locked at first; the content comes a quarter of a second after it appeared.
    QCOMPARE(reminder->handleOrderButton()->currentTitle(), QString("3'"));
    // While locked the button is disabled and its title is the 3' lock countdown.
    QVERIFY(!reminder->handleOrderButton()->isEnabled());
    // After the fill delay the clock stands kContentFillDelay past the load, and the labels hold
    // the order's texts.
    e2e_.clock().advance(QZReminderController::kContentFillDelay);
    QVERIFY(reminder->isFilled());
    QCOMPARE(reminder->findChild<QLabel *>("startAddressLabel")->text(), order.value("start_addr").toString());
    QCOMPARE(reminder->findChild<QLabel *>("endAddressLabel")->text(), order.value("end_addr").toString());
    QCOMPARE(reminder->findChild<QLabel *>("orderTypeLabel")->text(), QString("即时订单"));
    const QString metres = AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(order.toVariantMap());
    // The distance comes from the same AppDelegate calculation the pop-up uses, followed by the
    // metres character.
    QCOMPARE(reminder->findChild<QLabel *>("distanceLabel")->text(), metres + "米");
    QVERIFY(reminder->voiceView()->isVisibleTo(reminder));

    // Cue, sentence, then the passenger's clip, fetched from the operator.
    const QString sentence = "新订单,据您" + metres + "米,从" + order.value("start_addr").toString() + "到"
        + order.value("end_addr").toString();
    // The engine is asked to speak exactly one sentence: the prefix from the spec, the distance
    // and both addresses.
    QTRY_COMPARE(engine_->texts(), QStringList{sentence});
    const QString clip = VoiceClipCache::cachePath(order.value("sound_url").toString());
    QTRY_VERIFY(RecordingAudioPlayer::log().size() >= 3);
    const auto log = RecordingAudioPlayer::log();
    // Play order: first the cue from the resources, then the spoken sentence, handed over as data
    // with no path, then the passenger's clip from the cache path of its sound_url.
    QCOMPARE(log.at(0).path, QString(":/sounds/new_now_order.mp3"));
    QVERIFY(log.at(1).path.isEmpty() && !log.at(1).data.isEmpty()); // the spoken sentence
    QCOMPARE(log.at(2).path, clip);
    QCOMPARE(e2e_.op().requests("/taxi/" + order.value("sound_url").toString()).size(), 1);

    // The clip is a sound the app's player can decode.
    QAudioDecoder decoder;
    // The spy is made before start() so a fast decode cannot emit finished before it is counted.
    QSignalSpy finished(&decoder, &QAudioDecoder::finished);
    int buffers = 0;
    // Each buffer is read as it becomes ready, and the count shows that the clip produced real
    // audio.
    connect(&decoder, &QAudioDecoder::bufferReady, this, [&] {
        decoder.read();
        ++buffers;
    });
    decoder.setSource(QUrl::fromLocalFile(clip));
    decoder.start();
    // The wait ends on either success or an error, so a clip that cannot be decoded fails on the
    // NoError check below and does not time out.
    QTRY_VERIFY(finished.count() == 1 || decoder.error() != QAudioDecoder::NoError);
    QCOMPARE(decoder.error(), QAudioDecoder::NoError);
    QVERIFY(buffers > 0);

    // Open after 3 s; grabbed at 5 s.
    e2e_.clock().advance(3 - QZReminderController::kContentFillDelay);
    // At 3 s since the load the lock is over: the button is enabled and its countdown shows 17'.
    QCOMPARE(reminder->handleOrderButton()->currentTitle(), QString("接单 17'"));
    QVERIFY(reminder->handleOrderButton()->isEnabled());
    // The grab happens at 5 s since the load.
    e2e_.clock().advance(2);
    QVERIFY(UiTest::click(reminder->handleOrderButton()));
    QTRY_COMPARE(e2e_.op().requests("Order/takeOrder4").size(), 1);
    const RequestRecord grab = e2e_.op().requests("Order/takeOrder4").first();
    QCOMPARE(grab.signature, SignatureCheck::Valid);
    QCOMPARE(grab.field("order_id"), QString::number(orderId));
    QCOMPARE(grab.field("tcer_id"), QString::number(driverId_));
    QCOMPARE(grab.field("bd"), QString("1"));
    QCOMPARE(grab.field("assign"), QString::number(datagram.body.value("assign").toInt()));
    // The position is sent as degrees times a million with six decimals: 39.915119 becomes
    // 39915119.000000.
    QCOMPARE(grab.field("take_lat"), QString("39915119.000000"));
    QCOMPARE(grab.field("take_lng"), QString("116403963.000000"));
    QTRY_COMPARE(e2e_.op().order(orderId).value("state").toInt(), 1);
    QCOMPARE(e2e_.op().order(orderId).value("tcer_id").toInteger(), driverId_);
    QTRY_VERIFY(!reminderStays());
    // The order screen opens on the grabbed order, loaded from the operator.
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(stack);
    QPointer<QZGrabOrderDetailController> screen = qobject_cast<QZGrabOrderDetailController *>(stack->topViewController());
    QVERIFY(screen);
    QTRY_COMPARE(OrderRecord(screen->showOrderDataSource()).id(), orderId);
    QCOMPARE(e2e_.op().requests("Order/getOrderById").last().signature, SignatureCheck::Valid);
    QCOMPARE(OrderRecord(screen->showOrderDataSource()).state(), 1);
    QVERIFY(screen->isDialogEnter);
}

void ReminderEndToEnd::withoutGrabItClosesAfterNineteenSeconds()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    qint64 orderId = 0;
    QPointer<QZReminderController> reminder = offerOrder(spec, &orderId);
    QVERIFY(reminder);
    // At 18.9 s since the load the pop-up still stands and its countdown reads 2'. By 19.1 s it is
    // leaving, so it closes between 18.9 and 19.1 s.
    e2e_.clock().advance(18.9);
    QVERIFY(reminderStays());
    QCOMPARE(reminder->handleOrderButton()->currentTitle(), QString("接单 2'"));
    e2e_.clock().advance(0.2);
    QVERIFY(!reminderStays());
    e2e_.clock().advance(1);
    // One more second lets the dismissal finish; no order was taken and the order stays in state
    // 0.
    QVERIFY(!window_->rootViewController()->presentedViewController());
    QVERIFY(e2e_.op().requests("Order/takeOrder4").isEmpty());
    QCOMPARE(e2e_.op().order(orderId).value("state").toInt(), 0);
}

void ReminderEndToEnd::withdrawnOrderBlinksAndCloses()
{
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    qint64 orderId = 0;
    QPointer<QZReminderController> reminder = offerOrder(spec, &orderId);
    QVERIFY(reminder);
    // The passenger cancels 4 s after the load, after the lock is over.
    e2e_.clock().advance(4);
    QVERIFY(e2e_.op().cancelOrderByPassenger(orderId));
    QTRY_COMPARE(reminder->handleOrderButton()->currentTitle(), QString("乘客取消订单"));
    QVERIFY(!reminder->handleOrderButton()->isEnabled());
    // The cancel title blinks: one blink interval later the button is enabled again.
    e2e_.clock().advance(QZReminderController::kBlinkInterval);
    QVERIFY(reminder->handleOrderButton()->isEnabled());
    // Stays 1.7 s after that and is leaving 0.15 s later, which puts the close inside that 0.15 s
    // window.
    e2e_.clock().advance(1.7);
    QVERIFY(reminderStays());
    e2e_.clock().advance(0.15);
    QVERIFY(!reminderStays());
}

void ReminderEndToEnd::rejectedGrabShowsTheMessageAndCloses()
{
    // The fault makes the grab answer with error 3 and this message, so the server refuses the
    // order.
    e2e_.op().setFault("Order/takeOrder4", Fault::error(3, "订单已被其他司机抢走"));
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    qint64 orderId = 0;
    QPointer<QZReminderController> reminder = offerOrder(spec, &orderId);
    QVERIFY(reminder);
    e2e_.clock().advance(5);
    QVERIFY(UiTest::click(reminder->handleOrderButton()));
    QTRY_VERIFY(!reminder->isGrabbing());
    QCOMPARE(e2e_.op().requests("Order/takeOrder4").size(), 1);
    // The close is checked within 50 ms of kRejectedCloseDelay after the refused grab: still shown
    // at 0.05 s before it, leaving by 0.05 s after.
    e2e_.clock().advance(QZReminderController::kRejectedCloseDelay - 0.05);
    QVERIFY(reminderStays());
    e2e_.clock().advance(0.1);
    QVERIFY(!reminderStays());
    e2e_.clock().advance(0.5);
    // After the close the server's message stays on the status overlay in error mode.
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    QCOMPARE(StatusOverlay::shared().text(), QString("订单已被其他司机抢走"));
}

void ReminderEndToEnd::newOrderDuringGuidanceShowsOnTop_data() { UiTest::addScreenRows(); }

// Turn-by-turn guidance is open over the phone's window when a new order comes: guidance makes way
// as the screens the root presents do, the pop-up shows on top, and the screen view, which showed
// guidance's landscape window, shows the phone's window with the pop-up and passes a tap on its grab
// button to it: the order is grabbed. At each screen size.
void ReminderEndToEnd::newOrderDuringGuidanceShowsOnTop()
{
    // Rows come from UiTest::addScreenRows, one screen size each; the main screen gets that size
    // at scale 2.
    QFETCH(QSize, screen);
    const PhoneScreen usual = PhoneScreen::main();
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    // The usual main screen comes back when the test returns, even after a failed check.
    auto restore = qScopeGuard([&] { PhoneScreen::setMain(usual); });
    // The app from init() is replaced so that the new window and app are built at this screen
    // size.
    app_.reset();
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    ScreenViewServer view(window_.get());
    QVERIFY(view.listen(0));

    // Guidance to a pickup, open over the phone as the order screen opens it.
    QVERIFY(NavigationServices::shared().initServices(AppSettings::mapAccessKey()));
    NavigationServices::shared().startServicesAsync({}, {});
    QTRY_VERIFY(NavigationServices::shared().isStarted());
    GuidanceCounts guidance;
    const QVector<RoutePlanNode> nodes{{{116.403963, 39.915119, 1}}, {{116.4150, 39.9200, 1}}};
    QVERIFY(NavigationManager::shared().startNaviRoutePlan(NavigationManager::PlanModeRecommended, nodes, {}, {}, &guidance));
    QTRY_COMPARE(guidance.planned, 1);
    QVERIFY(NavigationManager::shared().showNaviUI(NavigationManager::GuideTypeRealNavigation, &guidance, true));
    QPointer<NavigationGuideWindow> guide = NavigationManager::shared().guideWindow();
    QVERIFY(guide && guide->isVisible());
    // Guidance's window is landscape, so the screen view first reports the transposed size, e.g.
    // 375x667 becomes 667x375.
    QCOMPARE(getPage(view, QString()).screenSize, sizeText(screen.transposed()));

    OrderSpec spec;
    spec.nearDriverId = driverId_;
    qint64 orderId = 0;
    QPointer<QZReminderController> reminder = offerOrder(spec, &orderId);
    QVERIFY(reminder);
    // The guide window is hidden or gone and its delegate saw exactly one exit, the same way as
    // when the root presents other screens.
    QVERIFY(!guide || !guide->isVisible());
    QCOMPARE(guidance.exits, 1);
    e2e_.clock().advance(3);
    QVERIFY(reminderStays());
    QVERIFY(reminder->isVisible() && reminder->handleOrderButton()->isEnabled());
    // The screen view shows the phone's window, with the pop-up's grab button on top where it is.
    const Answer shown = getPage(view, QString());
    QCOMPARE(shown.status, 200);
    QCOMPARE(shown.screenSize, sizeText(screen));
    const QImage picture = QImage::fromData(shown.body, "PNG");
    // At scale 2 the picture has twice the size in points, e.g. 375x667 gives a picture of
    // 750x1334.
    QCOMPARE(picture.size(), screen * 2);
    const QDir folder(UiTest::screenshotFolder());
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(picture.save(folder.filePath(QStringLiteral("reminder-after-guidance-%1.png").arg(QString::fromLatin1(sizeText(screen))))));
    Button *grab = reminder->handleOrderButton();
    // The centre of the button in window points; childAt checks that nothing covers it there.
    const QPoint centre = grab->mapTo(window_.get(), grab->rect().center());
    QWidget *under = window_->childAt(centre);
    QVERIFY2(under == grab || grab->isAncestorOf(under), under ? under->metaObject()->className() : "nothing");
    // Points are doubled to pixels, and the screen view's picture must match the window's own
    // snapshot at the button's centre.
    const QRgb face = window_->snapshot().pixel(centre * 2);
    QCOMPARE(picture.pixel(centre * 2), face);

    // A tap on it through the screen view grabs the order.
    QCOMPARE(getPage(view, QStringLiteral("tap?x=%1&y=%2").arg(centre.x()).arg(centre.y())).status, 200);
    QTRY_COMPARE(e2e_.op().requests("Order/takeOrder4").size(), 1);
    QCOMPARE(e2e_.op().requests("Order/takeOrder4").first().field("order_id"), QString::number(orderId));
    QTRY_COMPARE(e2e_.op().order(orderId).value("state").toInt(), 1);
    QTRY_VERIFY(!reminderStays());
}

void ReminderEndToEnd::brokenCharacterInAnAddressShowsAsReplacement_data()
{
    // An address that the server cut inside an emoji: its half goes on the wire as a lone escape.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("onWire");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // U+FFFD, the character shown in place of each lone surrogate.
    const QChar replacement(0xfffd);
    QTest::newRow("start, lone high then a digit")
        << "start_addr" << QString("中关村") + QChar(0xd83d) + "3号楼" << QByteArray("\"中关村\\ud83d3号楼\"")
        << "startAddressLabel" << QString("中关村") + replacement + "3号楼";
    QTest::newRow("end, lone low") << "end_addr" << QChar(0xde00) + QString("北京西站")
                                   << QByteArray("\"\\ude00北京西站\"") << "endAddressLabel"
                                   << replacement + QString("北京西站");
}

void ReminderEndToEnd::brokenCharacterInAnAddressShowsAsReplacement()
{
    QFETCH(QString, field);
    QFETCH(QString, address);
    QFETCH(QByteArray, onWire);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    OrderSpec spec;
    spec.nearDriverId = driverId_;
    // Made without dispatch, so the fault on the fetch can be set before any datagram tells the
    // app about the order.
    spec.dispatch = false;
    QString error;
    const qint64 orderId = e2e_.op().makeOrder(spec, &error);
    QVERIFY2(orderId > 0, qPrintable(error));
    // The order's fetch is answered with the address as such a server sends it.
    QJsonObject reply = e2e_.op().order(orderId);
    reply.insert(field, address);
    reply.insert("error", 0);
    reply.insert("errormsg", "");
    // The fetch is answered with the order as stored, except for the broken address; error 0 keeps
    // it a successful reply.
    e2e_.op().setFault("Order/getOrderByIdAndState", Fault::reply(reply));
    // Only now does the datagram go out, so the single fetch that follows gets the faulted reply.
    QVERIFY(e2e_.op().dispatchOrder(orderId) > 0);

    // Told by datagram, the app fetches the order and shows it.
    QTRY_VERIFY(shownReminder());
    QPointer<QZReminderController> reminder = shownReminder();
    QCOMPARE(e2e_.op().datagrams().last().body.value("order_id").toInteger(), orderId);
    QCOMPARE(e2e_.op().requests("Order/getOrderByIdAndState").size(), 1);
    const QByteArray body = e2e_.op().requests("Order/getOrderByIdAndState").first().replyBody;
    // The reply on the wire carries the lone half as a JSON escape, as in the row's onWire bytes.
    QVERIFY2(body.contains(onWire), body.constData());
    e2e_.clock().advance(QZReminderController::kContentFillDelay);
    QVERIFY(reminder->isFilled());
    QCOMPARE(reminder->findChild<QLabel *>(label)->text(), shown);
    QTRY_COMPARE(engine_->texts().size(), 1);
    // The spoken sentence carries the same replacement character as the label.
    QVERIFY2(engine_->texts().first().contains(shown), qPrintable(engine_->texts().first()));
}

QTEST_MAIN(ReminderEndToEnd)
#include "tst_reminder_e2e.moc"
