// The message centre, the menu titled "其他" and the information pages against ouxun-operator:
// system messages by datagram listed newest first, read, and only the driver's own; the exit's
// offline mark and the login screen; the signed statistics page; feedback; the share page's links;
// the questions and agreement pages rendered; the withdrawal help page in one face for its Chinese
// and its digits.
#include "AppDelegate.h"
#include "Button.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "LocationWire.h"
#include "MessageUdpSocket.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZMenuCollectionViewCell.h"
#include "QZMenuController.h"
#include "QZMessageController.h"
#include "QZMessageManageTool.h"
#include "QZFAQWithdrawalController.h"
#include "QZOtherController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZWarmPromptView.h"
#include "QuestionAndAnswer.h"
#include "RequestClass.h"
#include "ServiceAgreementViewController.h"
#include "ShareService.h"
#include "ShareViewController.h"
#include "StatisticsViewController.h"
#include "StatusOverlay.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "UserSuggestionViewController.h"
#include "WebView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// Both seeded drivers get this same device id, so the second driver in the message test shares the
// first driver's device and message store.
const QString kDeviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
} // namespace

// Each slot gets a fresh window and app from init(). The operator, the seeded drivers and the
// app's message store last for the whole run, so messages read in one test are still stored in the
// next.
class PagesEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void systemMessagesNewestFirstReadAndOwnOnly();
    void brokenCharactersInAMessageShowAsReplacement_data();
    void brokenCharactersInAMessageShowAsReplacement();
    void exitMarksOfflineAndShowsTheLogin();
    void statisticsPageIsSignedAndShowsTheFigures();
    void feedbackIsSentAndTheScreenGoes();
    void shareLinkSharesWithItsPlatform();
    void questionsAndAgreementPages();
    void withdrawalHelpPageReadsInOneFace();

private:
    // A new root on the window, logged in again, on its grid menu.
    QZMenuController *showMenu();
    // The menu's stack is item 0 of the root's controllers. root_ is set only by showMenu(), so a
    // test must call that first.
    NavigationController *menuStack() const { return qobject_cast<NavigationController *>(root_->controllers().at(0)); }
    // QVERIFY in a void helper returns only from the helper. A failed click is recorded, but the
    // caller keeps running.
    void back(NavigationController *stack) { QVERIFY(UiTest::click(UiTest::find(stack->navigationBar(), "leftBarButton"))); }
    template <class Screen>
    Screen *pushOnMenu()
    {
        // The screen is built and pushed directly, skipping the menu item that would open it. The
        // push is not animated, so the screen is on top as soon as this returns.
        auto *screen = new Screen;
        menuStack()->pushViewController(screen, false);
        return screen;
    }
    // Waits for the view's load: `finished` watches it from before its load could have started, so
    // a load that ends while the test waits on something else still counts.
    static bool awaitLoads(QSignalSpy &finished, int loads = 1);
    // A text the page works out (its whole text by default), handed over through its title, which
    // is then put back.
    static QString pageText(WebView *view, const QString &expression = QStringLiteral("document.body.innerText"));

    // Started once in initTestCase and stopped in cleanupTestCase. Every test reaches the operator
    // and the test clock through it.
    E2e::Fixture e2e_;
    // Created again in init() and closed in cleanup(), so no test sees another test's screens.
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    // A QPointer, so it reads null once the root it points at has been deleted.
    QPointer<QZRootController> root_;
    // Ids returned by seedDriver. They stay 0 until initTestCase has checked that both are
    // positive.
    qint64 driverA_ = 0;
    qint64 driverB_ = 0;
};

// A failing QVERIFY here stops Qt Test from running any test slot. Both drivers use the same
// password and device but have their own mobile numbers and tokens.
void PagesEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start({.deviceId = kDeviceId, .freshSpeechQueue = true}), qPrintable(e2e_.error()));
    DriverSeed a;
    a.mobile = "13800000000";
    a.password = "123456";
    a.token = "tok-a";
    a.deviceId = kDeviceId;
    driverA_ = e2e_.op().seedDriver(a);
    DriverSeed b;
    b.mobile = "13800000001";
    b.password = "123456";
    b.token = "tok-b";
    b.deviceId = kDeviceId;
    b.name = "李师傅";
    driverB_ = e2e_.op().seedDriver(b);
    QVERIFY(driverA_ > 0 && driverB_ > 0);
    QZMessageManageTool::instance().reopen();
    // The sharing service as the app registers it at start-up.
    ShareService::shared().registerApp(QStringLiteral("ouxunShare001"), {ShareService::PlatformWechat, ShareService::PlatformQQ},
                                       [](int, QVariantMap &config) { config.insert(QStringLiteral("app_id"), QStringLiteral("id")); });
    // The share test relies on this for its WeChat timeline share to be recorded as a success.
    ShareService::shared().setWeChatInstalled(true);
}

// Clearing requests and shares here means lastRequest() and shares() later show only what the
// current test caused.
void PagesEndToEnd::init()
{
    e2e_.beginTest();
    e2e_.op().clearRequests();
    ShareService::shared().clearShares();
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    // Stored before showMenu(), so the root's token login in that helper goes out as driver A with
    // tok-a.
    E2e::storeAppDriver(driverA_, "13800000000", "tok-a");
}

void PagesEndToEnd::cleanup()
{
    // Drops the device token that the exit test sets, so later tests send none.
    UserDefaults::standard().remove(QStringLiteral("iOS_DeviceToken"));
    QVERIFY(E2e::closeApp(app_, window_));
}

void PagesEndToEnd::cleanupTestCase() { e2e_.stop(); }

// Waits until the token login is answered, no request is pending, the fixture has settled and the
// status overlay is gone. Only then does it tap back on the hall, which sits one page to the right
// of the menu.
QZMenuController *PagesEndToEnd::showMenu()
{
    root_ = new QZRootController;
    window_->setRootViewController(root_);
    // QTRY_ macros return from the enclosing function on failure, and this function returns a
    // pointer. Each one is therefore wrapped in a void lambda, which records the failure and lets
    // showMenu go on.
    [&] { QTRY_VERIFY(e2e_.op().lastRequest("Tc/tokenLogin") && e2e_.op().lastRequest("Tc/tokenLogin")->answered); }();
    [&] { QTRY_COMPARE(RequestClass::pendingRequests(), 0); }();
    e2e_.settle();
    [&] { QTRY_VERIFY(!StatusOverlay::shared().isShowing()); }();
    // The grid menu, one page to the left of the hall.
    auto *hall = qobject_cast<NavigationController *>(root_->controllers().at(1));
    back(hall);
    // Moving the test clock a little past the page move lets the move finish before the menu stack
    // is read.
    e2e_.clock().advance(QZRootController::kPageMoveDuration + 0.05);
    // value(0) gives null on an empty stack, which the callers' QVERIFY(menu) catches.
    return qobject_cast<QZMenuController *>(menuStack()->viewControllers().value(0));
}

// Counts every signal since the spy was made, including loads that finished before this call. It
// waits at most 15 seconds of real time, and loads = 2 waits for a second page, as after a link
// tap.
bool PagesEndToEnd::awaitLoads(QSignalSpy &finished, int loads)
{
    return QTest::qWaitFor([&] { return finished.count() >= loads; }, 15000);
}

// Returns an empty string if the marker never shows in the title within 10 seconds. In that case
// the old title is not put back.
QString PagesEndToEnd::pageText(WebView *view, const QString &expression)
{
    const QString title = view->title();
    const QString marker = QStringLiteral("ouxun-test:");
    // The expression goes in as raw JavaScript. String() turns a number result, such as a width,
    // into text after the marker.
    view->runJavaScript(QStringLiteral("document.title = '%1' + String(%2);").arg(marker, expression));
    if (!QTest::qWaitFor([view, marker] { return view->title().startsWith(marker); }, 10000))
        return QString();
    const QString text = view->title().mid(marker.size());
    // The old title is encoded as a one-element JSON array, then the brackets are cut off, leaving
    // a quoted and escaped JavaScript string literal. For example, 统计信息 becomes ["统计信息"], then
    // "统计信息". The wait for it to return is not checked.
    view->runJavaScript(QStringLiteral("document.title = %1;").arg(QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    (void)QTest::qWaitFor([view, title] { return view->title() == title; }, 10000);
    return text;
}

void PagesEndToEnd::systemMessagesNewestFirstReadAndOwnOnly()
{
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    // Item 6 of section 0 is the item this test uses to open the message centre. Its red flag must
    // start hidden.
    QZMenuCollectionViewCell *messagesItem = menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 6));
    QVERIFY(!messagesItem->redFlagView()->isVisible());

    // The app reports, so the location server knows where to send; three messages back to back, all
    // received within one second of the app's clock.
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    // The operator marks the driver online only after a report, so it now knows where to send
    // datagrams.
    QTRY_VERIFY(e2e_.op().driver(driverA_)->online);
    const QStringList texts{"今晚十点机场路段施工，请绕行", "春节期间服务费调整通知", "本周流水奖励已发放"};
    for (const QString &text : texts) {
        // Each message is acknowledged before the next is sent, so they arrive in the order of
        // texts.
        const quint64 id = e2e_.op().sendSystemMessage(driverA_, text);
        QTRY_VERIFY(std::any_of(e2e_.op().datagrams().cbegin(), e2e_.op().datagrams().cend(),
                                [id](const DatagramRecord &d) { return d.messageId == id && d.acknowledged; }));
    }
    // The unread count is polled until all three are stored, and then the grid's flag must show.
    QTRY_COMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 3);
    QVERIFY(messagesItem->redFlagView()->isVisible());

    QVERIFY(UiTest::click(messagesItem));
    e2e_.clock().advance(0.5);
    auto *centre = qobject_cast<QZMessageController *>(menuStack()->topViewController());
    QVERIFY(centre);
    QStringList listed;
    for (const QZMessageFrame &frame : centre->allMessagesFrame())
        listed << frame.message().content;
    // Newest first means the reverse of the order they were sent.
    QCOMPARE(listed, (QStringList{texts.at(2), texts.at(1), texts.at(0)}));
    // Opening the centre marks every listed message as read.
    QCOMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 0);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-message-centre").isEmpty());

    back(menuStack());
    e2e_.clock().advance(0.5);
    QCOMPARE(menuStack()->topViewController(), menu);
    // With nothing unread, the flag hides again once the menu is back on top.
    QVERIFY(!messagesItem->redFlagView()->isVisible());

    // Another driver on the same device sees only his own message.
    E2e::storeAppDriver(driverB_, "13800000001", "tok-b", "李师傅");
    // The same socket reports again, now for driver B, so the operator learns driver B's address.
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().driver(driverB_)->online);
    e2e_.op().sendSystemMessage(driverB_, "李师傅，您的车辆年检即将到期");
    // Driver A's three messages were already read, so an unread count of 1 is driver B's one
    // message.
    QTRY_COMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 1);
    QVERIFY(messagesItem->redFlagView()->isVisible());
    QVERIFY(UiTest::click(messagesItem));
    e2e_.clock().advance(0.5);
    centre = qobject_cast<QZMessageController *>(menuStack()->topViewController());
    QVERIFY(centre);
    // A single frame shows that driver A's stored messages are not listed for driver B.
    QCOMPARE(centre->allMessagesFrame().size(), 1);
    QCOMPARE(centre->allMessagesFrame().first().message().content, QString("李师傅，您的车辆年检即将到期"));
}

// The strings hold a backslash and "u", so the app's JSON parser sees the escapes, not the C++
// compiler. A lone half of a pair becomes one replacement character: two highs in a row give two.
// A whole pair gives the emoji.
void PagesEndToEnd::brokenCharactersInAMessageShowAsReplacement_data()
{
    // A message's text as a server that cuts inside emoji sends it (the escapes as on the wire).
    QTest::addColumn<QByteArray>("onWire");
    QTest::addColumn<QString>("shown");
    // U+FFFD, the Unicode replacement character.
    const QChar replacement(0xfffd);
    QTest::newRow("lone high, then ASCII") << QByteArray("中关村\\ud83d3号楼") << QString("中关村") + replacement + "3号楼";
    QTest::newRow("lone high at the end") << QByteArray("请到中关村\\ud83d") << QString("请到中关村") + replacement;
    QTest::newRow("lone low") << QByteArray("\\ude00号楼门口") << replacement + QString("号楼门口");
    QTest::newRow("high then high") << QByteArray("东门\\ud83d\\ud83dA座") << QString("东门") + replacement + replacement + "A座";
    QTest::newRow("a pair stays the emoji") << QByteArray("好评\\ud83d\\ude00谢谢") << QString("好评😀谢谢");
}

void PagesEndToEnd::brokenCharactersInAMessageShowAsReplacement()
{
    QFETCH(QByteArray, onWire);
    QFETCH(QString, shown);
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    // This app's first report tells the operator where datagrams go now.
    const qsizetype reports = e2e_.op().reports().size();
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().reports().size() > reports);
    // The datagram is written here byte for byte (the operator's JSON writer would send a pair as
    // UTF-8), under an id of its own: the app drops an id it has seen.
    static quint64 messageId = 0x7000000000000001ULL;
    const quint64 id = messageId++;
    // onWire is pasted in unescaped, so it must already be valid JSON string content.
    const QByteArray body = R"({"msg_type":3,"content":")" + onWire + R"("})";
    QVERIFY(e2e_.op().sendRawDatagram(driverA_, LocationWire::message(id, body)));
    QTRY_VERIFY(std::any_of(e2e_.op().acknowledgements().cbegin(), e2e_.op().acknowledgements().cend(),
                            [id](const AckRecord &ack) { return ack.messageId == id; }));
    // Earlier rows' messages were read when their rows opened the centre, so 1 means only this
    // row's message is unread.
    QTRY_COMPARE(QZMessageManageTool::instance().queryUnreadMessageToMessageListTable(), 1);

    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 6))));
    e2e_.clock().advance(0.5);
    auto *centre = qobject_cast<QZMessageController *>(menuStack()->topViewController());
    QVERIFY(centre);
    // The newest first (the store keeps the earlier tests' messages).
    QVERIFY(!centre->allMessagesFrame().isEmpty());
    QCOMPARE(centre->allMessagesFrame().first().message().content, shown);
    // Row 0 of the table must show the same text as the first frame, on the cell's text button.
    TableViewCell *cell = centre->tableView()->cellForRowAtIndexPath(IndexPath(0, 0));
    QVERIFY(cell);
    auto *text = UiTest::find<Button>(cell, "textContentBtn");
    QVERIFY(text);
    QCOMPARE(text->currentTitle(), shown);
}

void PagesEndToEnd::exitMarksOfflineAndShowsTheLogin()
{
    // Read by the app as the token it sends with the offline mark. cleanup() removes it again.
    UserDefaults::standard().setValue(QStringLiteral("iOS_DeviceToken"), QStringLiteral("0abc12ef"));
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().driver(driverA_)->online);

    // Item 8 opens the screen that holds the exit row, row 0 of section 1.
    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 8))));
    e2e_.clock().advance(0.5);
    auto *other = qobject_cast<QZOtherController *>(menuStack()->topViewController());
    QVERIFY(other);
    QVERIFY(UiTest::click(other->tableView()->cellForRowAtIndexPath(IndexPath(1, 0))));
    auto *prompt = UiTest::find<QZWarmPromptView>(window_.get(), "exitPrompt");
    QVERIFY(prompt);
    e2e_.clock().advance(0.4);
    QVERIFY(UiTest::click(prompt->confirmButton()));

    QTRY_VERIFY(e2e_.op().lastRequest("markIOSOffline") && e2e_.op().lastRequest("markIOSOffline")->answered);
    const RequestRecord mark = *e2e_.op().lastRequest("markIOSOffline");
    // Sorting the field names checks that exactly these three fields were sent and no others.
    QStringList names;
    for (const auto &field : mark.fields)
        names << field.first;
    names.sort();
    QCOMPARE(names, (QStringList{"apns_token", "belong", "id"}));
    // The id is driver A's operator id, and apns_token is the stored device token.
    QCOMPARE(mark.field("id"), QString::number(driverA_));
    QCOMPARE(mark.field("apns_token"), QString("0abc12ef"));
    QCOMPARE(mark.field("belong"), QString("2"));
    // The operator has taken driver A offline by the time the mark is answered.
    QVERIFY(!e2e_.op().driver(driverA_)->online);

    // The stored driver is gone and the login screen shows.
    e2e_.settle();
    // After settling, the app has no stored user, and a navigation stack topped by the login
    // screen is presented over the root.
    QVERIFY(!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo());
    auto *login = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(login);
    QVERIFY(qobject_cast<QZUserLoginController *>(login->topViewController()));
}

void PagesEndToEnd::statisticsPageIsSignedAndShowsTheFigures()
{
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    // Cleared after the menu's own requests, so the toStatPage checked below comes from opening
    // this page.
    e2e_.op().clearRequests();
    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 3))));
    e2e_.clock().advance(0.5);
    auto *stats = qobject_cast<StatisticsViewController *>(menuStack()->topViewController());
    QVERIFY(stats);
    // The spy is made straight after the push, so awaitLoads also counts a load that ended
    // earlier.
    QSignalSpy loads(stats->webView(), &WebView::didFinishLoad);
    QVERIFY(awaitLoads(loads));
    QTRY_VERIFY(e2e_.op().lastRequest("Tc/toStatPage"));
    const RequestRecord page = *e2e_.op().lastRequest("Tc/toStatPage");
    QCOMPARE(page.signature, SignatureCheck::Valid);
    QCOMPARE(page.field("tcer_id"), QString::number(driverA_));
    // The page is signed with the timestamp the app stored as signTime. The operator's expected
    // sign must match what was sent.
    QCOMPARE(page.field("timestamp"), UserDefaults::standard().string("signTime"));
    QCOMPARE(page.field("sign"), page.expectedSign);
    // The operator's figures of this driver.
    QCOMPARE(stats->webView()->title(), QString("统计信息"));
    const QString text = pageText(stats->webView());
    QVERIFY2(text.contains(QStringLiteral("张师傅的统计信息")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("累计完成订单")));
    QVERIFY(UiTest::waitForPaint(stats->webView()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-statistics").isEmpty());
    back(menuStack());
    e2e_.clock().advance(0.5);
    QCOMPARE(menuStack()->topViewController(), menu);
}

void PagesEndToEnd::feedbackIsSentAndTheScreenGoes()
{
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    // The exit screen is pushed directly. Row 2 of section 0 opens the feedback form.
    auto *other = pushOnMenu<QZOtherController>();
    QVERIFY(UiTest::click(other->tableView()->cellForRowAtIndexPath(IndexPath(0, 2))));
    e2e_.clock().advance(0.5);
    // A QPointer, so the form's deletion can be seen after deferred deletes run.
    QPointer<UserSuggestionViewController> form = qobject_cast<UserSuggestionViewController *>(menuStack()->topViewController());
    QVERIFY(form);
    QVERIFY(UiTest::typeText(form->textView(), QStringLiteral("希望增加夜间模式，晚上看屏幕太亮")));
    QVERIFY(UiTest::click(form->submitButton()));
    QTRY_VERIFY(e2e_.op().lastRequest("More/feedForCity") && e2e_.op().lastRequest("More/feedForCity")->answered);
    const RequestRecord sent = *e2e_.op().lastRequest("More/feedForCity");
    QCOMPARE(sent.signature, SignatureCheck::Valid);
    QCOMPARE(sent.field("content"), QString("希望增加夜间模式，晚上看屏幕太亮"));
    QCOMPARE(sent.field("mobile"), QString("13800000000"));
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    e2e_.settle();
    // The form is only queued for deletion once the answer arrives. Running the queue makes the
    // QPointer null, with the exit screen back on top.
    UiTest::processDeferredDeletes();
    QVERIFY(!form);
    QCOMPARE(menuStack()->topViewController(), other);
}

void PagesEndToEnd::shareLinkSharesWithItsPlatform()
{
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    QVERIFY(UiTest::click(menu->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, 4))));
    e2e_.clock().advance(0.5);
    auto *share = qobject_cast<ShareViewController *>(menuStack()->topViewController());
    QVERIFY(share);
    // Made before the share page's request is answered, so the load that follows its URL is
    // counted.
    QSignalSpy loads(share->webView(), &WebView::didFinishLoad);
    QTRY_VERIFY(e2e_.op().lastRequest("Share/shareForCity") && e2e_.op().lastRequest("Share/shareForCity")->answered);
    QCOMPARE(e2e_.op().lastRequest("Share/shareForCity")->signature, SignatureCheck::Valid);
    QTRY_VERIFY(!share->webView()->url().isEmpty());
    QVERIFY(awaitLoads(loads));
    // The title moves away from its starting 分享 once the page has loaded.
    QVERIFY(share->title() != QString("分享"));
    QVERIFY(UiTest::waitForPaint(share->webView()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-share").isEmpty());

    // The page's moments button is an "app_share" link.
    share->webView()->runJavaScript(QStringLiteral("document.getElementById('share-moments').click()"));
    QTRY_COMPARE(ShareService::shared().shares().size(), 1);
    const ShareService::Record record = ShareService::shared().shares().first();
    QCOMPARE(record.platform, int(ShareService::PlatformWechatTimeline));
    QCOMPARE(record.state, ShareService::State::Success);
    // What goes out is the operator's invitation page, and the share page stays.
    QCOMPARE(record.content.url.path(), QString("/taxi/download.html"));
    // The web view is still on the operator's share page, not the invitation page that was shared.
    QCOMPARE(share->webView()->url().host(), QString("127.0.0.1"));
}

void PagesEndToEnd::questionsAndAgreementPages()
{
    QZMenuController *menu = showMenu();
    QVERIFY(menu);
    auto *other = pushOnMenu<QZOtherController>();
    QVERIFY(UiTest::click(other->tableView()->cellForRowAtIndexPath(IndexPath(0, 1))));
    e2e_.clock().advance(0.5);
    auto *faq = qobject_cast<QuestionAndAnswer *>(menuStack()->topViewController());
    QVERIFY(faq);
    QSignalSpy faqLoads(faq->webView(), &WebView::didFinishLoad);
    QVERIFY(awaitLoads(faqLoads));
    QCOMPARE(faq->webView()->title(), QString("常见问题"));
    QVERIFY(UiTest::waitForPaint(faq->webView()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-questions").isEmpty());
    // The driver taps the first question, and goes back to the list.
    const QStringList where = pageText(faq->webView(),
                                       QStringLiteral("(function(){var r=document.querySelector('a.question')"
                                                      ".getBoundingClientRect();return (r.left + r.width / 2) + ' '"
                                                      " + (r.top + r.height / 2);})()"))
                                  .split(QLatin1Char(' '));
    QCOMPARE(where.size(), 2);
    const QPoint inPage(int(where.at(0).toDouble()), int(where.at(1).toDouble()));
    // A real mouse click at that point, mapped into window coordinates, so the page handles the
    // tap as it would a finger.
    UiTest::clickAt(window_.get(), faq->webView()->mapTo(window_.get(), inPage));
    QTRY_COMPARE(faq->webView()->url().path(), QString("/answer/1.html"));
    // The same spy now needs its second load: the answer page.
    QVERIFY(awaitLoads(faqLoads, 2));
    QTRY_VERIFY(!StatusOverlay::shared().isShowing());
    // The first back goes back within the web view's history, to the question list. Only the
    // second back, after that list has loaded, pops the screen.
    back(menuStack());
    QTRY_COMPARE(faq->webView()->url().path(), QString("/answer/index.html"));
    QTRY_VERIFY(!faq->webView()->isLoading() && !StatusOverlay::shared().isShowing());
    back(menuStack());
    e2e_.clock().advance(0.5);
    QCOMPARE(menuStack()->topViewController(), other);

    // Row 3 of section 0 opens the service agreement.
    QVERIFY(UiTest::click(other->tableView()->cellForRowAtIndexPath(IndexPath(0, 3))));
    e2e_.clock().advance(0.5);
    auto *agreement = qobject_cast<ServiceAgreementViewController *>(menuStack()->topViewController());
    QVERIFY(agreement);
    QSignalSpy agreementLoads(agreement->webView(), &WebView::didFinishLoad);
    QVERIFY(awaitLoads(agreementLoads));
    QCOMPARE(agreement->webView()->url().path(), QString("/driver_agreement.html"));
    QVERIFY(UiTest::waitForPaint(agreement->webView()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-agreement").isEmpty());
}

void PagesEndToEnd::withdrawalHelpPageReadsInOneFace()
{
    QVERIFY(showMenu());
    // Pushed directly, not through a menu item.
    auto *help = pushOnMenu<QZFAQWithdrawalController>();
    QSignalSpy loads(help->theWebView(), &WebView::didFinishLoad);
    QVERIFY(awaitLoads(loads));
    QCOMPARE(help->theWebView()->url().path(), QString("/help/union_draw_help.html"));
    QCOMPARE(help->theWebView()->title(), QString("银联提现问题"));
    // A line of the page with digits among the Chinese ("3个工作日内"), measured in the page's own
    // font, in the machine's CJK face alone and in the serif face: the digits take the CJK face's
    // width, not the serif one's.
    const QStringList widths =
        pageText(help->theWebView(),
                 QStringLiteral("(function(){var c=document.createElement('canvas').getContext('2d');"
                                "var s=getComputedStyle(document.querySelector('p'));"
                                "function w(f){c.font=s.fontSize+' '+f;return c.measureText('审核通过后3个工作日内到账 16位或19位').width;}"
                                "return w(s.fontFamily)+' '+w('\"WenQuanYi Micro Hei\"')+' '+w('serif');})()"))
            .split(QLatin1Char(' '));
    QCOMPARE(widths.size(), 3);
    // The results are compared as text, so the page font's width must equal the CJK face's width
    // exactly.
    QCOMPARE(widths.at(0), widths.at(1));
    // Unequal to the serif width, so the check would fail if the digits fell back to serif.
    QVERIFY2(widths.at(0) != widths.at(2), qPrintable(widths.join(QLatin1Char(' '))));
    QVERIFY(UiTest::waitForPaint(help->theWebView()));
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "pages-withdrawal-help").isEmpty());
}

QTEST_MAIN(PagesEndToEnd)
#include "tst_pages_e2e.moc"
