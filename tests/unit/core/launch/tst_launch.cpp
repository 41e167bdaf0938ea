// The launch page's decision, the launch images, the advertisement store and the rule by which a
// reply of "Ad/getAdForCity" replaces the stored advertisement.
#include "AdAccountTool.h"
#include "AppDelegate.h"
#include "Clock.h"
#include "Images.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZAdvertisementController.h"
#include "QZConfigController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "ServerMessageDispatch.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QtTest>
#include <memory>

namespace {
// 2016-12-01 10:00:00 in Shanghai.
double shanghai(int year, int month, int day, int hour = 10)
{
    // The hour defaults to 10 and minutes and seconds are zero. The result is a double so it can
    // go straight to the manual clock and be compared with its now(). For example, shanghai(2016,
    // 12, 2, 9) is 23 hours after the instant that init starts each test at.
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Asia/Shanghai")).toSecsSinceEpoch();
}

QString timeText(double seconds)
{
    // Formats in the process's local zone and drops any fraction of a second. The "due", "ended"
    // and "not started" rows rely on the page reading these texts back so that now plus an offset
    // lands on the same instant.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Saves a logged-in account through the shared tool. Without this, the page is expected to post
// the relogin notification instead of leaving the launch page.
void storeDriver()
{
    QZUserInformationModel driver;
    driver.user_id = QStringLiteral("7");
    driver.mobile = QStringLiteral("13800000000");
    driver.city_id = QStringLiteral("131");
    driver.login_token = QStringLiteral("tok");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

// Only the version, the two time texts and the url vary between callers. The id is always "1" and
// the duration is always "5", so equality and the record key depend only on the varied fields.
AdAccount advertisement(const QString &version, const QString &start, const QString &end, const QString &url)
{
    AdAccount ad;
    ad.adId = QStringLiteral("1");
    ad.version = version;
    ad.start_time = start;
    ad.end_time = end;
    ad.url = url;
    ad.duration = QStringLiteral("5");
    ad.name = QStringLiteral("鸥迅司机招募");
    return ad;
}
} // namespace

// Checks the launch page's image, its one-time decision one second after showing, the daily
// advertisement record, the advertisement file store and how a city reply is taken into it.
class LaunchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void launchImageByScreenMode_data();
    void launchImageByScreenMode();
    void decidesOnceAfterOneSecond_data();
    void decidesOnceAfterOneSecond();
    void advertisementAtMostOncePerDayAndVersion();

    void storeKeepsTheRecordAcrossLaunches();
    void unreadableOrForeignFileIsNoAdvertisement();
    void removeWithoutFileChangesNothing();
    void replyReplacesOnlyANewVersion_data();
    void replyReplacesOnlyANewVersion();
    void replyFieldsAsTheyAreWritten();

private:
    // Launches the page in a window and lets its second pass; returns the window's root.
    ViewController *launch();

    // Each test gets a fresh one from init, so saved accounts, advertisements and defaults from
    // one test do not reach the next.
    std::unique_ptr<TestHome> home_;
    // Time moves only when a test advances or sets this clock, which is what lets launch() check
    // the decision just before and just after one second.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // A QPointer, so it reads as null once the page is deleted rather than dangling.
    QPointer<QZConfigController> page_;
    // Counts relogin notifications seen since init; the login outcome expects exactly one.
    int relogins_ = 0;
    // Registration key for the notification handler, so cleanup can remove exactly that handler
    // before this object's state goes away.
    QObject observer_;
};

// The shared tools are reloaded only after the new home and clock exist, so they drop whatever the
// previous test left in memory.
void LaunchTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>(shanghai(2016, 12, 1));
    qputenv("OUXUN_API_HOST", "127.0.0.1:1"); // the advertisement's image is not fetched here
    QZUserInformationTool::shareQZUserInformationTool().reload();
    AdAccountTool::shareAdAccountTool().reload();
    relogins_ = 0;
    // The handler captures this, which is why cleanup removes it first.
    NotificationCenter::defaultCenter().addObserver(&observer_, QLatin1String(ServerMessageDispatch::kReloginNotification),
                                                    nullptr, [this](const Notification &) { ++relogins_; });
}

// Tears down roughly in reverse of init. The window and its deferred deletions go before the clock
// and home, then the tools are reloaded so no advertisement or account stays in memory.
void LaunchTest::cleanup()
{
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
    QZUserInformationTool::shareQZUserInformationTool().reload();
    AdAccountTool::shareAdAccountTool().reload();
}

ViewController *LaunchTest::launch()
{
    window_.reset(AppDelegate::instantiateMainWindow());
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController());
    // A null page here makes launch() return null, which every caller's check turns into a
    // failure.
    page_ = stack ? qobject_cast<QZConfigController *>(stack->topViewController()) : nullptr;
    if (!page_ || !UiTest::showWindow(window_.get()))
        return nullptr;
    (*clock_)->advance(0.99);
    if (window_->rootViewController() != stack)
        return nullptr; // decided too early
    (*clock_)->advance(0.02);
    return window_->rootViewController();
}

void LaunchTest::launchImageByScreenMode_data()
{
    // Points times scale gives the pixel size in each row's name, for example 375 x 667 at 2.0 is
    // 750 x 1334.
    QTest::addColumn<QSize>("points");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("image");
    QTest::newRow("640 x 960") << QSize(320, 480) << 2.0 << "iPhone4s_new";
    QTest::newRow("640 x 1136") << QSize(320, 568) << 2.0 << "iPhone5s_new";
    QTest::newRow("750 x 1334") << QSize(375, 667) << 2.0 << "iPhone6_new";
    QTest::newRow("1242 x 2208") << QSize(414, 736) << 3.0 << "iPhone6plus_new";
    // Screens with no matching class, this one and the 768 x 1024 one below, fall back to the
    // iPhone5s_new image.
    QTest::newRow("1125 x 2436, no class") << QSize(375, 812) << 3.0 << "iPhone5s_new";
    QTest::newRow("1536 x 2048, no class") << QSize(768, 1024) << 2.0 << "iPhone5s_new";
}

void LaunchTest::launchImageByScreenMode()
{
    QFETCH(QSize, points);
    QFETCH(double, scale);
    QFETCH(QString, image);
    const PhoneScreen screen(points, scale);
    QCOMPARE(QZConfigController::launchImageNameForScreen(screen), image);
    // The image is ours and fills the screen it is drawn for.
    QVERIFY(!imageNamed(image).isNull());

    // The page shows it over its whole view, with no bar and no status bar.
    const PhoneScreen previous = PhoneScreen::main();
    // The main screen is global, so the previous one is restored at the end of the row.
    PhoneScreen::setMain(screen);
    window_.reset(AppDelegate::instantiateMainWindow());
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController());
    auto *page = qobject_cast<QZConfigController *>(stack->topViewController());
    QVERIFY(page->isAppeared());
    QVERIFY(stack->isNavigationBarHidden());
    QVERIFY(window_->isStatusBarHidden());
    QCOMPARE(page->title(), QStringLiteral("配置页面"));
    // The background view is sized in points, not pixels, and starts at the origin.
    QCOMPARE(page->theBackgroundImageView()->geometry(), QRect(QPoint(0, 0), points));
    QVERIFY(!imageWithContentsOfName(image).isNull());
    QCOMPARE(page->theBackgroundImageView()->pixmap().toImage(), imageWithContentsOfName(image).toImage());
    // Only one row saves a screenshot, so a single launch-page image results.
    if (QTest::currentDataTag() == QByteArray("750 x 1334"))
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("launch-page")).isEmpty());
    window_.reset();
    PhoneScreen::setMain(previous);
}

void LaunchTest::decidesOnceAfterOneSecond_data()
{
    QTest::addColumn<bool>("driver");
    // Offsets are seconds from the clock's now; the end offset is read only when an advertisement
    // is stored.
    QTest::addColumn<int>("startOffset"); // seconds from now; 0: no advertisement stored
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("outcome");
    const QString page = QStringLiteral("http://127.0.0.1:8080/taxi/ad/1.html");
    QTest::newRow("no driver") << false << -60 << 86400 << page << "login";
    QTest::newRow("driver, no advertisement") << true << 0 << 0 << page << "root";
    QTest::newRow("due") << true << -60 << 86400 << page << "advertisement";
    QTest::newRow("ended") << true << -86400 << -60 << page << "root";
    QTest::newRow("not started") << true << 60 << 86400 << page << "root";
    // A url of 7 characters is not enough for the advertisement while one of 8 is, which pins the
    // length threshold between them.
    QTest::newRow("url of 7 characters") << true << -60 << 86400 << "http://" << "root";
    QTest::newRow("url of 8 characters") << true << -60 << 86400 << "http://a" << "advertisement";
    // This row's offsets only need to be non-zero; the branch below saves start and end texts in
    // formats the page does not accept.
    QTest::newRow("times that do not parse") << true << 1 << 1 << page << "root";
}

void LaunchTest::decidesOnceAfterOneSecond()
{
    QFETCH(bool, driver);
    QFETCH(int, startOffset);
    QFETCH(int, endOffset);
    QFETCH(QString, url);
    QFETCH(QString, outcome);
    if (driver)
        storeDriver();
    const double now = (*clock_)->now();
    if (QTest::currentDataTag() == QByteArray("times that do not parse"))
        AdAccountTool::shareAdAccountTool().saveAdInfo(advertisement("7", "yesterday", "2016/12/02 10:00", url));
    else if (startOffset != 0)
        AdAccountTool::shareAdAccountTool().saveAdInfo(
            advertisement("7", timeText(now + startOffset), timeText(now + endOffset), url));

    ViewController *root = launch();
    QVERIFY(root);
    // The record key is the Shanghai date and the version joined by dashes, for example
    // "2016-12-01-7". It stays null unless the advertisement was shown.
    const QString key = UserDefaults::standard().string(QLatin1String(QZConfigController::kRecordAdvertisementInformationKey));
    if (outcome == QLatin1String("login")) {
        QCOMPARE(relogins_, 1);
        QVERIFY(qobject_cast<NavigationController *>(root)); // the page stays, under the login screen
        QVERIFY(key.isNull());
    } else if (outcome == QLatin1String("root")) {
        QCOMPARE(relogins_, 0);
        QVERIFY(qobject_cast<QZRootController *>(root));
        QVERIFY(key.isNull());
    } else {
        QCOMPARE(relogins_, 0);
        QVERIFY(qobject_cast<QZAdvertisementController *>(root));
        QCOMPARE(key, QStringLiteral("2016-12-01-7"));
    }
    // It decides once.
    (*clock_)->advance(5);
    QCOMPARE(relogins_, outcome == QLatin1String("login") ? 1 : 0);
}

// Shows that the date-and-version record holds back a repeat on the same day, and that a new
// version or a new day lets the advertisement through again.
void LaunchTest::advertisementAtMostOncePerDayAndVersion()
{
    storeDriver();
    const double now = (*clock_)->now();
    AdAccountTool::shareAdAccountTool().saveAdInfo(
        advertisement("7", timeText(now - 60), timeText(now + 10 * 86400), QStringLiteral("http://127.0.0.1/ad.html")));
    QVERIFY(qobject_cast<QZAdvertisementController *>(launch()));

    // Again the same day: straight to the root.
    (*clock_)->advance(3600);
    QVERIFY(qobject_cast<QZRootController *>(launch()));

    // A new version the same day is shown.
    AdAccount newer = *AdAccountTool::shareAdAccountTool().currentAdInfo();
    // Only the version changes, and "2016-12-01-8" no longer matches the record.
    newer.version = QStringLiteral("8");
    AdAccountTool::shareAdAccountTool().saveAdInfo(newer);
    QVERIFY(qobject_cast<QZAdvertisementController *>(launch()));
    QCOMPARE(UserDefaults::standard().string(QLatin1String(QZConfigController::kRecordAdvertisementInformationKey)),
             QStringLiteral("2016-12-01-8"));

    // The next day it shows again.
    (*clock_)->setNow(shanghai(2016, 12, 2, 9));
    QVERIFY(qobject_cast<QZAdvertisementController *>(launch()));
    QCOMPARE(UserDefaults::standard().string(QLatin1String(QZConfigController::kRecordAdvertisementInformationKey)),
             QStringLiteral("2016-12-02-8"));
}

void LaunchTest::storeKeepsTheRecordAcrossLaunches()
{
    AdAccount ad = advertisement("3", "2016-11-30 00:00:00", "2017-11-30 00:00:00", "http://127.0.0.1/a.html");
    ad.pic_url = QStringLiteral("ad/launch_1_v3.png");
    ad.content = QStringLiteral("推荐司机加入鸥迅");
    AdAccountTool::shareAdAccountTool().saveAdInfo(ad);
    // Reload reads the file again, so the comparison below checks what was written, not the
    // in-memory copy.
    AdAccountTool::shareAdAccountTool().reload();
    QVERIFY(AdAccountTool::shareAdAccountTool().currentAdInfo());
    QCOMPARE(*AdAccountTool::shareAdAccountTool().currentAdInfo(), ad);

    // A binary property list of the 14 texts under their archive keys.
    QFile file(AdAccountTool::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "bplist00" is the header of a binary property list.
    QVERIFY(file.readAll().startsWith("bplist00"));
    QCOMPARE(ad.toMap().value("id").toString(), QStringLiteral("1"));
    // The member adId is archived under the key "id", and all 14 texts are written, including
    // empty ones.
    QCOMPARE(ad.toMap().size(), 14);

    AdAccountTool::shareAdAccountTool().removeAdInfo();
    QVERIFY(!QFile::exists(AdAccountTool::filePath()));
    AdAccountTool::shareAdAccountTool().reload();
    QVERIFY(!AdAccountTool::shareAdAccountTool().currentAdInfo());
}

void LaunchTest::unreadableOrForeignFileIsNoAdvertisement()
{
    // One file is not a property list at all; the other is a valid XML property list that holds
    // only an id. Neither yields an advertisement.
    for (const QByteArray &bytes : {QByteArray("not a property list"),
                                    QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>id</key>"
                                               "<string>1</string></dict></plist>")}) {
        QFile file(AdAccountTool::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        AdAccountTool::shareAdAccountTool().reload();
        QVERIFY(!AdAccountTool::shareAdAccountTool().currentAdInfo());
        // The file is left as it is: nothing of ours is lost.
        QVERIFY(QFile::exists(AdAccountTool::filePath()));
    }
}

void LaunchTest::removeWithoutFileChangesNothing()
{
    // Relies on init's fresh home having no advertisement file.
    QVERIFY(!QFile::exists(AdAccountTool::filePath()));
    AdAccountTool::shareAdAccountTool().removeAdInfo();
    QVERIFY(!QFile::exists(AdAccountTool::filePath()));
    QVERIFY(!AdAccountTool::shareAdAccountTool().currentAdInfo());
}

void LaunchTest::replyReplacesOnlyANewVersion_data()
{
    // Each row starts from a stored version, or from none when this is empty.
    QTest::addColumn<QString>("stored"); // empty: none stored
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected"); // the stored version afterwards, empty: none
    const QByteArray v3 = R"([{"id":1,"version":3,"name":"A"}])";
    // The second entry's version 9 never wins in any row, so only the first element of the list is
    // taken.
    const QByteArray v4 = R"([{"id":2,"version":4,"name":"B"},{"id":3,"version":9}])";
    QTest::newRow("same version") << "3" << v3 << "3";
    QTest::newRow("new version") << "3" << v4 << "4";
    // Replacement is on any difference in version, not only a higher one: 5 becomes 4.
    QTest::newRow("older version also replaces") << "5" << v4 << "4";
    QTest::newRow("version as text") << "3" << QByteArray(R"([{"version":"4"}])") << "4";
    // A version of 0 with nothing stored leaves nothing stored.
    QTest::newRow("nothing stored, version 0") << "" << QByteArray(R"([{"version":0}])") << "";
    QTest::newRow("nothing stored") << "" << v3 << "3";
    // An empty list, an error object or text that is not JSON leave the stored advertisement as it
    // was.
    QTest::newRow("empty list") << "3" << QByteArray("[]") << "3";
    QTest::newRow("error object") << "3" << QByteArray(R"({"error":1,"errormsg":"x"})") << "3";
    QTest::newRow("not JSON") << "3" << QByteArray("<html>502</html>") << "3";
    // A first element that is not an object still replaces the stored one, and its version reads
    // as "0".
    QTest::newRow("list of no objects") << "3" << QByteArray("[1]") << "0";
}

void LaunchTest::replyReplacesOnlyANewVersion()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    if (!stored.isEmpty())
        AdAccountTool::shareAdAccountTool().saveAdInfo(advertisement(stored, "a", "b", "http://127.0.0.1/x"));
    // Takes the raw reply bytes, as they would come back from "Ad/getAdForCity".
    AppDelegate::takeAdvertisementReply(reply);
    const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    QCOMPARE(ad ? ad->version : QString(), expected);
    // What is in memory is what the next launch reads.
    AdAccountTool::shareAdAccountTool().reload();
    ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    QCOMPARE(ad ? ad->version : QString(), expected);
}

void LaunchTest::replyFieldsAsTheyAreWritten()
{
    // Each field comes in a different JSON type (text, integer, float, null or missing) to pin how
    // each one is turned into the stored text.
    AppDelegate::takeAdvertisementReply(R"([{"id":"12","state":1,"start_time":"2016-11-30 00:00:00","city_id":131.0,
        "name":"招募","obj_type":2,"pic_url":"ad/x.png","pos_type":null,"url":"http://127.0.0.1/ad.html",
        "duration":"5s","version":7}])");
    const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    QVERIFY(ad);
    QCOMPARE(ad->adId, QStringLiteral("12"));
    QCOMPARE(ad->state, QStringLiteral("1"));
    // The float 131.0 is stored without its fraction.
    QCOMPARE(ad->city_id, QStringLiteral("131"));
    QCOMPARE(ad->obj_type, QStringLiteral("2"));      // "%@" of a number
    QCOMPARE(ad->pos_type, QStringLiteral("0"));      // integer of null
    QCOMPARE(ad->duration, QStringLiteral("5"));      // integer of "5s"
    QCOMPARE(ad->end_time, QStringLiteral("(null)")); // missing "%@" field
    QCOMPARE(ad->content, QStringLiteral("(null)"));
    QCOMPARE(ad->name, QStringLiteral("招募"));
    QCOMPARE(ad->version, QStringLiteral("7"));
}

QTEST_MAIN(LaunchTest)
#include "tst_launch.moc"
