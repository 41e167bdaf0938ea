#include "AppDelegate.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "MessageDatagram.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "RemotePushClient.h"
#include "RequestClass.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QJsonDocument>
#include <QtTest>

using namespace OuxunOperator;

// The road of a new order against ouxun-operator: the location server pushes it by datagram to a
// driver on duty, the app acknowledges it, fetches it with a valid signature and shows the pop-up;
// the same order arriving again as a remote push is dropped by the intake's repeat guard.
class NewOrderEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void orderByDatagramThenAgainByPush();

private:
    QZReminderController *shownReminder() const;

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    std::unique_ptr<RemotePushClient> pushClient_;
    qint64 driverId_ = 0;
};

void NewOrderEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start({.manualClock = false, .pushGateway = true}), qPrintable(e2e_.error()));
    E2e::resetRunState();
    DriverSeed seed;
    seed.mobile = "13800000000";
    seed.password = "123456";
    seed.token = "tok-1";
    seed.cityId = 131;
    driverId_ = e2e_.op().seedDriver(seed);
    QVERIFY(driverId_ > 0);
}

void NewOrderEndToEnd::cleanupTestCase()
{
    MessageUdpSocket::resetDefaultUdpSocket();
    pushClient_.reset();
    app_.reset();
    window_.reset();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    e2e_.stop();
}

QZReminderController *NewOrderEndToEnd::shownReminder() const
{
    auto *nav = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    return nav ? qobject_cast<QZReminderController *>(nav->topViewController()) : nullptr;
}

void NewOrderEndToEnd::orderByDatagramThenAgainByPush()
{
    // The device registers for pushes; while the app is in front, payloads wait in the test.
    pushClient_ = std::make_unique<RemotePushClient>();
    QList<QVariantMap> pushes;
    connect(pushClient_.get(), &RemotePushClient::didReceiveRemoteNotification, this,
            [&pushes](const QVariantMap &payload, const RemotePushClient::FetchCompletionHandler &done) {
                pushes << payload;
                done(RemotePushClient::FetchResult::NewData);
            });
    pushClient_->registerUserNotificationSettings(7);
    pushClient_->registerForRemoteNotifications();
    QTRY_VERIFY(pushClient_->isRegisteredForRemoteNotifications());
    const QString apnsToken = QString::fromLatin1(pushClient_->deviceToken().toHex());

    // Token login, as the root screen does it, stores the driver and binds the device's push token.
    const QString deviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    const QString sign = Public::getSign({"13800000000", "tok-1", deviceId});
    bool loggedIn = false;
    RequestClass::RequestWithURL(
        Public::getURLWithInterface("Tc/tokenLogin"),
        {{"mobile", "13800000000"}, {"token", "tok-1"}, {"device_id", deviceId}, {"apns_token", apnsToken},
         {"timestamp", Public::getTimestamp()}, {"sign", sign}},
        [&](const QByteArray &body, const HttpResponse &) {
            const QVariantMap reply = QJsonDocument::fromJson(body).toVariant().toMap();
            QCOMPARE(reply.value("error").toInt(), 0);
            Public::handingPersonalInformationSource(reply);
            loggedIn = true;
        },
        {}, false);
    QTRY_VERIFY(loggedIn);
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->user_id, QString::number(driverId_));

    // The app in front: window, intake subscribed, channel reporting on duty near the city centre.
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    UserModelInRun::SharedModel().setDriverState(1);
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().driver(driverId_)->online);
    const ReportRecord report = e2e_.op().reports().last();
    QVERIFY(report.knownDriver);
    QCOMPARE(report.duty, 1);
    QCOMPARE(report.city, 131);
    QCOMPARE(report.latitudeRaw, MessageDatagram::coordinateField(39.915119));

    // A new immediate order near the driver.
    QString error;
    OrderSpec spec;
    spec.type = OrderSpec::Immediate;
    spec.nearDriverId = driverId_;
    const qint64 orderId = e2e_.op().makeOrder(spec, &error);
    QVERIFY2(orderId > 0, qPrintable(error));

    // Acknowledged by datagram...
    QTRY_VERIFY(!e2e_.op().datagrams().isEmpty() && e2e_.op().datagrams().last().acknowledged);
    const DatagramRecord datagram = e2e_.op().datagrams().last();
    QCOMPARE(datagram.body.value("order_id").toInteger(), orderId);
    QCOMPARE(datagram.sends, 1);
    QCOMPARE(e2e_.op().acknowledgements().last().driverId, driverId_);
    QVERIFY(e2e_.op().acknowledgements().last().matched);

    // ...fetched with a valid signature...
    QTRY_COMPARE(e2e_.op().requests("Order/getOrderByIdAndState").size(), 1);
    const RequestRecord fetch = e2e_.op().requests("Order/getOrderByIdAndState").first();
    QCOMPARE(fetch.signature, SignatureCheck::Valid);
    QCOMPARE(fetch.field("order_id"), QString::number(orderId));
    QCOMPARE(fetch.field("tcer_id"), QString::number(driverId_));
    QCOMPARE(fetch.field("state"), QString("0"));
    QCOMPARE(fetch.field("assign"), QString("1"));

    // ...and shown.
    QTRY_VERIFY(shownReminder());
    QPointer<QZReminderController> reminder = shownReminder();
    const QJsonObject order = e2e_.op().order(orderId);
    QCOMPARE(reminder->orderDataSource().value("start_addr").toString(), order.value("start_addr").toString());
    QCOMPARE(reminder->orderDataSource().value("end_addr").toString(), order.value("end_addr").toString());
    QCOMPARE(reminder->assign(), QString("1"));
    QTRY_VERIFY(reminder->isAppeared());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "neworder-popup").isEmpty());

    // The same order comes again as a remote push while the app is in the background: dropped.
    QTRY_VERIFY(!pushes.isEmpty());
    const QVariantMap payload = pushes.last();
    QCOMPARE(payload.value("msg_type").toInt(), 1);
    QCOMPARE(payload.value("udp_msg_id").toString(), QString::number(datagram.messageId));
    app_->unifiedHandlingReceiveRemoteNotificationWithDataSource(payload);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(e2e_.op().requests("Order/getOrderByIdAndState").size(), 1);
    QCOMPARE(shownReminder(), reminder.data());
}

QTEST_MAIN(NewOrderEndToEnd)
#include "tst_neworder_e2e.moc"
