// The version check: the version number, when the prompt shows, where "立即升级" may go, and how
// the prompt comes over whatever the root screen presents.
#include "AlertController.h"
#include "AppDelegate.h"
#include "AppSettings.h"
#include "Clock.h"
#include "Label.h"
#include "LoopbackHttpServer.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "RequestClass.h"
#include "ScrollView.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UpdateTools.h"
#include "Button.h"
#include "UserDefaults.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

namespace {
// Whatever the desktop is asked to open.
class Opened : public QObject {
    Q_OBJECT
public:
    // Each URL the desktop services were asked to open, in call order; init() empties it before
    // every test.
    QList<QUrl> urls;
public slots:
    // The slot registered by initTestCase() for every handled scheme, so opening a URL only
    // records it here and never reaches the real desktop.
    void open(const QUrl &url) { urls << url; }
};
} // namespace

// Every test starts with a fresh home, a manual clock, a loopback API server and a shown window
// driven by an AppDelegate, built by init() and torn down by cleanup().
class UpdateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionNumber_data();
    void versionNumber();
    void promptTable_data();
    void promptTable();
    void promptComesOverWhatTheRootPresents();
    void longPromptFitsTheScreenAndScrolls_data();
    void longPromptFitsTheScreenAndScrolls();

private:
    AlertController *prompt() const;

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> api_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    Opened opened_;
};

// The file and itms-services schemes are routed to the recorder too, so the rows that expect them
// to be refused would see any URL of theirs that did get opened.
void UpdateTest::initTestCase()
{
    for (const char *scheme : {"http", "https", "ftp", "file", "itms-services", "ouxun"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened_, "open");
}

// Unsets the same scheme list that initTestCase() registered.
void UpdateTest::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "ftp", "file", "itms-services", "ouxun"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// The loopback server is created before the API host variable is set, because the variable needs
// its port; the window is shown before the AppDelegate is given it.
void UpdateTest::init()
{
    home_ = std::make_unique<TestHome>();
    // The manual clock starts at the current epoch second rather than its default, so timestamps
    // taken during the test stay near real time.
    clock_ = std::make_unique<ScopedManualClock>(double(QDateTime::currentSecsSinceEpoch()));
    api_ = std::make_unique<LoopbackHttpServer>();
    api_->reply.clear();
    // Points the app's API host at the loopback server, so the version request in each test
    // reaches it.
    qputenv("OUXUN_API_HOST", "127.0.0.1:" + QByteArray::number(api_->port()));
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    app_ = std::make_unique<AppDelegate>();
    app_->setWindow(window_.get());
    opened_.urls.clear();
}

void UpdateTest::cleanup()
{
    // Waits for requests in flight to finish before the app, window and server go, so that no
    // reply arrives at a deleted object or a closed port.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    app_.reset();
    window_.reset();
    // Runs the pending deferred deletions of the window's controllers before the server, clock and
    // home they may still use are destroyed.
    UiTest::processDeferredDeletes();
    api_.reset();
    clock_.reset();
    home_.reset();
    // promptTable and other tests set the application version and
    // longPromptFitsTheScreenAndScrolls sets the main screen, so both go back to their defaults
    // before the next test.
    QCoreApplication::setApplicationVersion(QString());
    PhoneScreen::setMain(PhoneScreen());
}

// Null both when nothing is presented and when what is presented is not an alert.
AlertController *UpdateTest::prompt() const
{
    return qobject_cast<AlertController *>(window_->rootViewController()->presentedViewController());
}

void UpdateTest::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("1.2.3") << "1.2.3" << 123;
    QTest::newRow("2.0") << "2.0" << 200;
    // The parts are weighed 100, 10 and 1 and added without carry, so 1.10.0 gives 1×100 + 10×10 +
    // 0 = 200, the same as 2.0.0.
    QTest::newRow("1.10.0 weighs as 2.0.0") << "1.10.0" << 200;
    QTest::newRow("1.5.0") << "1.5.0" << 150;
    QTest::newRow("fourth part has no weight") << "1.5.0.9" << 150;
    QTest::newRow("3") << "3" << 300;
    // An empty string has no parts and gives 0.
    QTest::newRow("empty") << "" << 0;
}

void UpdateTest::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(UpdateTools::versionNumber(text), number);
}

void UpdateTest::promptTable_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message"); // empty: no prompt
    QTest::addColumn<QString>("opens");   // what "立即升级" opens, empty: nothing
    // The download address appended to each reply that has one; it also closes the JSON object.
    const QByteArray url = R"(,"url":"http://127.0.0.1/taxi/download.html"})";
    // max_version 123 equals 1.2.3 weighed as 1×100 + 2×10 + 3, so no prompt shows.
    QTest::newRow("same: 123") << "1.2.3" << QByteArray(R"({"error":0,"max_version":123,"bz":"n")") + url << "" << "";
    QTest::newRow("newer: 124") << "1.2.3" << QByteArray(R"({"error":0,"max_version":124,"bz":"新版本")") + url << "新版本"
                                << "http://127.0.0.1/taxi/download.html";
    // A lower number also prompts, so the prompt shows whenever the two numbers differ, and
    // max_version given as text is read as a number.
    QTest::newRow("app newer: 122") << "1.2.3" << QByteArray(R"({"error":0,"max_version":"122","bz":"x")") + url << "x"
                                    << "http://127.0.0.1/taxi/download.html";
    // Without bz the message reads "(null)", and with no url, tapping "立即升级" opens nothing.
    QTest::newRow("no bz") << "1.2.3" << QByteArray(R"({"error":0,"max_version":150})") << "(null)" << "";
    QTest::newRow("https") << "1.2.3" << QByteArray(R"({"error":0,"max_version":150,"bz":"b","url":"https://127.0.0.1/d"})")
                           << "b" << "https://127.0.0.1/d";
    // The prompt still shows, but "立即升级" opens only http and https addresses, so a file address
    // and the itms-services row below open nothing.
    QTest::newRow("file address refused") << "1.2.3"
                                          << QByteArray(R"({"error":0,"max_version":150,"bz":"b","url":"file:///etc/passwd"})")
                                          << "b" << "";
    QTest::newRow("other scheme refused") << "1.2.3"
                                          << QByteArray(R"({"error":0,"max_version":150,"bz":"b","url":"itms-services://?action=x"})")
                                          << "b" << "";
    QTest::newRow("error") << "1.2.3" << QByteArray(R"({"error":9001,"max_version":150})") << "" << "";
    QTest::newRow("not JSON") << "1.2.3" << QByteArray("<html></html>") << "" << "";
    QTest::newRow("a list") << "1.2.3" << QByteArray(R"([{"error":0,"max_version":150}])") << "" << "";
    // With no application version set, shortVersionString() gives "1.5.0", which weighs 150, equal
    // to max_version, so no prompt shows.
    QTest::newRow("the app's own version") << "" << QByteArray(R"({"error":0,"max_version":150,"bz":"b"})") << "" << "";
}

// A row whose message is empty stops after checking that the request was sent and signed; the
// others go on to check the alert's title, buttons and what "立即升级" opens.
void UpdateTest::promptTable()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QFETCH(QString, opens);
    QCoreApplication::setApplicationVersion(version);
    // This guards the fallback that the last row depends on.
    if (version.isEmpty())
        QCOMPARE(UpdateTools::shortVersionString(), QStringLiteral("1.5.0"));
    api_->reply = reply;
    UpdateTools::checkUpdateState();
    // Exactly one request per checkUpdateState(); the pending count must also drop to 0 before the
    // reply's effect on the screen is read.
    QTRY_COMPARE(api_->requests.size(), 1);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);

    // The request: device type 10, signed.
    const QByteArray body = api_->requests.first().body;
    // device_type may come first or later in the form body, so both positions are accepted.
    QVERIFY(body.startsWith("device_type=10&") || body.contains("&device_type=10"));
    const QString timestamp = UserDefaults::standard().string(QStringLiteral("signTime"));
    // The sign is the MD5 of "10", the timestamp the request stored under signTime, and the salt,
    // in that order.
    QVERIFY(body.contains("sign=" + Public::md5String("10" + timestamp + AppSettings::signSalt()).toLatin1()));

    AlertController *alert = prompt();
    if (message.isEmpty()) {
        QVERIFY(!alert);
        return;
    }
    QVERIFY(alert);
    QCOMPARE(alert->title(), QStringLiteral("升级提示"));
    QCOMPARE(alert->message(), message);
    QCOMPARE(alert->actions().size(), 2);
    QCOMPARE(alert->actions().at(0).title, QStringLiteral("暂不升级"));
    QCOMPARE(alert->actions().at(0).style, AlertAction::Style::Cancel);
    QCOMPARE(alert->actions().at(1).title, QStringLiteral("立即升级"));
    (**clock_).advance(1);
    // Only one row saves a screenshot, to keep a single picture of the ordinary prompt.
    if (QTest::currentDataTag() == QByteArray("newer: 124"))
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("version-prompt")).isEmpty());
    // Tapping action 1 must both close the prompt and open the row's address; rows whose address
    // is refused expect an empty list.
    alert->tapAction(1);
    (**clock_).advance(1);
    QCOMPARE(opened_.urls, opens.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opens)});
    QVERIFY(!prompt());
}

// The prompt is presented in place of a controller the root already shows, and that controller is
// deleted.
void UpdateTest::promptComesOverWhatTheRootPresents()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    api_->reply = R"({"error":0,"max_version":150,"bz":"b","url":"http://127.0.0.1/d"})";
    ViewController *root = window_->rootViewController();
    // QPointer turns null when the popup is deleted, which is what the check after the deferred
    // deletes relies on.
    QPointer<ViewController> popup = new ViewController;
    QVERIFY(root->presentViewController(popup, false));
    UpdateTools::checkUpdateState();
    // The reply arrives asynchronously, so the prompt is polled for rather than read at once.
    QTRY_VERIFY(prompt());
    UiTest::processDeferredDeletes();
    // The popup survives only until deferred deletions run, so it is gone once the prompt has
    // taken its place.
    QVERIFY(!popup);
    // "暂不升级" only closes it.
    prompt()->tapAction(0);
    (**clock_).advance(1);
    QVERIFY(!prompt());
    QVERIFY(opened_.urls.isEmpty());
}

void UpdateTest::longPromptFitsTheScreenAndScrolls_data()
{
    UiTest::addScreenRows();
}

// A description of 3,000 characters: the prompt fits the screen with its title and both buttons on
// it, its message scrolls to its end, and "暂不升级" taken where it shows closes it.
void UpdateTest::longPromptFitsTheScreenAndScrolls()
{
    QFETCH(QSize, screen);
    // The window and app are rebuilt for the row's screen size: the AppDelegate goes first, and
    // deferred deletes run before the main screen is swapped.
    app_.reset();
    window_.reset();
    UiTest::processDeferredDeletes();
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    QVERIFY(UiTest::showWindow(window_.get()));
    app_ = std::make_unique<AppDelegate>();
    app_->setWindow(window_.get());
    // The new window takes the size of the main screen set just before it was created.
    QCOMPARE(window_->size(), screen);

    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The sentence is 27 characters long, and 112 copies give 3024, so left(3000) cuts it to
    // exactly 3000.
    const QString bz = QStringLiteral("本次升级修复了接单时偶尔闪退的问题，并优化了导航体验。").repeated(112).left(3000);
    QCOMPARE(bz.size(), 3000);
    // The reply is built with QJsonDocument so the long Chinese text is escaped properly in the
    // body.
    api_->reply = QJsonDocument(QJsonObject{{"error", 0}, {"max_version", 150}, {"bz", bz}, {"url", "http://127.0.0.1/d"}})
                      .toJson(QJsonDocument::Compact);
    UpdateTools::checkUpdateState();
    QTRY_VERIFY(prompt());
    (**clock_).advance(1);
    AlertController *alert = prompt();
    QCOMPARE(alert->message(), bz);
    const QRect screenRect = window_->rect();
    // Maps a widget's top-left corner into window coordinates and keeps its size, so that each
    // part can be tested against the window's rectangle.
    const auto onScreen = [this](QWidget *w) { return QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size()); };

    auto *title = UiTest::find<Label>(alert, QStringLiteral("alertTitle"));
    QVERIFY(title && title->isVisible());
    // The title stays fully on the screen even when the message is far taller than the screen.
    QVERIFY(screenRect.contains(onScreen(title)));
    QCOMPARE(title->shownText(), QStringLiteral("升级提示"));
    ScrollView *scroll = alert->messageScrollView();
    QVERIFY(scroll && scroll->isVisible());
    QVERIFY(screenRect.contains(onScreen(scroll)));
    // The scroll view sits below the title, and the buttons, checked below, sit below the scroll
    // view.
    QVERIFY(onScreen(scroll).top() >= onScreen(title).bottom());
    auto *message = UiTest::find<Label>(alert, QStringLiteral("alertMessage"));
    QVERIFY(scroll->contentSize().height() > scroll->height());
    // The message label is exactly as tall as the scroll content, so scrolling shows the whole
    // label and nothing more.
    QCOMPARE(double(message->height()), scroll->contentSize().height());
    // The whole description is there to scroll through, nothing of it cut.
    QCOMPARE(message->shownText().remove(QLatin1Char('\n')), bz);
    QCOMPARE(alert->actionButtons().size(), 2);
    for (Button *button : alert->actionButtons()) {
        QVERIFY(button->isVisible());
        QVERIFY(screenRect.contains(onScreen(button)));
        // Each button is checked to lie on the screen and below the message, so a long message
        // never pushes the buttons off.
        QVERIFY(onScreen(button).top() >= onScreen(scroll).bottom());
    }
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("version-prompt-long-%1").arg(screen.width())).isEmpty());

    // A drag up over the message scrolls it; it rests at its end at most.
    const QPoint centre = onScreen(scroll).center();
    // Dragging up by half the view height from its centre should move the content; the clock is
    // advanced afterwards so the scroll can settle.
    UiTest::drag(window_.get(), centre, centre - QPoint(0, scroll->height() / 2));
    (**clock_).advance(3);
    QVERIFY(scroll->contentOffset().y() > 0);
    // At the largest offset, the bottom of the view meets the bottom of the content, so the end of
    // the text can be reached and nothing beyond it.
    scroll->setContentOffset(scroll->maximumContentOffset());
    QCOMPARE(scroll->contentOffset().y() + scroll->height(), scroll->contentSize().height());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("version-prompt-long-end-%1").arg(screen.width())).isEmpty());

    // "暂不升级", tapped where it shows, closes it and opens nothing.
    Button *later = alert->actionButtons().at(0);
    QCOMPARE(later->currentTitle(), QStringLiteral("暂不升级"));
    // The button is clicked at its centre on the screen rather than through tapAction, so the tap
    // passes through the real layout after the scroll.
    UiTest::clickAt(window_.get(), onScreen(later).center());
    (**clock_).advance(1);
    QVERIFY(!prompt());
    QVERIFY(opened_.urls.isEmpty());
}

QTEST_MAIN(UpdateTest)
#include "tst_update.moc"
