// The operator's web pages inside the app: the questions page and its back through the pages
// followed, the agreement's address, the signed statistics address and its overlay, the share page's
// request, the addresses it loads and its share links, and the loading overlay going with its screen.
#include "AlertController.h"
#include "AppSettings.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationBar.h"
#include "PagesTestSupport.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZUserInformationTool.h"
#include "QZFAQWithdrawalController.h"
#include "QuestionAndAnswer.h"
#include "RequestClass.h"
#include "ServiceAgreementViewController.h"
#include "ShareService.h"
#include "ShareViewController.h"
#include "StatisticsViewController.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

namespace {
// Served for every address. The link fills the full viewport height, so a click anywhere on the
// web view follows it to /answer/q2.html.
const QByteArray kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1"></head>
<body style="margin:0;font-family:sans-serif"><h3>常见问题</h3><a id="next" href="/answer/q2.html" style="display:block;height:100vh">如何接单？</a></body></html>)";

} // namespace

// One pages server answers HTML for every path, and one API server returns the share data. Both
// live for the run, while the window, clock and stack are rebuilt per test.
class WebPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void questionsBackStepsThroughThePagesFollowed();
    void agreementAddress_data();
    void agreementAddress();
    void statisticsAddressCarriesItsOwnSigning();
    void statisticsFailureTellsTheDriver();
    void withdrawalHelpAddress_data();
    void withdrawalHelpAddress();
    void withdrawalHelpLoadEndsItsOverlay_data();
    void withdrawalHelpLoadEndsItsOverlay();
    void overlayGoesWithItsScreen_data();
    void overlayGoesWithItsScreen();
    void shareRequestAndPage();
    void sharePageLoadsOnlyWebAddresses_data();
    void sharePageLoadsOnlyWebAddresses();
    void shareLinks_data();
    void shareLinks();

private:
    ManualClock &clock() { return **clock_; }
    // Pushes a fresh screen of the given type without animation, above the placeholder root.
    template <class Screen>
    Screen *push()
    {
        auto *screen = new Screen;
        nav_->pushViewController(screen, false);
        return screen;
    }
    // Taps the navigation bar's left button. On a web screen with page history this steps back a
    // page before it pops the screen.
    void back() { QVERIFY(UiTest::click(UiTest::find(nav_->navigationBar(), "leftBarButton"))); }
    static bool awaitLoads(QSignalSpy &finished, int count);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<LoopbackHttpServer> pages_; // HTML for every address
    std::unique_ptr<LoopbackHttpServer> api_;   // the share data
    QPointer<QZBaseNavigationController> nav_;
};

void WebPagesTest::initTestCase()
{
    pages_ = std::make_unique<LoopbackHttpServer>();
    // Every path on the pages server gets kPage as UTF-8 HTML, unless a test changes its status or
    // silences it.
    pages_->reply = kPage;
    pages_->contentType = "text/html; charset=utf-8";
    api_ = std::make_unique<LoopbackHttpServer>();
    // The API server's reply is set per test, and the share screens read it as JSON.
    api_->contentType = "application/json";
}

void WebPagesTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>(double(QDateTime::currentSecsSinceEpoch()));
    // The API host defaults to the pages server. Share tests point it at api_ before pushing.
    qputenv("OUXUN_API_HOST", pages_->hostAndPort().toUtf8());
    // Both share apps count as installed by default. shareLinks turns QQ off for one row, and
    // cleanup restores both.
    qputenv("OUXUN_WECHAT_INSTALLED", "1");
    qputenv("OUXUN_QQ_INSTALLED", "1");
    pages_->requests.clear();
    pages_->answers = true;
    api_->requests.clear();
    // Starts every test from an overlay without a mask, so the statistics test can see its screen
    // leave the mask black.
    StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::None);
    // Recorded shares are cleared, and the share app is registered afresh, so each test counts
    // only its own shares.
    ShareService::shared().clearShares();
    ShareService::shared().registerApp(QStringLiteral("ouxunShare001"), {997, 998}, [](int, QVariantMap &config) {
        config.insert(QStringLiteral("app_id"), QStringLiteral("id"));
    });
    PagesTest::storeDriver();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    StatusOverlay::shared().setHost(window_.get());
    nav_ = new QZBaseNavigationController(new ViewController);
    window_->setRootViewController(nav_);
}

void WebPagesTest::cleanup()
{
    // Settings a test may have changed are put back before the wait for pending requests and the
    // teardown.
    qunsetenv("OUXUN_HELP_HOST");
    pages_->status = 200;
    pages_->answers = true;
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    window_.reset();
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    // Undoes the installed flags shareLinks may have changed.
    ShareService::shared().setWeChatInstalled(true);
    ShareService::shared().setQQInstalled(true);
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

// The spy is made before anything can start the load: a load may end inside another wait of the
// test (a QTRY_ step goes on handling events after its condition holds), and still counts.
bool WebPagesTest::awaitLoads(QSignalSpy &finished, int count)
{
    // Waits at most 10 s and returns false on timeout. Using >= means a load that came early, or
    // an extra one, does not stall the wait.
    return QTest::qWaitFor([&finished, count] { return finished.size() >= count; }, 10000);
}

void WebPagesTest::questionsBackStepsThroughThePagesFollowed()
{
    auto *faq = push<QuestionAndAnswer>();
    // The spy is attached right after the push and before any event runs, so the first load cannot
    // be missed.
    QSignalSpy finished(faq->webView(), &WebView::didFinishLoad);
    QCOMPARE(faq->title(), QString("常见问题"));
    QVERIFY(awaitLoads(finished, 1));
    // The questions page is the answer index on the API host.
    QCOMPARE(faq->webView()->url(), QUrl(QStringLiteral("http://%1/answer/index.html").arg(pages_->hostAndPort())));
    QVERIFY(!StatusOverlay::shared().isShowing());

    // The driver taps the question (a tap of the driver's own counts in the page's history).
    QVERIFY(UiTest::waitForPaint(faq->webView())); // a page takes taps once it is painted
    // The click lands on the full-height link, which makes the second load.
    QVERIFY(UiTest::click(faq->webView()));
    QVERIFY(awaitLoads(finished, 2));
    QCOMPARE(faq->webView()->url().path(), QString("/answer/q2.html"));

    // The first back stays on the screen and returns the web view to the index page.
    back();
    QTRY_COMPARE(faq->webView()->url().path(), QString("/answer/index.html"));
    QCOMPARE(nav_->topViewController(), faq);
    // The back navigation's load must end before the next tap, or that tap could be taken as
    // another page step.
    QTRY_VERIFY(!faq->webView()->isLoading());

    // With no page history left, back now pops the screen, and half a second finishes the
    // animation.
    back();
    clock().advance(0.5);
    QCOMPARE(nav_->viewControllers().size(), 1);
}

void WebPagesTest::agreementAddress_data()
{
    QTest::addColumn<QString>("apiHost");
    QTest::addColumn<QString>("address");
    // A host given without a port gets :80 written out explicitly in the agreement address.
    QTest::newRow("a host alone: port 80") << "api.example.test" << "http://api.example.test:80/driver_agreement.html";
    QTest::newRow("host and port") << "127.0.0.1:8080" << "http://127.0.0.1:8080/driver_agreement.html";
}

void WebPagesTest::agreementAddress()
{
    QFETCH(QString, apiHost);
    QFETCH(QString, address);
    qputenv("OUXUN_API_HOST", apiHost.toUtf8());
    // Both sides go through QUrl's toString, so they are compared in the same normalised form.
    QCOMPARE(ServiceAgreementViewController::pageURL().toString(), QUrl(address).toString());
}

void WebPagesTest::statisticsAddressCarriesItsOwnSigning()
{
    // A stale value is stored first, so the test can show the screen writes its own timestamp
    // back.
    UserDefaults::standard().setValue(QStringLiteral("signTime"), QStringLiteral("1000000000000"));
    auto *stats = push<StatisticsViewController>();
    QSignalSpy finished(stats->webView(), &WebView::didFinishLoad);
    QCOMPARE(stats->title(), QString("统计信息"));
    QVERIFY(awaitLoads(finished, 1));
    // Its loading overlay was dark, and stays dark for the overlays after it.
    QCOMPARE(StatusOverlay::shared().defaultMask(), StatusOverlay::Mask::Black);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "statistics-unit").isEmpty());

    // The engine may ask the host for more (its icon); the page itself is asked for once.
    QList<QUrl> statPages;
    // Keeps only the requests for the statistics page. Others, such as an icon fetch, are ignored.
    for (const auto &request : pages_->requests) {
        // Turns the recorded path, query included, into a full address on the pages server, so its
        // query can be parsed.
        const QUrl url = pages_->url(request.path);
        if (url.path().contains(QLatin1String("toStatPage")))
            statPages.append(url);
    }
    QCOMPARE(statPages.size(), 1);
    const QUrl loaded = statPages.first();
    QCOMPARE(loaded.path(), QString("/taxi/index.php/Mobile/Tc/toStatPage"));
    const QUrlQuery query(loaded);
    const QString timestamp = query.queryItemValue("timestamp");
    QCOMPARE(query.queryItemValue("tcer_id"), QString("57"));
    // The timestamp sent is also stored under "signTime", replacing the stale value.
    QCOMPARE(timestamp, UserDefaults::standard().string("signTime"));
    QVERIFY(timestamp != "1000000000000");
    // The sign is the MD5 of the driver id, the timestamp and the salt, e.g. "57" + timestamp +
    // salt.
    QCOMPARE(query.queryItemValue("sign"), Public::md5String("57" + timestamp + AppSettings::signSalt()));
    // The timestamp is the manual clock's whole seconds with "000" appended; e.g. 1700000000.7
    // seconds gives "1700000000000".
    QCOMPARE(timestamp, QString::number(qint64(Clock::nowSeconds())) + "000");
}

void WebPagesTest::statisticsFailureTellsTheDriver()
{
    // Port 1 has no listener, so the page load fails.
    qputenv("OUXUN_API_HOST", "127.0.0.1:1");
    auto *stats = push<StatisticsViewController>();
    QSignalSpy failed(stats->webView(), &WebView::didFailLoad);
    // Real time is needed here, since the failure comes from the network and not from the clock.
    QVERIFY(failed.wait(10000));
    // No overlay yet at the failure or 0.05 s after it. The error shows by 0.11 s, so it comes
    // after a short delay.
    QVERIFY(!StatusOverlay::shared().isShowing());
    clock().advance(0.05);
    QVERIFY(!StatusOverlay::shared().isShowing());
    clock().advance(0.06);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    QCOMPARE(StatusOverlay::shared().text(), QString("网络请求失败"));
}

void WebPagesTest::withdrawalHelpAddress_data()
{
    QTest::addColumn<QString>("helpHost"); // empty: not set
    QTest::addColumn<QString>("address");
    // By default the help page lives on the API host and keeps that host's port.
    QTest::newRow("the API host by default") << "" << "http://api.example.test:9080/help/union_draw_help.html";
    // A help host of its own, given without a port, gets none, unlike the agreement address, which
    // gets :80.
    QTest::newRow("a help host of its own") << "help.example.test" << "http://help.example.test/help/union_draw_help.html";
}

void WebPagesTest::withdrawalHelpAddress()
{
    QFETCH(QString, helpHost);
    QFETCH(QString, address);
    qputenv("OUXUN_API_HOST", "api.example.test:9080");
    if (!helpHost.isEmpty())
        qputenv("OUXUN_HELP_HOST", helpHost.toUtf8());
    QCOMPARE(QZFAQWithdrawalController::pageURL().toString(), address);
}

void WebPagesTest::withdrawalHelpLoadEndsItsOverlay_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loads");
    QTest::newRow("the page, from the API host") << "pages" << true;
    QTest::newRow("nobody listens") << "closed" << false;
    QTest::newRow("the host answers 404") << "404" << false;
    QTest::newRow("the host never answers") << "silent" << false;
}

void WebPagesTest::withdrawalHelpLoadEndsItsOverlay()
{
    QFETCH(QString, host);
    QFETCH(bool, loads);
    if (host == "closed") {
        // The probe takes a free local port and closes it when the block ends. The address then
        // names a port where nobody listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        qputenv("OUXUN_API_HOST", QByteArray("127.0.0.1:") + QByteArray::number(probe.serverPort()));
    } else if (host == "404") {
        pages_->status = 404;
    } else if (host == "silent") {
        // The server takes the connection but never replies, so only the screen's own timeout can
        // end the load.
        pages_->answers = false;
    }
    auto *help = push<QZFAQWithdrawalController>();
    QCOMPARE(help->title(), QString("银联提现问题"));
    QSignalSpy finished(help->theWebView(), &WebView::didFinishLoad);
    QSignalSpy failed(help->theWebView(), &WebView::didFailLoad);
    // In the silent case the overlay still reads Loading 0.1 s before kLoadTimeout. Another 0.2 s
    // passes the timeout and ends the load.
    if (host == "silent") {
        QTRY_VERIFY(!pages_->requests.isEmpty());
        QTRY_VERIFY(help->theWebView()->isLoading());
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Loading);
        clock().advance(QZFAQWithdrawalController::kLoadTimeout - 0.1);
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Loading);
        clock().advance(0.2);
    }
    // Exactly one of the finish and fail signals must fire, whichever way the load ends.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() + failed.size() == 1, 10000);
    QVERIFY(!help->theWebView()->isLoading());
    if (loads) {
        QCOMPARE(help->theWebView()->url(), pages_->url("/help/union_draw_help.html"));
        QVERIFY(!StatusOverlay::shared().isShowing());
    } else {
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
        QCOMPARE(StatusOverlay::shared().text(), QString("加载失败"));
        // The error overlay leaves input free, while the loading overlay blocks it.
        QVERIFY(!StatusOverlay::shared().blocksInput());
    }
}

void WebPagesTest::overlayGoesWithItsScreen_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("questions") << "questions";
    QTest::newRow("agreement") << "agreement";
    QTest::newRow("statistics") << "statistics";
    QTest::newRow("share") << "share";
}

void WebPagesTest::overlayGoesWithItsScreen()
{
    QFETCH(QString, page);
    // The page request is never answered, so each screen stays loading while its back button is
    // pressed.
    pages_->answers = false; // the page never comes
    if (page == "agreement")
        qputenv("OUXUN_API_HOST", pages_->hostAndPort().toUtf8());
    QZWebPageController *screen = nullptr;
    if (page == "questions")
        screen = push<QuestionAndAnswer>();
    else if (page == "agreement")
        screen = push<ServiceAgreementViewController>();
    else if (page == "statistics")
        screen = push<StatisticsViewController>();
    else {
        // The share screen first fetches its data from api_. The data points at a page on the
        // silent pages server.
        api_->reply = QString::fromUtf8(R"({"title":"分享","url_from":"%1"})").arg(pages_->url("/share.html").toString()).toUtf8();
        qputenv("OUXUN_API_HOST", api_->hostAndPort().toUtf8());
        screen = push<ShareViewController>();
        // Only after the data arrives does the share screen begin loading its page.
        QTRY_COMPARE(api_->requests.size(), 1);
    }
    QTRY_VERIFY(screen->webView()->isLoading());
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Loading);
    QCOMPARE(StatusOverlay::shared().text(), QString("正在加载..."));
    // While loading, the overlay blocks input, as the later back press shows it must be removed
    // with the screen.
    QVERIFY(StatusOverlay::shared().blocksInput());

    // The screen goes while its page still loads: the overlay goes too.
    screen->clickBackBtn();
    // The overlay goes at once with the back press, before the pop animation has run.
    QVERIFY(!StatusOverlay::shared().isShowing());
    clock().advance(0.5);
    QCOMPARE(nav_->viewControllers().size(), 1);
    QVERIFY(!StatusOverlay::shared().isShowing());
}

void WebPagesTest::shareRequestAndPage()
{
    api_->reply = QString::fromUtf8(R"({"error":0,"title":"邀请好友赢奖励","url_from":"%1"})")
                      .arg(pages_->url("/taxi/share/131.html").toString())
                      .toUtf8();
    qputenv("OUXUN_API_HOST", api_->hostAndPort().toUtf8());
    auto *share = push<ShareViewController>();
    QSignalSpy finished(share->webView(), &WebView::didFinishLoad); // the page loads once the data is in
    QCOMPARE(share->title(), QString("分享"));
    // This overlay text is already shown at the push, while the share data is requested and before
    // any page loads.
    QCOMPARE(StatusOverlay::shared().text(), QString("正在请求分享数据"));
    QTRY_COMPARE(api_->requests.size(), 1);
    const LoopbackHttpServer::Request request = api_->requests.first();
    QCOMPARE(request.path, QString("/taxi/index.php/Mobile/Share/shareForCity"));
    // The timestamp is taken from the request itself, so the exact-map comparison checks every
    // other field and the sign built from it.
    const QString timestamp = request.form.value("timestamp");
    QCOMPARE(request.form, (QMap<QString, QString>{{"driver_id", "57"},
                                                   {"obj_type", "2"},
                                                   {"type", "1"},
                                                   {"city_id", "131"},
                                                   {"pop_code", "P5701"},
                                                   {"timestamp", timestamp},
                                                   {"sign", Public::md5String("13121" + timestamp + AppSettings::signSalt())}}));
    QVERIFY(awaitLoads(finished, 1));
    // Exactly one load: the page is loaded once, not again after the title changes.
    QCOMPARE(finished.size(), 1);
    // The reply's title replaces the screen's initial title "分享".
    QCOMPARE(share->title(), QString("邀请好友赢奖励"));
    QCOMPARE(share->webView()->url().path(), QString("/taxi/share/131.html"));
    QVERIFY(!StatusOverlay::shared().isShowing());
}

void WebPagesTest::sharePageLoadsOnlyWebAddresses_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("loads");
    // Only http(s) addresses with a host load. Script, file, hostless and non-string values leave
    // the web view empty.
    QTest::newRow("https") << QByteArray(R"({"title":"A","url_from":"https://127.0.0.1:1/s.html"})") << "A" << true;
    QTest::newRow("no url_from: title only") << QByteArray(R"({"title":"B"})") << "B" << false;
    QTest::newRow("script") << QByteArray(R"x({"title":"C","url_from":"javascript:alert(1)"})x") << "C" << false;
    QTest::newRow("local file") << QByteArray(R"({"title":"D","url_from":"file:///etc/passwd"})") << "D" << false;
    QTest::newRow("no host") << QByteArray(R"({"title":"E","url_from":"http:///x"})") << "E" << false;
    QTest::newRow("a number") << QByteArray(R"({"title":"F","url_from":12})") << "F" << false;
    QTest::newRow("no title: none") << QByteArray(R"({"url_from":""})") << "" << false;
    QTest::newRow("empty title") << QByteArray(R"({"title":"","url_from":""})") << "" << false;
    QTest::newRow("null title") << QByteArray(R"({"title":null})") << "" << false;
    // A numeric title is shown as its digits. A null, missing or empty title leaves the title
    // empty.
    QTest::newRow("number title") << QByteArray(R"({"title":2017})") << "2017" << false;
    // A reply that is not a JSON object keeps the initial title "分享".
    QTest::newRow("unreadable") << QByteArray("<html>") << "分享" << false;
    QTest::newRow("a list") << QByteArray("[1]") << "分享" << false;
}

void WebPagesTest::sharePageLoadsOnlyWebAddresses()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, title);
    QFETCH(bool, loads);
    api_->reply = reply;
    qputenv("OUXUN_API_HOST", api_->hostAndPort().toUtf8());
    auto *share = push<ShareViewController>();
    // Counts load starts from the push onwards, so a load begun for an address that should be
    // refused would be seen.
    QSignalSpy started(share->webView(), &WebView::didStartLoad);
    QTRY_COMPARE(api_->requests.size(), 1);
    // The reply has been handled once no request is pending, so title and address can be checked
    // without waiting.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QCOMPARE(share->title(), title);
    if (loads)
        QTRY_COMPARE(started.size(), 1);
    else
        QVERIFY(share->webView()->url().isEmpty());
}

void WebPagesTest::shareLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("loads");
    // Platform is the share record's platform value expected for the row. Rows that load or share
    // nothing expect 0.
    QTest::addColumn<int>("platform"); // 0: nothing shared
    QTest::addColumn<bool>("qqInstalled");
    // The share data arrives as a brace-wrapped object in the query. It may be percent-encoded,
    // and its keys and strings are unquoted or single-quoted.
    QTest::newRow("moments") << "http://app_share/?%7Btype:'2',title:'T',url:'http://a/b'%7D" << true << false << 23 << true;
    QTest::newRow("no type: WeChat chat") << "ouxun://app_share?{title:'T'}" << true << false << 22 << true;
    QTest::newRow("empty type: WeChat chat") << "http://app_share/?{type:''}" << true << false << 22 << true;
    // With QQ not installed a share record is still made, but no failure is shown on the page.
    QTest::newRow("QQ failing: nothing shown") << "http://app_share/?{type:'3'}" << true << false << 24 << false;
    QTest::newRow("app_share in the path loads") << "http://127.0.0.1/app_share/x" << true << true << 0 << true;
    QTest::newRow("show_share loads") << "http://show_share/?{btn_text:'x'}" << true << true << 0 << true;
    QTest::newRow("ytk_finish loads") << "http://ytk_finish/" << true << true << 0 << true;
    // A share link from a sub-frame is refused and shares nothing.
    QTest::newRow("share from a frame") << "http://app_share/?{type:'2'}" << false << false << 0 << true;
}

void WebPagesTest::shareLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, mainFrame);
    QFETCH(bool, loads);
    QFETCH(int, platform);
    QFETCH(bool, qqInstalled);
    ShareService::shared().setQQInstalled(qqInstalled);
    // A reply with no url_from, so the screen loads no page of its own. Only the link under test
    // is judged.
    api_->reply = "{}";
    qputenv("OUXUN_API_HOST", api_->hostAndPort().toUtf8());
    auto *share = push<ShareViewController>();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    // Calls the navigation hook directly as a clicked link. It returns whether the web view may go
    // on loading that address.
    QCOMPARE(share->webViewShouldStartLoad(share->webView(), QUrl(url), WebNavigationType::LinkClicked, mainFrame),
             loads);
    // A few passes of the event loop let queued share work run before the clock advance.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    clock().advance(0.6);
    const QVector<ShareService::Record> shares = ShareService::shared().shares();
    // At most one share per link; e.g. the "moments" row must leave exactly one record, with
    // platform 23.
    QCOMPARE(shares.size(), platform ? 1 : 0);
    if (platform)
        QCOMPARE(shares.first().platform, platform);
    // What came of the share is not shown on this page.
    for (AlertController *alert : window_->findChildren<AlertController *>())
        QVERIFY(!alert->isVisible());
    // Neither a success nor an error overlay follows a share.
    QVERIFY(StatusOverlay::shared().mode() != StatusOverlay::Mode::Success);
    QVERIFY(StatusOverlay::shared().mode() != StatusOverlay::Mode::Error);
}

QTEST_MAIN(WebPagesTest)
#include "tst_webpages.moc"
