// The small platform kits: telephone, sharing, map and navigation start, idle-timer switch.
#include "IdleTimer.h"
#include "MapManager.h"
#include "NavigationServices.h"
#include "ShareService.h"
#include "Telephone.h"
#include "TestHome.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's screen saver, as seen on a private session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Tests the small platform services: dialing call addresses, share outcomes, the map kit's key
    // check, navigation start-up and the idle-timer switch. The idle-timer tests need
    // FakeScreenSaver, which initTestCase exports on a private D-Bus session bus that it starts
    // and points the process at. Without dbus-daemon those tests skip. The shared singletons keep
    // state between tests, so each test clears calls or shares, or registers again, before using
    // them. The tests check that answers from sharing, the map kit and navigation come later from
    // the event loop.
    QList<uint> held;
    QStringList applications;
    // Each Inhibit increments before returning, so the first cookie handed out is 42.
    uint next = 41;
public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason);
        applications << application;
        // held keeps the cookies not yet given back; UnInhibit removes one, so an empty list means
        // every inhibition was released.
        held << ++next;
        return next;
    }
    void UnInhibit(uint cookie) { held.removeAll(cookie); }
};

class ServicesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void callNumbers_data();
    void callNumbers();
    void callsAreRecordedAndNeverReachTheDesktop();

    void shareOutcomes_data();
    void shareOutcomes();
    void shareAnswersLaterAndNotToAGoneScreen();

    void mapKitStartsOnlyWithAWellFormedKey_data();
    void mapKitStartsOnlyWithAWellFormedKey();
    void navigationStartsAfterInit();

    void idleTimerHoldsTheScreenSaverWhileOff();
    void idleTimerSwitchedBackBeforeTheAnswer();

private:
    QTemporaryDir busDir_;
    QProcess bus_;
    FakeScreenSaver saver_;
    bool haveBus_ = false;
};

void ServicesTest::initTestCase()
{
    // A private session bus, so that the idle-timer switch talks to our screen saver and to no real one.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without the daemon haveBus_ stays false and the idle-timer tests skip.
    if (daemon.isEmpty())
        return;
    // Its socket goes in a folder of the test's own: the session bus's default place is the shared
    // temporary folder, where a killed daemon would leave it.
    QVERIFY(busDir_.isValid());
    // --nofork keeps the daemon as this child process so that cleanupTestCase can kill it;
    // --print-address=1 writes its address to standard output, read below as the first line.
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--address=unix:path=") + busDir_.filePath(QStringLiteral("bus")),
                        QStringLiteral("--print-address=1")});
    QVERIFY(bus_.waitForStarted());
    QTRY_VERIFY(bus_.canReadLine());
    const QByteArray address = bus_.readLine().trimmed();
    // Code in this process that opens the session bus through this variable now reaches the
    // private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A separately named connection plays the screen saver, so the calls reach it as from another
    // bus client.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("screensaver"));
    QVERIFY(service.isConnected());
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver_, QDBusConnection::ExportAllSlots));
    haveBus_ = true;
}

void ServicesTest::cleanupTestCase()
{
    if (bus_.state() != QProcess::NotRunning) {
        bus_.kill();
        bus_.waitForFinished();
    }
}

void ServicesTest::callNumbers_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("number"); // "-" for no call
    QTest::newRow("tel with slashes") << "tel://13800138000" << "13800138000";
    QTest::newRow("tel hotline") << "tel:400-123-4567" << "400-123-4567";
    QTest::newRow("short number with slashes") << "tel://10086" << "10086";
    QTest::newRow("telprompt") << "telprompt://10086" << "10086";
    // The address is percent-decoded, so %20 becomes a space.
    QTest::newRow("encoded plus and blank") << "tel:+86%20138%200013%208000" << "+86 138 0013 8000";
    QTest::newRow("no number") << "tel:" << "-";
    QTest::newRow("letters") << "tel://abc" << "-";
    // A ";" and letters after the number make the whole address refused.
    QTest::newRow("script in a number") << "tel:10086;javascript:alert(1)" << "-";
    QTest::newRow("no digit") << "tel:+-()" << "-";
    QTest::newRow("other scheme") << "sms:10086" << "-";
    // 41 digits exceed the accepted length.
    QTest::newRow("too long") << QStringLiteral("tel:") + QString(41, QLatin1Char('1')) << "-";
}

void ServicesTest::callNumbers()
{
    QFETCH(QString, url);
    QFETCH(QString, number);
    // A refused address gives a null string, not merely an empty one.
    const QString got = Telephone::numberFromAddress(url);
    if (number == QLatin1String("-"))
        QVERIFY2(got.isNull(), qPrintable(got));
    else
        QCOMPARE(got, number);
}

void ServicesTest::callsAreRecordedAndNeverReachTheDesktop()
{
    Telephone &phone = Telephone::shared();
    // Telephone is shared across tests, so its record is emptied first.
    phone.clearCalls();
    QSignalSpy asked(&phone, &Telephone::callRequested);
    QVERIFY(phone.openURL(QStringLiteral("tel://13800138000")));
    // A refused address returns false and is neither recorded nor signalled.
    QVERIFY(!phone.openURL(QStringLiteral("tel://abc")));
    // Whatever opens a call address through the desktop services reaches the stand-in instead.
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("tel:400-123-4567"))));
    QCOMPARE(phone.calls().size(), 2);
    QCOMPARE(phone.calls().at(0).number, QStringLiteral("13800138000"));
    QCOMPARE(phone.calls().at(1).number, QStringLiteral("400-123-4567"));
    // Each of the two accepted calls emits callRequested once, whichever way it came.
    QCOMPARE(asked.size(), 2);
}

void ServicesTest::shareOutcomes_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("error");
    const int ok = int(ShareService::State::Success), fail = int(ShareService::State::Fail);
    const QString page = QStringLiteral("http://example.com/page.html");
    QTest::newRow("wechat chat") << true << true << true << 22 << page << ok << "";
    QTest::newRow("wechat moments") << true << true << true << 23 << page << ok << "";
    QTest::newRow("qq friend") << true << true << true << 24 << page << ok << "";
    QTest::newRow("qq zone") << true << true << true << 6 << page << ok << "";
    QTest::newRow("wechat missing") << true << false << true << 22 << page << fail << "尚未安装微信客户端";
    QTest::newRow("qq missing") << true << true << false << 24 << page << fail << "尚未安装QQ客户端";
    QTest::newRow("not registered") << false << true << true << 22 << page << fail << "分享服务尚未注册";
    QTest::newRow("unknown target") << true << true << true << 1 << page << fail << "不支持的分享平台";
    QTest::newRow("page without address") << true << true << true << 22 << "" << fail << "分享链接无效";
    QTest::newRow("page with script address") << true << true << true << 22 << "javascript:alert(1)" << fail << "分享链接无效";
}

void ServicesTest::shareOutcomes()
{
    QFETCH(bool, registered);
    QFETCH(bool, wechat);
    QFETCH(bool, qq);
    QFETCH(int, platform);
    QFETCH(QString, url);
    QFETCH(int, state);
    QFETCH(QString, error);

    ShareService &service = ShareService::shared();
    if (registered) {
        // The callback fills the config for platforms 997 and 998. Among the share targets, 22
        // fails after setWeChatInstalled(false) and 24 fails after setQQInstalled(false).
        service.registerApp(QStringLiteral("ouxunShare001"), {997, 998}, [](int p, QVariantMap &config) {
            if (p == 997)
                config = {{"app_id", "wx0123456789abcdef"}, {"app_secret", "0123456789abcdef0123456789abcdef"}};
            if (p == 998)
                config = {{"app_id", "1100000000"}, {"app_key", "OuxunQQKey000000"}, {"auth_type", "both"}};
        });
    } else {
        // An empty key with no platforms leaves the service unregistered, so any share fails.
        service.registerApp(QString(), {}, {});
    }
    service.setWeChatInstalled(wechat);
    service.setQQInstalled(qq);
    // The singleton records shares across tests, so the record is cleared first.
    service.clearShares();

    ShareService::Content content;
    content.title = QStringLiteral("鸥迅打车");
    content.text = QStringLiteral("一起来");
    content.url = QUrl(url);
    content.type = ShareService::ContentType::WebPage;
    QList<QPair<int, QString>> answers;
    QObject screen;
    // screen is the context object; answers are delivered only while it lives.
    service.share(platform, content, &screen, [&](ShareService::State s, const QString &e) { answers.append({int(s), e}); });
    // Every share answers twice, Begin then the outcome, and records one entry with its final
    // state.
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).first, int(ShareService::State::Begin));
    QCOMPARE(answers.at(1), qMakePair(state, error));
    QCOMPARE(service.shares().size(), 1);
    QCOMPARE(service.shares().at(0).platform, platform);
    QCOMPARE(int(service.shares().at(0).state), state);
}

void ServicesTest::shareAnswersLaterAndNotToAGoneScreen()
{
    ShareService &service = ShareService::shared();
    service.registerApp(QStringLiteral("ouxunShare001"), {997}, [](int, QVariantMap &config) { config = {{"app_id", "wx0123456789abcdef"}}; });
    service.setWeChatInstalled(true);
    service.clearShares();

    // An empty set goes to the service as it is and comes back as a failure.
    int calls = 0;
    QString failure;
    QObject kept;
    service.share(22, {}, &kept, [&](ShareService::State s, const QString &e) {
        ++calls;
        if (s == ShareService::State::Fail)
            failure = e;
    });
    QCOMPARE(calls, 0); // never inside the call
    auto *gone = new QObject;
    bool heard = false;
    service.share(22, {}, gone, [&](ShareService::State, const QString &) { heard = true; });
    // Deleting the context before the event loop runs drops this share's answers.
    delete gone;
    QTRY_COMPARE(calls, 2);
    QCOMPARE(failure, QStringLiteral("分享内容为空"));
    QVERIFY(!heard);
    QCOMPARE(service.shares().size(), 2); // both asked for, both recorded
}

void ServicesTest::mapKitStartsOnlyWithAWellFormedKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("starts");
    // Exactly 32 ASCII letters and digits start the kit; one fewer or more, a "-", a non-ASCII
    // character or an empty key does not.
    QTest::newRow("32 letters and digits") << "OuxunMapKey0123456789abcdefABCDE" << true;
    QTest::newRow("31") << "OuxunMapKey0123456789abcdefABCD" << false;
    QTest::newRow("33") << "OuxunMapKey0123456789abcdefABCDEF" << false;
    QTest::newRow("punctuation") << "OuxunMapKey0123456789abcdef-BCDE" << false;
    QTest::newRow("wide letters") << QStringLiteral("OuxunMapKey0123456789abcdefABCD地") << false;
    QTest::newRow("empty") << "" << false;
}

void ServicesTest::mapKitStartsOnlyWithAWellFormedKey()
{
    QFETCH(QString, key);
    QFETCH(bool, starts);
    MapManager manager;
    QSignalSpy network(&manager, &MapManager::onGetNetworkState);
    QSignalSpy permission(&manager, &MapManager::onGetPermissionState);
    QCOMPARE(manager.start(key), starts);
    QCOMPARE(network.size(), 0); // reported on the event loop
    if (starts) {
        QTRY_COMPARE(permission.size(), 1);
        QCOMPARE(network.size(), 1);
        // Both states are reported as 0 after a successful start.
        QCOMPARE(network.at(0).at(0).toInt(), 0);
        QCOMPARE(permission.at(0).at(0).toInt(), 0);
        QCOMPARE(MapManager::startedAccessKey(), key);
    } else {
        // After one pass of the event loop, a refused key has still reported nothing.
        QCoreApplication::processEvents();
        QCOMPARE(network.size() + permission.size(), 0);
    }
}

void ServicesTest::navigationStartsAfterInit()
{
    NavigationServices &nav = NavigationServices::shared();
    int succeeded = 0, failed = 0;
    // A key that is too short is refused, and a later start then calls the failure handler from
    // the event loop.
    QVERIFY(!nav.initServices(QStringLiteral("short")));
    nav.startServicesAsync([&] { ++succeeded; }, [&] { ++failed; });
    QTRY_COMPARE(failed, 1);
    QVERIFY(!nav.isStarted());

    QVERIFY(nav.initServices(QStringLiteral("OuxunMapKey0123456789abcdefABCDE")));
    // Null handlers are accepted; nothing is called for them.
    nav.startServicesAsync(nullptr, nullptr); // the app passes neither handler
    nav.startServicesAsync([&] { ++succeeded; }, [&] { ++failed; });
    // Success comes later and only once, and the earlier failure count stays.
    QCOMPARE(succeeded, 0);
    QTRY_COMPARE(succeeded, 1);
    QCOMPARE(failed, 1);
    QVERIFY(nav.isStarted());
}

void ServicesTest::idleTimerHoldsTheScreenSaverWhileOff()
{
    if (!haveBus_)
        QSKIP("dbus-daemon is not installed");
    IdleTimer &timer = IdleTimer::shared();
    QSignalSpy changed(&timer, &IdleTimer::inhibitingChanged);
    // Two switch-offs make one Inhibit call, so held ends with a single cookie.
    timer.setIdleTimerDisabled(true);
    timer.setIdleTimerDisabled(true); // a second switch-off holds nothing more
    // isInhibiting turns true only after the screen saver's reply arrives.
    QTRY_VERIFY(timer.isInhibiting());
    QCOMPARE(saver_.held.size(), 1);
    QVERIFY(!saver_.applications.constLast().isEmpty());

    timer.setIdleTimerDisabled(false);
    // Switching back clears isInhibiting at once; the UnInhibit reaches the screen saver later.
    QVERIFY(!timer.isInhibiting());
    QTRY_VERIFY(saver_.held.isEmpty());
    // Exactly two changes, one on and one off, none for the repeated switch-off.
    QCOMPARE(changed.size(), 2);
}

void ServicesTest::idleTimerSwitchedBackBeforeTheAnswer()
{
    if (!haveBus_)
        QSKIP("dbus-daemon is not installed");
    IdleTimer &timer = IdleTimer::shared();
    // The Inhibit calls received so far, including those from the earlier test.
    const int asked = saver_.applications.size();
    timer.setIdleTimerDisabled(true);
    timer.setIdleTimerDisabled(false); // before the screen saver has answered
    // The request already sent still reaches the screen saver.
    QTRY_COMPARE(saver_.applications.size(), asked + 1);
    QTRY_VERIFY(saver_.held.isEmpty()); // the late inhibition is given back
    // The timer stays off, and the cookie that came back late is released.
    QVERIFY(!timer.isInhibiting());
    QVERIFY(!timer.isIdleTimerDisabled());
}

QTEST_MAIN(ServicesTest)
#include "tst_services.moc"
