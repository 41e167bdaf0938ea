// The menu titled "其他": its rows and what they open, the exit with its prompt and the offline
// mark, the about page's hotline by device model, and the feedback form against its replies.
#include "AboutViewController.h"
#include "PagesTestSupport.h"
#include "AlertController.h"
#include "AppSettings.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationBar.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZHighlightButton.h"
#include "QZOtherController.h"
#include "QZUserInformationTool.h"
#include "QZWarmPromptView.h"
#include "QuestionAndAnswer.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "ServiceAgreementViewController.h"
#include "StatusOverlay.h"
#include "Telephone.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "UserSuggestionViewController.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

class OtherTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsAndWhatTheyOpen_data();
    void rowsAndWhatTheyOpen();
    void cancellingTheExitSendsNothing();
    void exitMarksTheDriverOfflineAndAsksForTheLogin_data();
    void exitMarksTheDriverOfflineAndAsksForTheLogin();
    void hotlineByDeviceModel_data();
    void hotlineByDeviceModel();
    void feedback_data();
    void feedback();
    void feedbackPlaceholderFollowsTheText();

private:
    // Valid only between init and cleanup, because clock_ is created in init and reset in cleanup.
    ManualClock &clock() { return **clock_; }
    // The menu is pushed without animation above the placeholder root. The stack is then two deep,
    // and a row that opens a screen makes it three.
    QZOtherController *openMenu();
    // The prompt on the window, if one shows.
    QZWarmPromptView *prompt() const { return UiTest::find<QZWarmPromptView>(window_.get(), "exitPrompt"); }
    // Waits first for exactly count recorded requests, then for the request layer to have none
    // pending. Assertions that follow therefore see the effects of the handled reply, not just the
    // sent request.
    void awaitRequests(int count);

    // Each test gets a fresh home, clock, window and navigation stack from init. The server
    // outlives them all.
    std::unique_ptr<TestHome> home_;
    // The tests advance this manual clock to let timed animations, delays and overlays run their
    // course.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // Serves both the API host and the location host through the variables set in init, so every
    // request of a test lands in its one requests list.
    std::unique_ptr<LoopbackHttpServer> server_;
    // A QPointer, so it reads null once the controller it points to is deleted.
    QPointer<QZBaseNavigationController> nav_;
    QObject observer_;
    // Counts relogin notifications seen by observer_. init puts it back to zero.
    int relogins_ = 0;
};

void OtherTest::initTestCase()
{
    // Created once, so its port stays the same for every test. Only its recorded requests and
    // reply are reset per test.
    server_ = std::make_unique<LoopbackHttpServer>();
    // Registered once for the whole run. The lambda captures this, which lives as long as the run.
    NotificationCenter::defaultCenter().addObserver(&observer_, QLatin1String(ServerMessageDispatch::kReloginNotification),
                                                    nullptr, [this](const Notification &) { ++relogins_; });
}

void OtherTest::init()
{
    home_ = std::make_unique<TestHome>();
    // Starts the manual clock at the current wall-clock second, so timestamps derived from it look
    // current.
    clock_ = std::make_unique<ScopedManualClock>(double(QDateTime::currentSecsSinceEpoch()));
    // Both the API and the location traffic point at the one loopback server, so its request list
    // sees each request a test causes.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_HTTP_PORT", QByteArray::number(server_->port()));
    server_->requests.clear();
    // Default reply for tests that don't set their own: a JSON object with error 0.
    server_->reply = R"({"error":0,"errormsg":""})";
    relogins_ = 0;
    PagesTest::storeDriver();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    // Overlays show over this test's window. cleanup dismisses the overlay after the window is
    // gone.
    StatusOverlay::shared().setHost(window_.get());
    // A plain root beneath the pushed screens, so popping a screen leaves a stack of exactly one.
    auto *first = new ViewController;
    nav_ = new QZBaseNavigationController(first);
    window_->setRootViewController(nav_);
}

void OtherTest::cleanup()
{
    // Lets every outstanding request finish before the window and its screens are destroyed, so no
    // reply arrives for a deleted screen.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    window_.reset();
    // Runs the deleteLater calls queued by the window's teardown, so nothing of this test survives
    // into the next.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    // Clears the stored account, device token, device model and recorded calls, which individual
    // tests set and which would otherwise leak into the next test.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    UserDefaults::standard().remove(QStringLiteral("iOS_DeviceToken"));
    qunsetenv("OUXUN_DEVICE_MODEL");
    Telephone::shared().clearCalls();
    clock_.reset();
    home_.reset();
}

QZOtherController *OtherTest::openMenu()
{
    auto *menu = new QZOtherController;
    nav_->pushViewController(menu, false);
    return menu;
}

void OtherTest::awaitRequests(int count)
{
    QTRY_COMPARE(server_->requests.size(), count);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
}

void OtherTest::rowsAndWhatTheyOpen_data()
{
    // Each row of section 0: its index, the title shown, the image name paired with it in the data
    // source, and the class name of the screen it pushes.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("opens"); // the class pushed
    QTest::newRow("关于我们") << 0 << "关于我们" << "other_about" << "AboutViewController";
    QTest::newRow("常见问题") << 1 << "常见问题" << "other_comPro" << "QuestionAndAnswer";
    QTest::newRow("意见反馈") << 2 << "意见反馈" << "other_feedback" << "UserSuggestionViewController";
    QTest::newRow("服务协议") << 3 << "服务协议" << "other_agreement" << "ServiceAgreementViewController";
    QTest::newRow("修改密码") << 4 << "修改密码" << "other_modifyPwd" << "QZModifyPasswordController";
}

void OtherTest::rowsAndWhatTheyOpen()
{
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QString, image);
    QFETCH(QString, opens);
    QZOtherController *menu = openMenu();
    QCOMPARE(menu->title(), QString("其他"));
    QCOMPARE(menu->tableView()->numberOfSections(), 2);
    QCOMPARE(menu->tableView()->numberOfRowsInSection(0), 5);
    QCOMPARE(menu->tableView()->numberOfRowsInSection(1), 1);
    // The data source holds (image, title) pairs per section, so row 2 must be the pair
    // ("other_feedback", "意见反馈").
    QCOMPARE(menu->showDataSource().at(0).at(row), qMakePair(image, title));
    TableViewCell *cell = menu->tableView()->cellForRowAtIndexPath(IndexPath(0, row));
    QCOMPARE(cell->textLabel()->text(), title);
    QCOMPARE(cell->accessoryType(), TableViewCell::AccessoryType::DisclosureIndicator);
    // The second section's single row is the exit row. It shows no disclosure arrow, unlike the
    // five rows above.
    QCOMPARE(menu->tableView()->cellForRowAtIndexPath(IndexPath(1, 0))->accessoryType(),
             TableViewCell::AccessoryType::None);
    // The screenshot is taken for only one data row, as the menu looks the same in all of them.
    if (row == 0)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "other-menu").isEmpty());

    QVERIFY(UiTest::click(cell));
    // Half a second of the manual clock lets the push animation finish before the stack is
    // inspected.
    clock().advance(0.5);
    // Three controllers: the placeholder root, the menu and the screen the row opened.
    QCOMPARE(nav_->viewControllers().size(), 3);
    QCOMPARE(QString(nav_->topViewController()->metaObject()->className()), opens);
    // The about screen has its own title "关于", which differs from the row's "关于我们". Every other
    // screen carries its row's title.
    QCOMPARE(nav_->topViewController()->title(), title == "关于我们" ? QString("关于") : title);
}

void OtherTest::cancellingTheExitSendsNothing()
{
    QZOtherController *menu = openMenu();
    // Tapping the exit row only raises the prompt. Nothing is sent until the prompt is confirmed.
    QVERIFY(UiTest::click(menu->tableView()->cellForRowAtIndexPath(IndexPath(1, 0))));
    QZWarmPromptView *shown = prompt();
    QVERIFY(shown);
    QCOMPARE(shown->theTitleLabel()->text(), QString("确认"));
    QCOMPARE(shown->theMessageLabel()->text(), QString("确认退出？"));
    QVERIFY(shown->cancelButton()->isVisible() && shown->confirmButton()->isVisible());
    // The prompt uses its two-button layout, so the single confirm button stays hidden.
    QVERIFY(!shown->singleConfirmButton()->isVisible());
    // Lets the prompt's appearance finish before the screenshot and before its buttons are tapped.
    clock().advance(0.4);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "other-exit-prompt").isEmpty());

    QVERIFY(UiTest::click(shown->cancelButton()));
    // The clock advance and the deferred deletes together remove the dismissed prompt, so find
    // returns null afterwards.
    clock().advance(0.7);
    UiTest::processDeferredDeletes();
    QVERIFY(!prompt());
    // Real event-loop time, so that a request sent by mistake would have reached the server before
    // the count is checked.
    QTest::qWait(50);
    QCOMPARE(server_->requests.size(), 0);
    QCOMPARE(relogins_, 0);
    QCOMPARE(nav_->topViewController(), menu);
}

void OtherTest::exitMarksTheDriverOfflineAndAsksForTheLogin_data()
{
    // "(null)" is stored as text yet sent as an empty apns_token, the same as a token never
    // stored.
    QTest::addColumn<QString>("deviceToken"); // stored, empty: none stored
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("with a device token") << "0abc12ef" << "0abc12ef" << QByteArray(R"({"error":0})");
    QTest::newRow("no device token: empty text") << "" << "" << QByteArray(R"({"error":0})");
    QTest::newRow("(null) stored: empty text") << "(null)" << "" << QByteArray(R"({"error":0})");
    // An unreadable reply still leaves the relogin and the request as they are, and shows no
    // overlay.
    QTest::newRow("unreadable reply changes nothing") << "0abc12ef" << "0abc12ef" << QByteArray("<html>");
}

void OtherTest::exitMarksTheDriverOfflineAndAsksForTheLogin()
{
    QFETCH(QString, deviceToken);
    QFETCH(QString, sent);
    QFETCH(QByteArray, reply);
    server_->reply = reply;
    // With an empty value the key is left unset. cleanup removes it after every row, so nothing
    // remains from an earlier row.
    if (!deviceToken.isEmpty())
        UserDefaults::standard().setValue(QStringLiteral("iOS_DeviceToken"), deviceToken);
    QZOtherController *menu = openMenu();
    QVERIFY(UiTest::click(menu->tableView()->cellForRowAtIndexPath(IndexPath(1, 0))));
    QVERIFY(prompt());
    // The prompt's appearance must finish before its confirm button takes the tap.
    clock().advance(0.4);
    QVERIFY(UiTest::click(prompt()->confirmButton()));
    // The login is asked for at once, without waiting for the location server.
    QCOMPARE(relogins_, 1);
    awaitRequests(1);
    const LoopbackHttpServer::Request request = server_->requests.first();
    QCOMPARE(request.path, QString("/markIOSOffline"));
    QVERIFY(request.head.startsWith("POST "));
    // Exactly three fields; e.g. the "(null)" row sends {"id":"57","apns_token":"","belong":"2"}.
    QCOMPARE(request.form, (QMap<QString, QString>{{"id", "57"}, {"apns_token", sent}, {"belong", "2"}}));
    // Even the "<html>" reply raises no overlay, which is why that row's name says it changes
    // nothing.
    QVERIFY(!StatusOverlay::shared().isShowing());
}

void OtherTest::hotlineByDeviceModel_data()
{
    QTest::addColumn<QString>("model");
    // Only the exact string "iPhone" shows the call prompt. "iphone" in lower case falls into the
    // silent group.
    QTest::addColumn<bool>("asks");       // the call prompt shows
    QTest::addColumn<QString>("message"); // error overlay, empty: none
    QTest::newRow("iPhone: asks, then calls") << "iPhone" << true << "";
    QTest::newRow("iPod touch: cannot call") << "iPod touch" << false << "iTouch不支持打通讯！";
    QTest::newRow("simulator: nothing") << "iPhone Simulator" << false << "";
    QTest::newRow("another model: nothing") << "iPad" << false << "";
    QTest::newRow("iphone in other case: nothing") << "iphone" << false << "";
}

void OtherTest::hotlineByDeviceModel()
{
    QFETCH(QString, model);
    QFETCH(bool, asks);
    QFETCH(QString, message);
    // The about screen reads the device model from this variable, and cleanup unsets it.
    qputenv("OUXUN_DEVICE_MODEL", model.toUtf8());
    auto *about = new AboutViewController;
    nav_->pushViewController(about, false);
    QCOMPARE(about->title(), QString("关于"));
    QCOMPARE(about->version()->text(), QString("v1.5"));
    // The phone label only has to contain the hotline, so text around the number is allowed.
    QVERIFY(about->phone()->text().contains(AppSettings::serviceHotline()));
    QVERIFY(!about->logo()->pixmap().isNull());
    if (model == "iPhone")
        QVERIFY(!UiTest::saveScreenshot(window_.get(), "about").isEmpty());

    QVERIFY(UiTest::click(about->phone()));
    clock().advance(0.6);
    AlertController *callPrompt = nullptr;
    // The visible AlertController, if any, is taken as the call prompt. Hidden ones left over are
    // ignored.
    for (AlertController *alert : window_->findChildren<AlertController *>())
        if (alert->isVisible())
            callPrompt = alert;
    QCOMPARE(callPrompt != nullptr, asks);
    if (message.isEmpty())
        QVERIFY(StatusOverlay::shared().mode() != StatusOverlay::Mode::Error);
    else
        QCOMPARE(StatusOverlay::shared().text(), message);
    // No call is placed by the tap itself, not even for the iPhone row. A call needs the prompt's
    // action.
    QCOMPARE(Telephone::shared().calls().size(), 0);
    if (!asks)
        return;
    QCOMPARE(callPrompt->title(), AppSettings::serviceHotline());
    // The action at index 1 places the call, as the call count rising from zero to one shows.
    callPrompt->tapAction(1);
    clock().advance(0.5);
    QCOMPARE(Telephone::shared().calls().size(), 1);
    QCOMPARE(Telephone::shared().calls().first().number, AppSettings::serviceHotline());
    // The recorded call goes through the telprompt: scheme, with the hotline as its number.
    QVERIFY(Telephone::shared().calls().first().address.startsWith("telprompt:"));
}

void OtherTest::feedback_data()
{
    QTest::addColumn<QString>("text");
    // The value "refused" is not served. It switches the API host to a port where nothing listens.
    QTest::addColumn<QByteArray>("reply"); // "refused": nothing listens
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("pops");
    QTest::addColumn<QString>("message"); // error overlay, empty: none
    // Empty text is refused before any request, with an error overlay. A single character, as the
    // next row shows, is already enough.
    QTest::newRow("empty: nothing sent") << "" << QByteArray() << false << false << "您未输入反馈信息";
    QTest::newRow("one character is enough") << "好" << QByteArray(R"({"error":0,"errormsg":""})") << true << true << "";
    QTest::newRow("accepted without an error key") << "车载导航很好用，谢谢" << QByteArray("{}") << true << true << "";
    // A reply with a nonzero error keeps the form and its text, but shows no error overlay.
    QTest::newRow("rejected: silent, text kept") << "建议增加夜间模式" << QByteArray(R"({"error":1,"errormsg":"失败"})") << true
                                                 << false << "";
    QTest::newRow("unreadable reply: kept, failure shown") << "建议增加夜间模式" << QByteArray("<html>502</html>") << true
                                                           << false << "网络原因，提交失败！";
    QTest::newRow("a list is no reply: kept, failure shown") << "建议" << QByteArray("[]") << true << false
                                                             << "网络原因，提交失败！";
    QTest::newRow("transport failure") << "建议" << QByteArray("refused") << false << false << "网络原因，提交失败！";
}

void OtherTest::feedback()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    QFETCH(bool, pops);
    QFETCH(QString, message);
    // Port 1 on the loopback address has no listener, so the request fails in transport. The
    // server's reply is then never used.
    if (reply == "refused")
        qputenv("OUXUN_API_HOST", "127.0.0.1:1");
    server_->reply = reply;
    auto *form = new UserSuggestionViewController;
    nav_->pushViewController(form, false);
    // Becomes null once the form is deleted after being popped, which is how pops is checked.
    QPointer<UserSuggestionViewController> guard(form);
    QCOMPARE(form->title(), QString("意见反馈"));
    form->textView()->setPlainText(text);
    QVERIFY(UiTest::click(form->submitButton()));
    if (sent) {
        awaitRequests(1);
        const LoopbackHttpServer::Request request = server_->requests.first();
        QCOMPARE(request.path, QString("/taxi/index.php/Mobile/More/feedForCity"));
        QCOMPARE(request.form.value("mobile"), QString("13800000000"));
        QCOMPARE(request.form.value("device_type"), QString("10"));
        QCOMPARE(request.form.value("content"), text);
        QCOMPARE(request.form.value("city_id"), QString("131"));
        // The request's timestamp is the one stored under "signTime", so the request and the
        // stored value agree.
        QCOMPARE(request.form.value("timestamp"), UserDefaults::standard().string("signTime"));
        // The sign is the MD5 of mobile, device type, timestamp and salt, in that order, e.g.
        // "13800000000" + "10" + timestamp + salt.
        QCOMPARE(request.form.value("sign"), Public::md5String("13800000000" + QString("10") +
                                                               request.form.value("timestamp") + AppSettings::signSalt()));
    } else if (reply == "refused") {
        // With nothing received there is no request to await, so the test waits only for the
        // failed request to settle.
        QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    }
    // Gives the reply's handling time to raise its overlay or start the pop.
    clock().advance(0.65);
    // Checked again after the clock advance, so a late or repeated request would also fail the
    // test.
    QCOMPARE(server_->requests.size(), sent ? 1 : 0);
    if (message.isEmpty())
        QVERIFY(StatusOverlay::shared().mode() != StatusOverlay::Mode::Error);
    else
        QCOMPARE(StatusOverlay::shared().text(), message);
    // Another half second and the deferred deletes let a pop finish and delete the form. The stack
    // is then 1 deep if it popped and 2 if it stayed.
    clock().advance(0.5);
    UiTest::processDeferredDeletes();
    QCOMPARE(guard.isNull(), pops);
    QCOMPARE(nav_->viewControllers().size(), pops ? 1 : 2);
    // A kept form still holds exactly the text typed, rejected or failed.
    if (guard)
        QCOMPARE(guard->textView()->toPlainText(), text);
}

void OtherTest::feedbackPlaceholderFollowsTheText()
{
    auto *form = new UserSuggestionViewController;
    nav_->pushViewController(form, false);
    // The placeholder's text is the one the class itself provides, and it shows while the view is
    // empty.
    QCOMPARE(form->placeHolderLabel()->text(), UserSuggestionViewController::placeholderText());
    QVERIFY(form->placeHolderLabel()->isVisible());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "feedback").isEmpty());
    // Typing hides the placeholder, and clearing the text shows it again, so it tracks the current
    // text rather than the first edit.
    QVERIFY(UiTest::typeText(form->textView(), QStringLiteral("派单很及时")));
    QVERIFY(!form->placeHolderLabel()->isVisible());
    form->textView()->clear();
    QVERIFY(form->placeHolderLabel()->isVisible());
}

QTEST_MAIN(OtherTest)
#include "tst_other.moc"
