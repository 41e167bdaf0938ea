/*
 * Tests ServerMessageDispatch, which turns a server message arriving on either of two channels
 * into notifications, sound cues, spoken sentences and callbacks. The real-time channel takes a
 * body, a message id string and a KJAudioHelper; the push channel takes a body, the helper and a
 * pair of callbacks, one for new orders and one for a forced re-login. init() installs a recording
 * audio player and speech engine and stores a signed-in driver "57", so that each effect can be
 * read back. It also registers an observer under an empty name that collects every posted
 * notification. Each test then compares what was posted, played and queued against its row or
 * steps.
 */
#include "Clock.h"
#include "KJAudioHelper.h"
#include "KJIFlySpeekerHelper.h"
#include "NotificationCenter.h"
#include "QZMessageManageTool.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "ServerMessageDispatch.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UserModelInRun.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Text that is not valid JSON, or is not an object, yields an empty map.
QVariantMap json(const char *text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

// Every field gets a value first; the user id is then set apart, because the dispatch code and the
// message table key on it.
void storeSignedInDriver(const QString &userId)
{
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = userId;
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}
} // namespace

// Each message type on each channel against what it posts, plays and says.
class DispatchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dispatch_data();
    void dispatch();
    void newOrderCarriesTheMessageId();
    void appointmentHallNoticesCarryTheOrderId();
    void systemMessageIsStoredForTheDriver();
    void soundSwitchOffSilencesCuesAndSentences();
    void loggedInElsewhereShowsTheNotice();

private:
    QStringList postedNames() const;

    // Both the home and the manual clock live for one test, as built in init() and dropped in
    // cleanup().
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<KJAudioHelper> cues_;
    // Owner of the catch-all subscription, so the whole subscription can be removed at once in
    // cleanup().
    QObject observer_;
    // Every notification posted on the default centre during the test, in posting order.
    QList<Notification> posted_;
    // Notifications handed to the push channel's new-order callback; these never reach the
    // notification centre.
    QList<Notification> newOrders_;
    // How many times the push channel's re-login callback ran.
    int relogins_ = 0;
};

void DispatchTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    // The recording player and speech engine are installed before the speaker helper is reset, so
    // the new shared instance uses them.
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    storeSignedInDriver("57");
    KJIFlySpeekerHelper::resetSharedInstance();
    RecordingAudioPlayer::setAutoFinish(false); // sentences stay queued where the test can see them
    // reopen() and reset() clear what the previous test left in the message table and in the
    // running driver model, such as the driver state.
    QZMessageManageTool::instance().reopen();
    UserModelInRun::SharedModel().reset();
    cues_ = std::make_unique<KJAudioHelper>();
    posted_.clear();
    newOrders_.clear();
    relogins_ = 0;
    // An empty name and a null object subscribe to every notification from every sender.
    NotificationCenter::defaultCenter().addObserver(&observer_, QString(), nullptr,
                                                    [this](const Notification &n) { posted_ << n; });
}

void DispatchTest::cleanup()
{
    // The observer goes first, so that notifications posted while the tools are torn down are not
    // counted.
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    cues_.reset();
    KJIFlySpeekerHelper::resetSharedInstance();
    // Removes driver 57, which init() stores again before the next test.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    StatusOverlay::shared().dismiss();
    clock_.reset();
    home_.reset();
}

QStringList DispatchTest::postedNames() const
{
    QStringList names;
    for (const Notification &n : posted_)
        names << n.name;
    return names;
}

// Each row gives the channel, the driver state set before dispatch, the raw message, and what must
// follow: notification names in order, cues played, sentences queued, and the counts of new-order
// and re-login callbacks.
void DispatchTest::dispatch_data()
{
    QTest::addColumn<bool>("push");
    QTest::addColumn<int>("driverState");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("notifications");
    QTest::addColumn<QStringList>("cues");
    QTest::addColumn<QStringList>("sentences");
    QTest::addColumn<int>("newOrders");
    QTest::addColumn<int>("relogins");

    const QString changed = "theOrderStateHasBeenChanged";
    const QString refresh = "ShouldRefreshCurrentOrder";
    const QString newOrder = "NewOrderNotification";
    // The duty gate of the real-time channel.
    QTest::newRow("udp 1 immediate, on duty and empty") << false << 1 << QByteArray(R"({"msg_type":1,"order_id":5,"order_type":1,"assign":0})")
        << QStringList{newOrder} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 1 immediate, occupied") << false << 2 << QByteArray(R"({"msg_type":1,"order_id":5,"order_type":1})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 1 immediate, off duty") << false << 3 << QByteArray(R"({"msg_type":1,"order_id":5,"order_type":1})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 1 immediate, state never set") << false << 0 << QByteArray(R"({"msg_type":1,"order_id":5,"order_type":1})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    // An appointment order (order_type 2) passes even when off duty, so the gate applies to
    // immediate orders only.
    QTest::newRow("udp 1 appointment, off duty") << false << 3 << QByteArray(R"({"msg_type":1,"order_id":5,"order_type":2})")
        << QStringList{newOrder} << QStringList{} << QStringList{} << 0 << 0;
    // A push is not gated: even off duty, the order goes to the new-order callback and is not
    // posted.
    QTest::newRow("push 1, off duty: no gate") << true << 3 << QByteArray(R"({"msg_type":1,"order_id":5,"udp_msg_id":9,"aps":{}})")
        << QStringList{} << QStringList{} << QStringList{} << 1 << 0;
    // Order states.
    QTest::newRow("udp 2 state 1") << false << 1 << QByteArray(R"({"msg_type":2,"state":1})")
        << QStringList{changed} << QStringList{"take_suc"} << QStringList{} << 0 << 0;
    QTest::newRow("push 2 state 1") << true << 1 << QByteArray(R"({"msg_type":2,"state":1})")
        << QStringList{changed} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 2 state 3") << false << 1 << QByteArray(R"({"msg_type":2,"state":3})")
        << QStringList{changed} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("push 2 state 3") << true << 1 << QByteArray(R"({"msg_type":2,"state":3})")
        << QStringList{changed} << QStringList{"take_suc"} << QStringList{} << 0 << 0;
    // On the real-time channel, state 100 posts three notifications in this order, while a push
    // posts only the state change; both play order_complete.
    QTest::newRow("udp 2 state 100") << false << 1 << QByteArray(R"({"msg_type":2,"state":100})")
        << QStringList{refresh, "TripEndingShouldRefresh", changed} << QStringList{"order_complete"} << QStringList{} << 0 << 0;
    QTest::newRow("push 2 state 100") << true << 1 << QByteArray(R"({"msg_type":2,"state":100})")
        << QStringList{changed} << QStringList{"order_complete"} << QStringList{} << 0 << 0;
    QTest::newRow("udp 2 state 101") << false << 1 << QByteArray(R"({"msg_type":2,"state":101})")
        << QStringList{changed} << QStringList{} << QStringList{"乘客已评价"} << 0 << 0;
    QTest::newRow("push 2 state 101") << true << 1 << QByteArray(R"({"msg_type":2,"state":101})")
        << QStringList{changed} << QStringList{} << QStringList{"乘客已评价"} << 0 << 0;
    // Cancellation is spoken rather than cued on both channels; only the real-time one also asks
    // for the current order to be refreshed.
    QTest::newRow("udp 2 state 99") << false << 1 << QByteArray(R"({"msg_type":2,"state":99})")
        << QStringList{refresh, changed} << QStringList{} << QStringList{"乘客已取消订单"} << 0 << 0;
    QTest::newRow("push 2 state 99") << true << 1 << QByteArray(R"({"msg_type":2,"state":99})")
        << QStringList{changed} << QStringList{} << QStringList{"乘客已取消订单"} << 0 << 0;
    // A type and state sent as strings are handled like the numbers, with the same output as the
    // numeric state 100 row.
    QTest::newRow("udp 2 state as text") << false << 1 << QByteArray(R"({"msg_type":"2","state":"100"})")
        << QStringList{refresh, "TripEndingShouldRefresh", changed} << QStringList{"order_complete"} << QStringList{} << 0 << 0;
    // System messages.
    QTest::newRow("udp 3") << false << 1 << QByteArray(R"({"msg_type":3,"content":"系统通知"})")
        << QStringList{"ReceiveNewMessage"} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("push 3") << true << 1 << QByteArray(R"({"msg_type":3,"content":"系统通知"})")
        << QStringList{"ReceiveNewMessage"} << QStringList{} << QStringList{} << 0 << 0;
    // A system message with empty or null content has no effect at all.
    QTest::newRow("udp 3 empty content") << false << 1 << QByteArray(R"({"msg_type":3,"content":""})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("push 3 null content") << true << 1 << QByteArray(R"({"msg_type":3,"content":null})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    // Nothing, hall notices, and logged in elsewhere.
    QTest::newRow("udp 4") << false << 1 << QByteArray(R"({"msg_type":4})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    // Hall notices act only on the real-time channel: state 98 asks for a removal, state 3 reports
    // the order as taken, state 1 posts nothing, and the same message as a push is ignored.
    QTest::newRow("udp 5 state 98") << false << 1 << QByteArray(R"({"msg_type":5,"state":98,"order_id":812})")
        << QStringList{"shuoldDeleteObjInAppointMent"} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 5 state 3") << false << 1 << QByteArray(R"({"msg_type":5,"state":3,"order_id":812})")
        << QStringList{"theOrderHasBeenSeized"} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("udp 5 state 1") << false << 1 << QByteArray(R"({"msg_type":5,"state":1,"order_id":812})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("push 5") << true << 1 << QByteArray(R"({"msg_type":5,"state":98,"order_id":812})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    // On the real-time channel, message 6 is posted under this English sentence as its name; as a
    // push, it calls the re-login callback instead.
    QTest::newRow("udp 6") << false << 1 << QByteArray(R"({"msg_type":6})")
        << QStringList{"Your account has been in the other equipment login, please login again"} << QStringList{}
        << QStringList{} << 0 << 0;
    QTest::newRow("push 6") << true << 1 << QByteArray(R"({"msg_type":6,"aps":{"alert":"x"}})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 1;
    QTest::newRow("udp unknown type") << false << 1 << QByteArray(R"({"msg_type":7})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    // An array body, an unknown type and a push without any type all have no effect.
    QTest::newRow("udp array body") << false << 1 << QByteArray(R"([1,2])")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("push without type") << true << 1 << QByteArray(R"({"aps":{}})")
        << QStringList{} << QStringList{} << QStringList{} << 0 << 0;
}

void DispatchTest::dispatch()
{
    QFETCH(bool, push);
    QFETCH(int, driverState);
    QFETCH(QByteArray, message);
    QFETCH(QStringList, notifications);
    QFETCH(QStringList, cues);
    QFETCH(QStringList, sentences);
    QFETCH(int, newOrders);
    QFETCH(int, relogins);

    // The state is set before dispatch, because the new-order gate reads it from the shared
    // running model.
    UserModelInRun::SharedModel().setDriverState(qint16(driverState));
    // The raw variant is passed unconverted, so an array body reaches the dispatcher as it is.
    const QVariant body = QJsonDocument::fromJson(message).toVariant();
    if (push) {
        ServerMessageDispatch::dispatchRemotePush(body, cues_.get(),
                                                  {[this](const Notification &n) { newOrders_ << n; },
                                                   [this] { ++relogins_; }});
    } else {
        ServerMessageDispatch::dispatchRealTimeMessage(body, "1001", cues_.get());
    }
    // Every effect is checked on every row, so a row also proves the effects it does not expect
    // were absent.
    QCOMPARE(postedNames(), notifications);
    QCOMPARE(RecordingAudioPlayer::playedCues(), cues);
    QCOMPARE(KJIFlySpeekerHelper::sharedInstance().waitingPlayArray(), sentences);
    QCOMPARE(newOrders_.size(), newOrders);
    QCOMPARE(relogins_, relogins);
}

// On the real-time channel, the channel's id string is added to the order as udp_msg_id and the
// rest of the body is kept unchanged; a push is not altered.
void DispatchTest::newOrderCarriesTheMessageId()
{
    UserModelInRun::SharedModel().setDriverState(1);
    const QVariantMap body = json(R"({"msg_type":1,"order_id":5,"order_type":1,"assign":1})");
    // The id is passed as text, and even "-42" is copied through as given.
    ServerMessageDispatch::dispatchRealTimeMessage(body, "-42", cues_.get());
    QCOMPARE(posted_.size(), 1);
    QVariantMap expected = body;
    expected["udp_msg_id"] = "-42";
    QCOMPARE(posted_.first().userInfo, expected);

    // A push hands the payload on as it came, under the same name.
    const QVariantMap payload = json(R"({"msg_type":1,"order_id":5,"assign":0,"udp_msg_id":"77","aps":{}})");
    // The re-login callback is left empty, because only the new-order one runs here.
    ServerMessageDispatch::dispatchRemotePush(payload, cues_.get(), {[this](const Notification &n) { newOrders_ << n; }, {}});
    QCOMPARE(newOrders_.size(), 1);
    QCOMPARE(newOrders_.first().name, QString("NewOrderNotification"));
    QCOMPARE(newOrders_.first().userInfo, payload);
}

// The hall notice has no sender object, and the order id is read back from userInfo as the number
// 812.
void DispatchTest::appointmentHallNoticesCarryTheOrderId()
{
    ServerMessageDispatch::dispatchRealTimeMessage(json(R"({"msg_type":5,"state":98,"order_id":812})"), "1", cues_.get());
    QCOMPARE(posted_.size(), 1);
    QCOMPARE(posted_.first().object, nullptr);
    QCOMPARE(posted_.first().userInfo.value("order_id").toInt(), 812);
}

// Rows come back newest first; the first two of the same second are both kept, while the same
// content arriving on both channels in one second is stored once.
void DispatchTest::systemMessageIsStoredForTheDriver()
{
    const QVariantMap body = json(R"({"msg_type":3,"content":"今日限行"})");
    ServerMessageDispatch::dispatchRealTimeMessage(body, "1", cues_.get());
    (*clock_)->advance(1);
    // Two more within one second, one on each channel: both kept, in the order they came.
    ServerMessageDispatch::dispatchRemotePush(json(R"({"msg_type":3,"content":"账户已审核"})"), cues_.get(), {});
    ServerMessageDispatch::dispatchRealTimeMessage(json(R"({"msg_type":3,"content":"同一秒"})"), "2", cues_.get());
    // One message that reaches the app on both channels in that second is one message.
    ServerMessageDispatch::dispatchRealTimeMessage(json(R"({"msg_type":3,"content":"两路同到"})"), "3", cues_.get());
    ServerMessageDispatch::dispatchRemotePush(json(R"({"msg_type":3,"content":"两路同到"})"), cues_.get(), {});
    const QList<QVariantMap> rows = QZMessageManageTool::instance().queryMessageToMessageListTable();
    QStringList contents;
    for (const QVariantMap &r : rows)
        contents << r.value("content").toString();
    QCOMPARE(contents, (QStringList{"两路同到", "同一秒", "账户已审核", "今日限行"}));
    // The third row from the top is the push message; it is stored with readFlag "1", type "3" and
    // the signed-in driver's id, the same as a real-time one.
    QCOMPARE(rows[2].value("readFlag").toString(), QString("1"));
    QCOMPARE(rows[2].value("message_type").toString(), QString("3"));
    QCOMPARE(rows[2].value("user_id").toString(), QString("57"));
    // The oldest row was stored before any advance, so its time is the manual clock's starting
    // second, formatted as the table stores it.
    QCOMPARE(rows[3].value("create_time").toString(), QDateTime::fromSecsSinceEpoch(1480000000).toString("yyyy-MM-dd HH:mm:ss"));
    // Five dispatches give five posts: the duplicate is left out of the table but not out of the
    // notifications.
    QCOMPARE(posted_.size(), 5); // the repeat is announced too
    QCOMPARE(posted_.first().userInfo, body);

    // With no driver stored nobody could read the row: it is not stored, and still announced.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    (*clock_)->advance(1);
    ServerMessageDispatch::dispatchRealTimeMessage(json(R"({"msg_type":3,"content":"无主"})"), "4", cues_.get());
    QCOMPARE(posted_.size(), 6);
    // The driver is stored again before counting, and the table still holds only the 4 earlier
    // rows.
    storeSignedInDriver("57");
    QCOMPARE(QZMessageManageTool::instance().queryMessageToMessageListTable().size(), 4);
}

// With sound switched off for driver 57, the four states that otherwise cue or speak (1, 99, 100
// and 101) make no sound, but each still posts its state change.
void DispatchTest::soundSwitchOffSilencesCuesAndSentences()
{
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource({{"soundState", "0"}}, "57");
    // Recreated after the setting is written, so the shared speaker instance starts with the
    // switch already off.
    KJIFlySpeekerHelper::resetSharedInstance();
    for (int state : {1, 99, 100, 101})
        ServerMessageDispatch::dispatchRealTimeMessage(QVariantMap{{"msg_type", 2}, {"state", state}}, "1", cues_.get());
    QVERIFY(RecordingAudioPlayer::playedCues().isEmpty());
    QVERIFY(KJIFlySpeekerHelper::sharedInstance().waitingPlayArray().isEmpty());
    QCOMPARE(postedNames().count("theOrderStateHasBeenChanged"), 4);
}

// The notice shows after half a second on the manual clock, as an error overlay with this fixed
// Chinese text.
void DispatchTest::loggedInElsewhereShowsTheNotice()
{
    ServerMessageDispatch::dispatchRealTimeMessage(json(R"({"msg_type":6})"), "1", cues_.get());
    (*clock_)->advance(0.5);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    QCOMPARE(StatusOverlay::shared().text(), QString("您的账号已在其他设备登录，请重新登录"));
}

QTEST_MAIN(DispatchTest)
#include "tst_dispatch.moc"
