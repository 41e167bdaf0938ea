/*
 * Builds and tears down the fixture shared by the account screens' tests, and holds the checks
 * they repeat. Setup gives each test its own home folder, a manual clock and a loopback server
 * that the API host variable points at. It also clears any stored account and overlay. Teardown
 * undoes these in reverse order, after the window is gone. The check helpers read what the server
 * recorded and what the shared StatusOverlay shows, moving the manual clock to drive anything
 * timed.
 */
#include "AccountScreenTest.h"

#include "AppSettings.h"
#include "Public.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "UiTest.h"

#include <QtTest>

void AccountScreenTest::setUpScreenTest()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    server_ = std::make_unique<LoopbackHttpServer>();
    // Set only after the server exists, since its port is known only once it listens.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    Public::setKeptDeviceUUID(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    StatusOverlay::shared().dismiss();
}

void AccountScreenTest::tearDownScreenTest()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    // The server, clock and home are only reset after every pending request has finished, so no
    // reply is handled against a torn-down fixture.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    StatusOverlay::shared().dismiss();
    server_.reset();
    clock_.reset();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    home_.reset();
}

QString AccountScreenTest::message()
{
    clock().advance(0.6);
    return StatusOverlay::shared().text();
}

void AccountScreenTest::waitForReplies(int requests)
{
    QTRY_COMPARE(server_->requests.size(), requests);
    // A request is pending until its reply block has run.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
}

void AccountScreenTest::verifySuccessMessageOutlastsTheLoginScreen(const QString &text, const QString &screenshot,
                                                                   double sinceShown)
{
    StatusOverlay &overlay = StatusOverlay::shared();
    QCOMPARE(overlay.mode(), StatusOverlay::Mode::Success);
    QCOMPARE(overlay.text(), text);
    const double duration = overlay.displayDuration(text);
    QVERIFY(duration >= 1.0);
    // Counted before the root appears, so the next recorded request must be the root's token
    // login.
    const int requestsBefore = int(server_->requests.size());

    // Timeline from when the message appeared: advancing 0.26 - sinceShown brings it to 0.26 s,
    // just past the 0.25 s root swap. With a duration of 2 s, the advance of duration - 0.28 below
    // reaches 1.98 s, where the message must still show. The last 0.03 reaches 2.01 s, where it
    // must be gone.
    clock().advance(0.26 - sinceShown);
    QVERIFY(qobject_cast<QZRootController *>(window_->rootViewController()));
    // The message counts as on top only if it is a direct child of the window and the window's
    // topmost widget at the centre of the overlay's box is the overlay view itself.
    auto showsOnTop = [this, &overlay, &text] {
        QWidget *view = UiTest::find(window_.get(), QStringLiteral("statusOverlay"));
        return overlay.mode() == StatusOverlay::Mode::Success && overlay.text() == text && view
               && view->isVisible() && view->parentWidget() == window_.get()
               && window_->childAt(overlay.boxRect().center()) == view;
    };
    QVERIFY(showsOnTop());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), screenshot).isEmpty());
    // The new root's token login comes and goes without taking the message's place.
    QTRY_VERIFY(server_->requests.size() > requestsBefore
                && server_->requests.at(requestsBefore).path.endsWith(QLatin1String("Tc/tokenLogin")));
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QVERIFY(showsOnTop());

    clock().advance(duration - 0.26 - 0.02);
    QVERIFY(showsOnTop());
    clock().advance(0.03);
    QCOMPARE(overlay.mode(), StatusOverlay::Mode::Hidden);
    QVERIFY(!UiTest::find(window_.get(), QStringLiteral("statusOverlay"))->isVisible());
}

void AccountScreenTest::verifyLastRequest(const QString &operation, const QMap<QString, QString> &fields,
                                          const QStringList &signedValues)
{
    QVERIFY(!server_->requests.isEmpty());
    const LoopbackHttpServer::Request &request = server_->requests.last();
    QCOMPARE(request.path, "/taxi/index.php/Mobile/" + operation);
    QMap<QString, QString> sent = request.form;
    // The timestamp and sign change with every request, so they are taken out and the rest is
    // compared exactly, extra or missing fields included. The sign is then recomputed as the MD5
    // of the signed values joined in order, plus the timestamp and the salt, e.g.
    // md5("13800000000" + timestamp + salt) for a code request.
    const QString timestamp = sent.take(QStringLiteral("timestamp"));
    const QString sign = sent.take(QStringLiteral("sign"));
    QCOMPARE(sent, fields);
    QCOMPARE(sign, Public::md5String(signedValues.join(QString()) + timestamp + AppSettings::signSalt()));
}

QZUserInformationModel AccountScreenTest::sampleDriver()
{
    QZUserInformationModel driver;
    // Every field is first set to an empty string, so none keeps a default; only the fields below
    // are filled.
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString());
    driver.user_id = QStringLiteral("27");
    driver.mobile = QStringLiteral("13800000000");
    driver.name = QStringLiteral("张师傅");
    driver.haspwd = QStringLiteral("1");
    driver.driving_licence = QStringLiteral("110101198001010022");
    driver.simple_name = QStringLiteral("东城出租");
    driver.tc_name = QStringLiteral("BJ0001");
    driver.car_num = QStringLiteral("京B12345");
    driver.login_token = QStringLiteral("tok-27");
    driver.city_id = QStringLiteral("131");
    return driver;
}

void AccountScreenTest::storeDriver(const QZUserInformationModel &driver)
{
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

void AccountScreenTest::settle(double seconds)
{
    // Each frame processes events, then moves the clock 1/60 s, so settle(0.5) runs about thirty
    // frames. A last event pass handles whatever the final clock step posted.
    for (double waited = 0; waited < seconds; waited += 1.0 / 60) {
        QCoreApplication::processEvents();
        clock().advance(1.0 / 60);
    }
    QCoreApplication::processEvents();
}
