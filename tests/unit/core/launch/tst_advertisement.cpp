// The launch advertisement's countdown, skip button, tap and return, and its web page: the command
// links (main frame only), getParams:, the share routine's outcomes and the share sheet.
#include "AdAccountTool.h"
#include "AlertController.h"
#include "Button.h"
#include "Clock.h"
#include "ImageLoader.h"
#include "LoopbackHttpServer.h"
#include "Images.h"
#include "PhoneWindow.h"
#include "QZAdvertisementController.h"
#include "QZAdvertisementDetailController.h"
#include "QZConfigController.h"
#include "QZRootController.h"
#include "QZShareSheetView.h"
#include "ShareService.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"
#include "WebView.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>
#include <memory>

namespace {
// One PNG for any address.
std::unique_ptr<LoopbackHttpServer> imageServer()
{
    // Every request gets this same 75×133 PNG filled with one flat colour, whatever the path, so
    // any picture address resolves to it.
    QImage image(75, 133, QImage::Format_RGB32);
    image.fill(QColor(34, 124, 186));
    auto server = std::make_unique<LoopbackHttpServer>();
    // The reply buffer is cleared before the PNG bytes are written, so the body holds this image
    // alone.
    server->reply.clear();
    QBuffer buffer(&server->reply);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server->contentType = "image/png";
    return server;
}

// Stores one advertisement record through the shared tool. Its picture path is resolved against
// the API host, which init points at the image server.
void storeAdvertisement(const QString &duration, const QString &url = QStringLiteral("about:blank"))
{
    AdAccount ad;
    ad.adId = QStringLiteral("1");
    ad.version = QStringLiteral("1");
    ad.duration = duration;
    ad.url = url;
    ad.name = QStringLiteral("鸥迅司机招募");
    ad.pic_url = QStringLiteral("ad/launch_1_v1.png");
    AdAccountTool::shareAdAccountTool().saveAdInfo(ad);
}

// An owner that only counts how often the page went back to it.
class BackCounter : public QObject, public QZAdvertisementDetailControllerDelegate {
public:
    int backs = 0;
    void advertisementDetailController(QZAdvertisementDetailController *, QAbstractButton *) override { ++backs; }
};
} // namespace

// Each test gets a fresh scratch home, a manual clock, share registration, window and root-change
// counter from init. cleanup tears them down in a fixed order. The image server lives for the
// whole run.
class AdvertisementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void countdownEndsDurationMinusOneSecondAfterItStarts_data();
    void countdownEndsDurationMinusOneSecondAfterItStarts();
    void skipButtonOnceTheImageFetchEnds_data();
    void skipButtonOnceTheImageFetchEnds();
    void skipAndLastTickInOneTurnInstallOneRoot();
    void tapOpensThePageAndBackRestartsTheCountdown_data();
    void tapOpensThePageAndBackRestartsTheCountdown();
    void closeButtonGoesToTheRoot();

    void decodeString();
    void getParams_data();
    void getParams();
    void linkInterception_data();
    void linkInterception();
    void shareOutcomes_data();
    void shareOutcomes();
    void shareSheet();

private:
    // clock_ holds a ScopedManualClock, and dereferencing that again yields the ManualClock it
    // drives. It is valid only between init and cleanup.
    ManualClock &clock() { return **clock_; }
    QZAdvertisementController *showAdvertisement();
    QZAdvertisementDetailController *openPage(QZAdvertisementController *ad);
    // Counts the window's root changes made after showAdvertisement reset the counter.
    int rootsInstalled() const { return rootChanges_; }
    void turn();

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<LoopbackHttpServer> images_;
    int rootChanges_ = 0;
};

void AdvertisementTest::initTestCase()
{
    // Created once because every test only reads the same PNG reply.
    images_ = imageServer();
}

void AdvertisementTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    // Picture fetches go to the local image server on its chosen port.
    qputenv("OUXUN_API_HOST", "127.0.0.1:" + QByteArray::number(images_->port()));
    qputenv("OUXUN_WECHAT_INSTALLED", "1");
    qputenv("OUXUN_QQ_INSTALLED", "1");
    // Reloads after the new scratch home is in place, so no record stored by an earlier test is
    // seen.
    AdAccountTool::shareAdAccountTool().reload();
    // Both caches are cleared so that each test fetches the picture again and the fetch outcome
    // can differ per test.
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
    ShareService::shared().clearShares();
    // Registers the share keys for the two test platforms and fills the config each one asks for,
    // so shares do not fail for want of keys.
    ShareService::shared().registerApp(QStringLiteral("ouxunShare001"), {997, 998}, [](int platform, QVariantMap &config) {
        config.insert(QStringLiteral("app_id"), platform == 997 ? QStringLiteral("wx0123456789abcdef") : QStringLiteral("1234567890"));
        config.insert(QStringLiteral("app_key"), QStringLiteral("key"));
        config.insert(QStringLiteral("app_secret"), QStringLiteral("secret"));
    });
    window_ = std::make_unique<PhoneWindow>();
    rootChanges_ = 0;
    // Every root change is counted, including the one that installs the advertisement.
    // showAdvertisement resets the counter afterwards.
    connect(window_.get(), &PhoneWindow::rootViewControllerChanged, this, [this] { ++rootChanges_; });
}

void AdvertisementTest::cleanup()
{
    // The window goes first and deferred deletes are flushed, so its controllers are destroyed
    // while the clock and home they may use still exist.
    window_.reset();
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    clock_.reset();
    home_.reset();
    // Reloads after the scratch home has gone, so the tool holds no record from this test.
    AdAccountTool::shareAdAccountTool().reload();
}

void AdvertisementTest::turn()
{
    // Advancing by zero fires timers already due without moving time. Events queued by those
    // timers are then handled.
    clock().advance(0);
    QCoreApplication::processEvents();
}

QZAdvertisementController *AdvertisementTest::showAdvertisement()
{
    auto *ad = new QZAdvertisementController;
    window_->setRootViewController(ad);
    // Returns nullptr when the window cannot be shown, which the callers catch with QVERIFY.
    if (!UiTest::showWindow(window_.get()))
        return nullptr;
    // The reset makes installing the advertisement itself count as zero root changes.
    rootChanges_ = 0;
    return ad;
}

QZAdvertisementDetailController *AdvertisementTest::openPage(QZAdvertisementController *ad)
{
    ad->tapBanner();
    // Waits out the presentation animation plus a margin so that presentedViewController is set.
    clock().advance(ViewController::kPresentationDuration + 0.05);
    return qobject_cast<QZAdvertisementDetailController *>(ad->presentedViewController());
}

// The countdown ends one second short of the duration. A duration of 1 or less, or a non-number,
// ends at the first tick. "3.9" truncates to 3, so it ends after 2 s. With no stored record the
// duration is 4, so it ends after 3 s.
void AdvertisementTest::countdownEndsDurationMinusOneSecondAfterItStarts_data()
{
    QTest::addColumn<QString>("duration"); // empty: no record stored
    QTest::addColumn<double>("endsAfter");
    QTest::newRow("5") << "5" << 4.0;
    QTest::newRow("2") << "2" << 1.0;
    QTest::newRow("1: first tick") << "1" << 0.0;
    QTest::newRow("0: first tick") << "0" << 0.0;
    QTest::newRow("negative") << "-3" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("fraction truncated") << "3.9" << 2.0;
    QTest::newRow("no record: 4") << "" << 3.0;
}

void AdvertisementTest::countdownEndsDurationMinusOneSecondAfterItStarts()
{
    QFETCH(QString, duration);
    QFETCH(double, endsAfter);
    if (!duration.isEmpty())
        storeAdvertisement(duration);
    QPointer<QZAdvertisementController> ad = showAdvertisement();
    QVERIFY(ad);
    QVERIFY(ad->isCountingDown());
    if (endsAfter > 0) {
        // One hundredth of a second before the end, the advertisement is still the root.
        clock().advance(endsAfter - 0.01);
        QCOMPARE(window_->rootViewController(), ad.data());
        QCOMPARE(rootsInstalled(), 0);
    }
    // For the immediate cases, advance(0) fires the first tick that ends the countdown.
    clock().advance(endsAfter > 0 ? 0.02 : 0.0);
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
    QCOMPARE(rootsInstalled(), 1);
    // Ten more seconds must not install a second root, so the countdown has stopped for good.
    clock().advance(10);
    QCOMPARE(rootsInstalled(), 1);
}

void AdvertisementTest::skipButtonOnceTheImageFetchEnds_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("image fetched") << true;
    QTest::newRow("image not fetched") << false;
}

void AdvertisementTest::skipButtonOnceTheImageFetchEnds()
{
    QFETCH(bool, reachable);
    if (!reachable)
        qputenv("OUXUN_API_HOST", "127.0.0.1:1");
    storeAdvertisement(QStringLiteral("30"));
    // Hidden until the fetch has ended, which is never inside the set-up.
    QPointer<QZAdvertisementController> ad = new QZAdvertisementController;
    window_->setRootViewController(ad);
    ad->loadViewIfNeeded();
    // The skip button is hidden until the picture fetch has ended, whether it succeeded or failed.
    QVERIFY(ad->jumpButton()->isHidden());
    QVERIFY(UiTest::showWindow(window_.get()));
    rootChanges_ = 0;
    QCOMPARE(ad->jumpButton()->cornerRadius(), 22.5);
    QCOMPARE(ad->theBannerImage()->geometry(), window_->rect());
    const QImage placeholder = imageWithContentsOfName(QZConfigController::launchImageNameForScreen(window_->screen())).toImage();
    // QTRY waits in real time, because the fetch runs over the socket rather than on the manual
    // clock.
    QTRY_VERIFY(ad->jumpButton()->isVisible());
    // The banner's placeholder launch image is replaced only when the fetch succeeded.
    QCOMPARE(ad->theBannerImage()->pixmap().toImage() != placeholder, reachable);
    if (reachable)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("advertisement")).isEmpty());

    QVERIFY(UiTest::click(ad->jumpButton()));
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
    QCOMPARE(rootsInstalled(), 1);
}

void AdvertisementTest::skipAndLastTickInOneTurnInstallOneRoot()
{
    storeAdvertisement(QStringLiteral("2"));
    QPointer<QZAdvertisementController> ad = showAdvertisement();
    QVERIFY(ad);
    clock().advance(0.5);
    // With a duration of 2, the counter reads 1 after half a second.
    QCOMPARE(QZAdvertisementController::countdown(), 1);
    // The driver's skip and the timer's last tick land in the same turn.
    ad->clickJumpButton();
    // The skip and the final tick are both called, and one root must result.
    ad->automaticDismissLodingBanner();
    clock().advance(2);
    QCOMPARE(rootsInstalled(), 1);
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
}

void AdvertisementTest::tapOpensThePageAndBackRestartsTheCountdown_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("back button") << "back";
    QTest::newRow("ytk_finish link") << "ytk_finish";
}

void AdvertisementTest::tapOpensThePageAndBackRestartsTheCountdown()
{
    QFETCH(QString, how);
    storeAdvertisement(QStringLiteral("5"));
    QPointer<QZAdvertisementController> ad = showAdvertisement();
    QVERIFY(ad);
    clock().advance(2);
    // Two seconds into a countdown of 5, the tap stops the countdown and sets the counter to 0.
    QPointer<QZAdvertisementDetailController> page = openPage(ad);
    QVERIFY(page);
    QCOMPARE(page->webviewTitle(), QStringLiteral("鸥迅司机招募"));
    QCOMPARE(page->webviewURL(), QStringLiteral("about:blank"));
    QCOMPARE(page->delegate(), static_cast<QZAdvertisementDetailControllerDelegate *>(ad.data()));
    QVERIFY(!ad->isCountingDown());
    QCOMPARE(QZAdvertisementController::countdown(), 0);

    // The page stays as long as the driver reads.
    clock().advance(10);
    QCOMPARE(window_->rootViewController(), ad.data());

    if (how == QLatin1String("back")) {
        QVERIFY(UiTest::click(page->backButton()));
    } else {
        // A false return means the link was handled and not loaded. turn() then runs the deferred
        // back action.
        QVERIFY(!page->webViewShouldStartLoad(page->theWebView(), QUrl("http://ytk_finish/"),
                                              WebNavigationType::LinkClicked, true));
        turn();
    }
    // The countdown starts again in full and the page goes.
    QVERIFY(ad->isCountingDown());
    clock().advance(ViewController::kPresentationDuration + 0.05);
    UiTest::processDeferredDeletes();
    QVERIFY(!page);
    QCOMPARE(window_->rootViewController(), ad.data());
    // The waits add up to 3.95 s, so the advertisement is still the root. The next 0.1 s passes 4.
    clock().advance(4 - ViewController::kPresentationDuration - 0.1);
    QCOMPARE(window_->rootViewController(), ad.data());
    clock().advance(0.1);
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
    QCOMPARE(rootsInstalled(), 1);
}

void AdvertisementTest::closeButtonGoesToTheRoot()
{
    storeAdvertisement(QStringLiteral("5"));
    QPointer<QZAdvertisementController> ad = showAdvertisement();
    QPointer<QZAdvertisementDetailController> page = openPage(ad);
    QVERIFY(page);
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("鸥迅司机招募"));
    // Close skips the countdown and installs the root at once. Both the page and the advertisement
    // are deleted.
    QVERIFY(UiTest::click(page->closeButton()));
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
    UiTest::processDeferredDeletes();
    QVERIFY(!page);
    QVERIFY(!ad);
    QCOMPARE(rootsInstalled(), 1);
}

void AdvertisementTest::decodeString()
{
    // Percent-decodes as UTF-8. Empty input gives an empty string, and bytes that are not valid
    // UTF-8 give a null string.
    QCOMPARE(QZAdvertisementDetailController::decodeString("%E5%88%86%E4%BA%AB%7Ba:'1'%7D"), QStringLiteral("分享{a:'1'}"));
    QCOMPARE(QZAdvertisementDetailController::decodeString(""), QStringLiteral(""));
    QVERIFY(QZAdvertisementDetailController::decodeString("%FF%FEa").isNull());
}

// Decoding happens before the comma split, so an encoded comma cuts a value. The text splits at
// commas. Each piece splits at its first colon only, so later colons stay in the value, and single
// quotes are removed. Outer braces are removed only when the text starts with one. Nothing is
// trimmed. A later duplicate key wins, and a piece without a colon is skipped. A null decode gives
// an empty map.
void AdvertisementTest::getParams_data()
{
    QTest::addColumn<QString>("query"); // before decoding
    QTest::addColumn<QVariantMap>("params");
    QTest::newRow("value with colons") << "{type:'2',title:'A:B'}" << QVariantMap{{"type", "2"}, {"title", "A:B"}};
    QTest::newRow("trailing comma") << "{a:'1',}" << QVariantMap{{"a", "1"}};
    QTest::newRow("encoded comma cuts") << "%7Btype:'1',title:'x%2Cy'%7D" << QVariantMap{{"type", "1"}, {"title", "x"}};
    QTest::newRow("encoded quote removed") << "%7Bt:%27q%27%7D" << QVariantMap{{"t", "q"}};
    QTest::newRow("no braces") << "type:3" << QVariantMap{{"type", "3"}};
    QTest::newRow("later key wins") << "{a:1,a:2}" << QVariantMap{{"a", "2"}};
    QTest::newRow("piece without colon ignored") << "{alone,b:2}" << QVariantMap{{"b", "2"}};
    QTest::newRow("nothing trimmed") << "{ a : 1 }" << QVariantMap{{" a ", " 1 "}};
    QTest::newRow("braces kept unless first") << "a{b:1}" << QVariantMap{{"a{b", "1}"}};
    QTest::newRow("empty") << "" << QVariantMap{};
    QTest::newRow("not UTF-8") << "%7Btype:%FF%7D" << QVariantMap{};
    QTest::newRow("Chinese") << "%7Bbtn_text:'%E5%88%86%E4%BA%AB'%7D" << QVariantMap{{"btn_text", "分享"}};
}

void AdvertisementTest::getParams()
{
    QFETCH(QString, query);
    QFETCH(QVariantMap, params);
    const auto parsed = QZAdvertisementDetailController::getParams(QZAdvertisementDetailController::decodeString(query));
    // The result is copied into a QVariantMap so QCOMPARE sees one container type, whatever
    // getParams returns.
    QVariantMap got;
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
        got.insert(it.key(), it.value());
    QCOMPARE(got, params);
}

// In the main frame only: an "app_share" host, under any scheme, shares. Its platform comes from
// the type, and a missing or empty type, or no query, gives the same platform as type 1.
// "ytk_finish" anywhere in the URL calls the delegate's back and closes the page, but share takes
// precedence. An exact "show_share" host sets the right button. Command links are never loaded,
// not even from a frame. Other pages load in any frame.
void AdvertisementTest::linkInterception_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("platform"); // shared to, 0: nothing shared
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("button"); // the right button's caption afterwards, empty: hidden
    const QString share = QStringLiteral("http://app_share/?%7Btype:'3',title:'T',content:'C',url:'http://a/b',img:'http://a/i.png'%7D");
    QTest::newRow("share to a QQ friend") << share << true << false << 24 << false << "";
    QTest::newRow("share, any scheme") << "ouxun://app_share?%7Btype:%271%27%7D" << true << false << 22 << false << "";
    QTest::newRow("share without type") << "http://app_share/?{title:'A'}" << true << false << 22 << false << "";
    QTest::newRow("share with empty type") << "http://app_share/?{type:''}" << true << false << 22 << false << "";
    QTest::newRow("share without query") << "http://app_share/" << true << false << 22 << false << "";
    QTest::newRow("app_share only in the path") << "http://127.0.0.1/app_share/x" << true << false << 0 << false << "";
    QTest::newRow("share from a frame") << share << false << false << 0 << false << "";
    QTest::newRow("finish") << "http://ytk_finish/" << true << false << 0 << true << "";
    QTest::newRow("finish anywhere") << "http://127.0.0.1/p?ytk_finish&show_share" << true << false << 0 << true << "";
    QTest::newRow("finish from a frame") << "http://ytk_finish/" << false << false << 0 << false << "";
    QTest::newRow("share and finish: share only") << "http://app_share/?{type:'4'}&ytk_finish" << true << false << 6 << false << "";
    QTest::newRow("show share") << "http://show_share/?%7Bbtn_text:'%E5%88%86%E4%BA%AB',title:'S'%7D" << true << false << 0 << false << "分享";
    QTest::newRow("show share from a frame") << "http://show_share/?{btn_text:'x'}" << false << false << 0 << false << "";
    QTest::newRow("show_share, other host") << "http://show_share_x/?{btn_text:'x'}" << true << false << 0 << false << "";
    QTest::newRow("a page") << "http://127.0.0.1:8080/taxi/ad/1.html" << true << true << 0 << false << "";
    QTest::newRow("a frame's page") << "http://127.0.0.1:8080/frame.html" << false << true << 0 << false << "";
}

void AdvertisementTest::linkInterception()
{
    QFETCH(QString, url);
    QFETCH(bool, mainFrame);
    QFETCH(bool, loads);
    QFETCH(int, platform);
    QFETCH(bool, closes);
    QFETCH(QString, button);
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    BackCounter owner;
    auto *page = new QZAdvertisementDetailController;
    page->setWebviewURL(QStringLiteral("about:blank"));
    page->setDelegate(&owner);
    // Presented without animation, so the page is in place before the link arrives.
    QVERIFY(window_->rootViewController()->presentViewController(page, false));
    QPointer<QZAdvertisementDetailController> guard(page);

    QCOMPARE(page->webViewShouldStartLoad(page->theWebView(), QUrl(url), WebNavigationType::LinkClicked, mainFrame),
             loads);
    // Two turns let the share and the close, each done on a later event, both run.
    turn();
    turn();
    const QVector<ShareService::Record> shares = ShareService::shared().shares();
    QCOMPARE(shares.size(), platform ? 1 : 0);
    if (platform)
        QCOMPARE(shares.first().platform, platform);
    // Only this row checks how the link's fields map onto the share content.
    if (QTest::currentDataTag() == QByteArray("share to a QQ friend")) {
        const ShareService::Content content = shares.first().content;
        QCOMPARE(content.title, QStringLiteral("T"));
        QCOMPARE(content.text, QStringLiteral("C"));
        QCOMPARE(content.url, QUrl("http://a/b"));
        QCOMPARE(content.image, QStringLiteral("http://a/i.png"));
        QCOMPARE(content.type, ShareService::ContentType::WebPage);
    }
    QCOMPARE(owner.backs, closes ? 1 : 0);
    // After the dismissal animation the deferred delete runs, so the guard is null only for the
    // rows that close.
    clock().advance(ViewController::kPresentationDuration + 0.05);
    UiTest::processDeferredDeletes();
    QCOMPARE(guard.isNull(), closes);
    if (guard) {
        QCOMPARE(page->rightNavBtn()->isVisible(), !button.isEmpty());
        QCOMPARE(page->hasShowShareDict(), !button.isEmpty());
        if (!button.isEmpty()) {
            QCOMPARE(page->rightNavBtn()->titleForState(Button::Normal), button);
            QCOMPARE(page->show_shareDict().value("title"), QStringLiteral("S"));
        }
    }
}

void AdvertisementTest::shareOutcomes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<bool>("qq");
    // Type 1 gives 22, type 2 gives 23, type 3 gives 24 and type 4 gives 6. These are the values
    // the rows expect ShareService to record.
    QTest::addColumn<int>("platform"); // 0: nothing shared
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<QString>("alert"); // title of the alert shown, empty: none
    QTest::newRow("WeChat chat") << "1" << true << true << 22 << "" << "";
    QTest::newRow("WeChat moments") << "2" << true << true << 23 << "分享成功" << "";
    // With the WeChat-installed flag off, type 2 shares nothing and asks through an alert with
    // cancel and go buttons.
    QTest::newRow("WeChat missing") << "2" << false << true << 0 << "" << "提示";
    QTest::newRow("QQ zone") << "4" << false << true << 6 << "" << "";
    // The QQ-installed flag is not checked before sharing, so the share is recorded and then fails
    // with an alert.
    QTest::newRow("QQ missing: no check, the service fails") << "3" << true << false << 24 << "" << "分享失败";
    QTest::newRow("unknown type: empty share fails") << "9" << false << false << 22 << "" << "分享失败";
}

void AdvertisementTest::shareOutcomes()
{
    QFETCH(QString, type);
    QFETCH(bool, wechat);
    QFETCH(bool, qq);
    QFETCH(int, platform);
    QFETCH(QString, overlay);
    QFETCH(QString, alert);
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    StatusOverlay::shared().setHost(window_.get());
    ShareService::shared().setWeChatInstalled(wechat);
    ShareService::shared().setQQInstalled(qq);
    QObject context;
    QZShareTool::shareWithData({{"title", "T"}}, type, &context);
    turn();
    // 0.6 s passes the overlay's 0.5 s delay, so a success text would be showing by now.
    clock().advance(0.6);
    const QVector<ShareService::Record> shares = ShareService::shared().shares();
    QCOMPARE(shares.size(), platform ? 1 : 0);
    // The type 9 row's share carries no defaulted content, so it is left out of the content
    // checks.
    if (platform && type != QLatin1String("9")) {
        QCOMPARE(shares.first().platform, platform);
        // Defaults for what the page did not give.
        QCOMPARE(shares.first().content.text, QStringLiteral("鸥迅打车"));
        QCOMPARE(shares.first().content.url, QUrl(QZShareTool::defaultShareLink()));
        QCOMPARE(shares.first().content.image, QZShareTool::defaultShareImage());
    }
    if (overlay.isEmpty())
        QVERIFY(StatusOverlay::shared().mode() != StatusOverlay::Mode::Success);
    else
        QCOMPARE(StatusOverlay::shared().text(), overlay);
    // Only visible alerts count, because hidden ones may remain as children of the window.
    QList<AlertController *> alerts;
    for (AlertController *a : window_->findChildren<AlertController *>())
        if (a->isVisible())
            alerts << a;
    QCOMPARE(alerts.size(), alert.isEmpty() ? 0 : 1);
    if (alert == QLatin1String("提示")) {
        QCOMPARE(alerts.first()->message(), QStringLiteral("您还未安装微信应用，不能进行分享，是否前往下载？"));
        QCOMPARE(alerts.first()->actions().size(), 2);
        QCOMPARE(alerts.first()->actions().at(0).title, QStringLiteral("取消"));
        QCOMPARE(alerts.first()->actions().at(1).title, QStringLiteral("前往"));
    } else if (alert == QLatin1String("分享失败")) {
        QVERIFY(alerts.first()->message().startsWith(QStringLiteral("请稍后重试")));
        QVERIFY(alerts.first()->message().size() > 5);
    }
    // The service is shared, so the installed flags are restored for later tests.
    ShareService::shared().setWeChatInstalled(true);
    ShareService::shared().setQQInstalled(true);
}

void AdvertisementTest::shareSheet()
{
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    StatusOverlay::shared().setHost(window_.get());
    auto *page = new QZAdvertisementDetailController;
    page->setWebviewURL(QStringLiteral("about:blank"));
    QVERIFY(window_->rootViewController()->presentViewController(page, false));
    QCOMPARE(page->titleLabel()->text(), QStringLiteral("广告详情"));

    // A platform button before any "show_share" link: nothing to share.
    page->clickSharePlatform(1);
    clock().advance(0.6);
    QCOMPARE(StatusOverlay::shared().text(), QStringLiteral("网络出现问题，请检查网络稍后再试！"));
    QVERIFY(ShareService::shared().shares().isEmpty());
    StatusOverlay::shared().dismiss();

    // Even a navigation of type Other is intercepted, and it stores the data the sheet shares
    // from.
    QVERIFY(!page->webViewShouldStartLoad(page->theWebView(),
                                          QUrl("http://show_share/?{btn_text:'分享',title:'S',url:'http://a/p'}"),
                                          WebNavigationType::Other, true));
    QVERIFY(UiTest::click(page->rightNavBtn()));
    QZShareSheetView *sheet = page->customShareSheet();
    QVERIFY(sheet->backdrop() && sheet->backdrop()->isVisible());
    QCOMPARE(sheet->backdrop()->geometry(), page->rect());
    // The backdrop covers the page while the sheet starts below the bottom edge. After the
    // animation the sheet is centred on the backdrop.
    QVERIFY(sheet->geometry().top() >= page->height() - 1); // starts below the bottom edge
    clock().advance(QZShareSheetView::kAnimationDuration + 0.05);
    QCOMPARE(sheet->geometry().center(), sheet->backdrop()->rect().center());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("advertisement-share-sheet")).isEmpty());

    // A platform button shares with the link's data; the sheet stays.
    QVERIFY(UiTest::click(sheet->platformButton(2)));
    turn();
    QCOMPARE(ShareService::shared().shares().size(), 1);
    QCOMPARE(ShareService::shared().shares().first().platform, 23);
    QCOMPARE(ShareService::shared().shares().first().content.title, QStringLiteral("S"));
    QCOMPARE(ShareService::shared().shares().first().content.url, QUrl("http://a/p"));
    QVERIFY(sheet->isSheetShown());

    // Cancel: down below the edge, then gone; the same backdrop serves the next opening.
    QWidget *backdrop = sheet->backdrop();
    QVERIFY(UiTest::click(sheet->cancelButton()));
    clock().advance(QZShareSheetView::kAnimationDuration + 0.05);
    QVERIFY(!backdrop->isVisible());
    QVERIFY(!sheet->isSheetShown());
    page->clickToshare();
    // Opening the sheet again reuses the backdrop that cancel hid, instead of creating a new one.
    QCOMPARE(sheet->backdrop(), backdrop);
    clock().advance(QZShareSheetView::kAnimationDuration + 0.05);
    QVERIFY(sheet->isSheetShown());
}

QTEST_MAIN(AdvertisementTest)
#include "tst_advertisement.moc"
