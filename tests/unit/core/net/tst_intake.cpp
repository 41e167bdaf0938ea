/*
 * Tests how AppDelegate takes in a new-order message: it checks a message-id guard kept in
 * UserDefaults under old_udp_msg_id, fetches the order with a signed form post to the loopback
 * server, and filters it by the driver's receive settings and distance. It then presents a
 * QZReminderController inside a navigation controller over the root. Appointment orders that pass
 * are also posted as shuoldAddObjInAppointMent, which the observer collects. The guard is written
 * before the fetch and put back when the fetch fails, so a repeat is dropped while a failed order
 * can come again. init() stores driver "57" and points the API host at the server; settle() waits
 * for replies.
 */
#include "AppDelegate.h"
#include "AppSettings.h"
#include "Clock.h"
#include "KJIFlySpeekerHelper.h"
#include "LoopbackHttpServer.h"
#include "MapGeometry.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"

#include <GeographicLib/Geodesic.hpp>
#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

namespace {
// A successful order reply in state 0 with fixed addresses; the pickup coordinates are integers in
// millionths of a degree.
QByteArray orderReply(int id, int type, qint64 lat, qint64 lng)
{
    return QJsonDocument::fromVariant(QVariantMap{{"error", 0}, {"id", id}, {"order_type", type},
                                                  {"state", 0}, {"start_addr", "天安门"}, {"end_addr", "北京站"},
                                                  {"start_lat", lat}, {"start_lng", lng}})
        .toJson(QJsonDocument::Compact);
}

// The pickup of the test orders, in millionths of a degree as orders carry it.
constexpr qint64 kPickupLat = 39916527, kPickupLng = 116397128;

// Puts the driver `metres` away from the pickup.
void placeDriver(double metres, double azimuth = 200.0)
{
    double lat = 0, lng = 0;
    GeographicLib::Geodesic::WGS84().Direct(kPickupLat / 1e6, kPickupLng / 1e6, azimuth, metres, lat, lng);
    UserModelInRun::SharedModel().setLatitude(lat);
    UserModelInRun::SharedModel().setLongitude(lng);
}
} // namespace

class IntakeTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void signedFetchThenPopUp();
    void repeatIsDroppedAcrossLaunches();
    void failedFetchReleasesTheGuard_data();
    void failedFetchReleasesTheGuard();
    void refusedOrderKeepsTheGuard();
    void pushWithoutIdIsNotGuarded();
    void noDriverNoOrder();
    void filter_data();
    void filter();
    void newPopUpReplacesTheOpenOne();
    void distanceFromNowhereIsFromZeroZero();
    void subscriptionsAreHeldOnce();
    void loggedInElsewherePushRemovesTheDriver();

private:
    // Calls the delegate's handler directly with a Notification, without going through the
    // notification centre.
    void post(const QVariantMap &message) { delegate_->respondsNewOrderNotification({"NewOrderNotification", nullptr, message}); }
    QZReminderController *shownReminder() const;
    void settle();

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> delegate_;
    QObject observer_;
    // userInfo of every shuoldAddObjInAppointMent notification, in the order posted.
    QList<QVariantMap> addedToHall_;
};

void IntakeTest::init()
{
    home_ = std::make_unique<TestHome>();
    server_ = std::make_unique<LoopbackHttpServer>();
    // The server must exist before this line, since the host variable carries its port;
    // failedFetchReleasesTheGuard repoints it for one row.
    qputenv("OUXUN_API_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server_->port()));
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    UserModelInRun::SharedModel().reset();
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = "57";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    // The window is made key and visible before the delegate is given it, so the reminder has a
    // root to present over.
    window_->makeKeyAndVisible();
    delegate_ = std::make_unique<AppDelegate>();
    delegate_->setWindow(window_.get());
    addedToHall_.clear();
    NotificationCenter::defaultCenter().addObserver(&observer_, "shuoldAddObjInAppointMent", nullptr,
                                                    [this](const Notification &n) { addedToHall_ << n.userInfo; });
}

void IntakeTest::cleanup()
{
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    delegate_.reset();
    window_.reset();
    // Checked after the delegate and window are gone, so that no reply lands on a deleted delegate
    // before the server closes.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    // Unset before the server is destroyed, so nothing later reaches a closed port.
    qunsetenv("OUXUN_API_HOST");
    server_.reset();
    home_.reset();
}

// Null unless a NavigationController is presented with a reminder at its top.
QZReminderController *IntakeTest::shownReminder() const
{
    auto *nav = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    return nav ? qobject_cast<QZReminderController *>(nav->topViewController()) : nullptr;
}

// Lets every request in flight come back.
void IntakeTest::settle()
{
    // Processing events a few more times after the count drops lets work queued by each reply,
    // such as a presentation, run as well.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void IntakeTest::signedFetchThenPopUp()
{
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    post({{"msg_type", 1}, {"order_id", 812}, {"order_type", 1}, {"assign", 1}, {"udp_msg_id", "77"}});
    // The guard holds the message id as soon as post() returns, before the reply has arrived.
    QCOMPARE(UserDefaults::standard().string("old_udp_msg_id"), QString("77"));
    QTRY_VERIFY(shownReminder());
    // On disk by the time the order shows, so that a crash right after cannot show it twice.
    QFile stored(UserDefaults::standard().filePath());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QVERIFY(stored.readAll().contains("old_udp_msg_id=77"));
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(server_->requests.first().path, QString("/taxi/index.php/Mobile/Order/getOrderByIdAndState"));
    const auto form = server_->requests.first().form;
    // keys() of the form come back sorted, so this compares the exact set of fields sent.
    QCOMPARE(form.keys(), (QStringList{"assign", "order_id", "sign", "state", "tcer_id", "timestamp"}));
    QCOMPARE(form["tcer_id"], QString("57"));
    QCOMPARE(form["order_id"], QString("812"));
    QCOMPARE(form["state"], QString("0"));
    QCOMPARE(form["assign"], QString("1"));
    // The sign is the MD5 of order id, state, timestamp and salt; for this order that is "8120",
    // then the timestamp, then the salt.
    QCOMPARE(form["sign"], Public::md5String("812" "0" + form["timestamp"] + AppSettings::signSalt()));

    QZReminderController *reminder = shownReminder();
    QCOMPARE(reminder->assign(), QString("1"));
    QCOMPARE(reminder->orderDataSource().value("id").toInt(), 812);
    QCOMPARE(reminder->orderDataSource().value("start_addr").toString(), QString("天安门"));
    QCOMPARE(reminder->orderDataSource().value("end_addr").toString(), QString("北京站"));
    // Only appointment orders that pass are also posted to the hall; this one has order_type 1.
    QVERIFY(addedToHall_.isEmpty()); // an immediate order
}

void IntakeTest::repeatIsDroppedAcrossLaunches()
{
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    // The id is an integer here, while the stored guard is text, and the repeat is still
    // recognised.
    const QVariantMap message{{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", 77}};
    post(message);
    settle();
    // Reloading from disk shows that the guard was saved, not only kept in memory.
    UserDefaults::reopen(); // as a new launch reads it
    post(message);
    settle();
    QCOMPARE(server_->requests.size(), 1);
    // A new id passes the guard, so the request count reaches 2.
    post({{"msg_type", 1}, {"order_id", 813}, {"assign", 0}, {"udp_msg_id", 78}});
    settle();
    QCOMPARE(server_->requests.size(), 2);
}

void IntakeTest::failedFetchReleasesTheGuard_data()
{
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QByteArray>("reply");
    // Only the first row changes the host; the other rows reach the server and get a reply that
    // cannot be used.
    QTest::newRow("transport error") << true << QByteArray();
    QTest::newRow("unreadable reply") << false << QByteArray("<html>502 Bad Gateway</html>");
    QTest::newRow("reply not an object") << false << QByteArray("[1,2]");
    QTest::newRow("empty reply") << false << QByteArray();
}

void IntakeTest::failedFetchReleasesTheGuard()
{
    QFETCH(bool, drop);
    QFETCH(QByteArray, reply);
    // A previous id is stored, so the test shows the guard going back to it rather than being
    // cleared.
    UserDefaults::standard().setValue("old_udp_msg_id", "70"); // taken earlier
    if (drop) {
        // closed goes out of scope at the end of the if, so the port it took is left with nobody
        // listening and the request fails in transport.
        QTcpServer closed; // a port where nobody listens any more
        closed.listen(QHostAddress::LocalHost, 0);
        qputenv("OUXUN_API_HOST", QByteArray("127.0.0.1:") + QByteArray::number(closed.serverPort()));
    }
    server_->reply = reply;
    const QVariantMap message{{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", "77"}};
    post(message);
    settle();
    // The failed fetch put the earlier id back, so the next message carrying 77 is not treated as
    // a repeat.
    QCOMPARE(UserDefaults::standard().string("old_udp_msg_id"), QString("70"));
    QVERIFY(!shownReminder());

    // The same order comes again and is taken this time.
    qputenv("OUXUN_API_HOST", QByteArray("127.0.0.1:") + QByteArray::number(server_->port()));
    const qsizetype before = server_->requests.size();
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    post(message);
    QTRY_VERIFY(shownReminder());
    QCOMPARE(server_->requests.size(), before + 1);
    QCOMPARE(UserDefaults::standard().string("old_udp_msg_id"), QString("77"));
}

// A reply with a non-zero error keeps the new id in the guard, so the same message does not
// trigger a second fetch.
void IntakeTest::refusedOrderKeepsTheGuard()
{
    server_->reply = R"({"error":2,"errormsg":"订单已被抢"})";
    const QVariantMap message{{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", "77"}};
    post(message);
    settle();
    post(message);
    settle();
    QCOMPARE(server_->requests.size(), 1);
    QVERIFY(!shownReminder());
}

// A push payload with no udp_msg_id is fetched each time it comes and leaves the stored guard
// untouched.
void IntakeTest::pushWithoutIdIsNotGuarded()
{
    UserDefaults::standard().setValue("old_udp_msg_id", "70");
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    const QVariantMap payload{{"msg_type", 1}, {"order_id", 812}, {"aps", QVariantMap{{"alert", "新订单"}}}};
    delegate_->unifiedHandlingReceiveRemoteNotificationWithDataSource(payload);
    settle();
    delegate_->unifiedHandlingReceiveRemoteNotificationWithDataSource(payload);
    settle();
    QCOMPARE(server_->requests.size(), 2);
    QCOMPARE(server_->requests.first().form["assign"], QString("0")); // no "assign" in the push
    QCOMPARE(UserDefaults::standard().string("old_udp_msg_id"), QString("70"));
}

// With no stored driver, nothing is fetched and the guard is never written.
void IntakeTest::noDriverNoOrder()
{
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    post({{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", "77"}});
    settle();
    QVERIFY(server_->requests.isEmpty());
    QVERIFY(!UserDefaults::standard().contains("old_udp_msg_id"));
}

// receiveOrderType "0" takes all orders, "1" immediate only, "2" appointment only, and an unknown
// value takes all; distance type "0" sets no limit.
void IntakeTest::filter_data()
{
    QTest::addColumn<QString>("receiveOrderType");
    QTest::addColumn<QString>("distanceType");
    QTest::addColumn<int>("orderType");
    QTest::addColumn<double>("metres");
    QTest::addColumn<bool>("presented");
    QTest::newRow("all orders, far") << "0" << "1" << 1 << 9000.0 << true;
    QTest::newRow("all orders, appointment") << "0" << "0" << 2 << 100.0 << true;
    // The distance is rounded up to whole metres before the limit is compared: 3000.2 becomes 3001
    // and is refused, 2999.6 becomes 3000 and passes.
    QTest::newRow("immediate only, 3 km, 3000.2 m") << "1" << "3" << 1 << 3000.2 << false;
    QTest::newRow("immediate only, 3 km, 2999.6 m") << "1" << "3" << 1 << 2999.6 << true;
    // 2999.98 rounds up to exactly 3000, which is still within the 3 km limit.
    QTest::newRow("immediate only, 3 km, 3000.0 m") << "1" << "3" << 1 << 2999.98 << true;
    // 1000.4 rounds up to 1001, over the 1 km limit.
    QTest::newRow("immediate only, 1 km, 1000.4 m") << "1" << "1" << 1 << 1000.4 << false;
    QTest::newRow("immediate only, no limit, far") << "1" << "0" << 1 << 50000.0 << true;
    QTest::newRow("immediate only, appointment") << "1" << "0" << 2 << 10.0 << false;
    QTest::newRow("appointment only, immediate") << "2" << "0" << 1 << 10.0 << false;
    QTest::newRow("appointment only, appointment") << "2" << "4" << 2 << 90000.0 << true;
    QTest::newRow("unknown setting") << "7" << "1" << 1 << 90000.0 << true;
}

void IntakeTest::filter()
{
    QFETCH(QString, receiveOrderType);
    QFETCH(QString, distanceType);
    QFETCH(int, orderType);
    QFETCH(double, metres);
    QFETCH(bool, presented);
    QVariantMap settings = ReceiveOrederSettingTool::defaultSettings();
    settings["receiveOrderType"] = receiveOrderType;
    settings["receiveOrderDistanceType"] = distanceType;
    // Settings are stored for driver 57, the driver that init() saved, so the delegate reads them
    // for this order.
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource(settings, "57");
    placeDriver(metres);
    server_->reply = orderReply(812, orderType, kPickupLat, kPickupLng);
    post({{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", "77"}});
    settle();
    QCOMPARE(bool(shownReminder()), presented);
    // Only a presented appointment order is added to the hall, once, carrying the order's id.
    QCOMPARE(addedToHall_.size(), presented && orderType == 2 ? 1 : 0);
    if (!addedToHall_.isEmpty())
        QCOMPARE(addedToHall_.first().value("id").toInt(), 812);
    // The delegate's settings model holds the value just written, so the settings are read when
    // the order is handled.
    QCOMPARE(delegate_->receiveOederSettingModel().receiveOrderType, receiveOrderType);
}

void IntakeTest::newPopUpReplacesTheOpenOne()
{
    // The clock is local, so only this test runs on manual time; the 0.2 s advance leaves the
    // first pop-up partway in.
    ScopedManualClock clock;
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    post({{"msg_type", 1}, {"order_id", 812}, {"assign", 0}, {"udp_msg_id", "77"}});
    QTRY_VERIFY(shownReminder());
    QPointer<QZReminderController> first = shownReminder();
    clock->advance(0.2); // still sliding in

    server_->reply = orderReply(813, 2, kPickupLat, kPickupLng);
    post({{"msg_type", 1}, {"order_id", 813}, {"assign", 1}, {"udp_msg_id", "78"}});
    // The second order replaces the first reminder on top, even while the first one is still
    // appearing.
    QTRY_VERIFY(shownReminder() && shownReminder() != first);
    QCOMPARE(shownReminder()->orderDataSource().value("id").toInt(), 813);
    QCOMPARE(shownReminder()->assign(), QString("1"));
    QTRY_VERIFY(!first); // the earlier pop-up is gone
    clock->advance(1);
    // After a further second, the replacement has finished appearing.
    QVERIFY(shownReminder()->isAppeared());
}

void IntakeTest::distanceFromNowhereIsFromZeroZero()
{
    // A missing or textual coordinate is read as a number: "0" is 0 and 1000000 millionths is 1
    // degree, so the distance is from 0,0 to 0,1.
    const QVariantMap order{{"start_lat", "0"}, {"start_lng", 1000000}};
    double expected = 0;
    GeographicLib::Geodesic::WGS84().Inverse(0, 0, 0, 1, expected);
    // The geodesic length is rounded up and written with no decimals.
    QCOMPARE(delegate_->calculateMetersBetweenMapPointsWithOrderSource(order), QString::number(std::ceil(expected), 'f', 0));
    // An empty order gives "0", since both points are then at 0,0.
    QCOMPARE(delegate_->calculateMetersBetweenMapPointsWithOrderSource({}), QString("0"));
}

void IntakeTest::subscriptionsAreHeldOnce()
{
    server_->reply = orderReply(812, 1, kPickupLat, kPickupLng);
    // Calling it twice while active must not subscribe twice, or each post would start two
    // fetches.
    delegate_->addObserversWhenApplicationDidBecomeActive();
    delegate_->addObserversWhenApplicationDidBecomeActive(); // active again without a background
    // Posted through the centre, unlike post(), so only the subscription can deliver it.
    NotificationCenter::defaultCenter().post("NewOrderNotification", nullptr,
                                             {{"order_id", 812}, {"assign", 0}, {"udp_msg_id", "-5"}});
    settle();
    QCOMPARE(server_->requests.size(), 1);
    // After this, new-order notifications no longer reach the delegate at all.
    delegate_->removeObserverWhenApplicationDidEnterBackgroundOrWillTerminate();
    NotificationCenter::defaultCenter().post("NewOrderNotification", nullptr,
                                             {{"order_id", 813}, {"assign", 0}, {"udp_msg_id", "-6"}});
    settle();
    QCOMPARE(server_->requests.size(), 1);
}

void IntakeTest::loggedInElsewherePushRemovesTheDriver()
{
    // A stored last order id is cleared together with the account when the push says the account
    // was used elsewhere.
    UserDefaults::standard().setValue("last_order_id", "5");
    delegate_->unifiedHandlingReceiveRemoteNotificationWithDataSource({{"msg_type", 6}, {"aps", QVariantMap()}});
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    QVERIFY(!UserDefaults::standard().contains("last_order_id"));
}

QTEST_MAIN(IntakeTest)
#include "tst_intake.moc"
