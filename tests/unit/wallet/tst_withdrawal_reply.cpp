// A withdrawal is sent without the loading overlay, so the driver may leave the screen before its
// reply lands. Against a loopback server that holds the reply until the test gives it: wherever the
// screen is by then, the wallet below stays, the Alipay account is remembered and the wallet hears
// of the success; only a screen still there shows the outcome and goes back.
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZUserInformationTool.h"
#include "QZWithdrawalAlipayController.h"
#include "QZWithdrawalController.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"
#include "WalletScreenTest.h"
#include "UserModelInRun.h"

#include <QtTest>
#include <memory>

namespace {
const QString kAccount = QStringLiteral("driver@example.com");
const QString kSuccess = QStringLiteral("申请成功，3个工作日内到账");

// The wallet's place in the stack: it hears of a withdrawal through the delegate.
class WalletStandIn : public ViewController, public QZWithdrawalControllerDelegate {
public:
    void withdrawalController(QZWithdrawalController *, bool applySuccess) override { reports += applySuccess; }
    int reports = 0;
};
} // namespace

class WithdrawalReplyTest : public WalletScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void replyWhereverTheScreenIs_data();
    void replyWhereverTheScreenIs();

};

void WithdrawalReplyTest::init()
{
    QVERIFY(setUpWalletTest());
}

void WithdrawalReplyTest::cleanup()
{
    tearDownWalletTest();
}

void WithdrawalReplyTest::replyWhereverTheScreenIs_data()
{
    QTest::addColumn<QString>("where"); // "shown", "over", "leaving", "gone"
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    const QByteArray accepted = R"({"error":0,"errormsg":""})";
    const QByteArray refused = R"({"error":1,"errormsg":"提现密码错误"})";
    QTest::newRow("accepted, screen shown") << "shown" << accepted << kSuccess;
    QTest::newRow("accepted, a page pushed over it") << "over" << accepted << kSuccess;
    QTest::newRow("accepted during the back animation") << "leaving" << accepted << "";
    QTest::newRow("accepted after the screen is gone") << "gone" << accepted << "";
    QTest::newRow("refused, screen shown") << "shown" << refused << "提现密码错误";
    QTest::newRow("refused during the back animation") << "leaving" << refused << "";
    QTest::newRow("refused after the screen is gone") << "gone" << refused << "";
}

void WithdrawalReplyTest::replyWhereverTheScreenIs()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    const bool accepted = reply.contains(R"("error":0)");

    // Home, then the wallet, then the withdrawal screen it opened.
    auto *home = new ViewController;
    auto *nav = new QZBaseNavigationController(home);
    window_->setRootViewController(nav);
    auto *wallet = new WalletStandIn;
    nav->pushViewController(wallet, false);
    QPointer<QZWithdrawalController> withdrawal = new QZWithdrawalController;
    withdrawal->setCanBeWithdrawalMoney(QStringLiteral("100.00"));
    withdrawal->setDelegate(wallet);
    nav->pushViewController(withdrawal, true);
    clock().advance(1);

    withdrawal->withdrawalAlipayController(withdrawal->alipayController(), kAccount, QStringLiteral("10.00"),
                                           QStringLiteral("123456"));
    QTRY_COMPARE(server_->requests.size(), 1);
    QVERIFY(server_->requests.first().path.endsWith(QStringLiteral("Pay/drawByTcer")));
    QVERIFY(!StatusOverlay::shared().isShowing()); // nothing keeps the driver from going back

    if (where == QLatin1String("over")) {
        nav->pushViewController(new ViewController, true);
        clock().advance(1);
    } else if (where != QLatin1String("shown")) {
        withdrawal->clickBackBtn();
        clock().advance(where == QLatin1String("leaving") ? 0.1 : 1.0);
        if (where == QLatin1String("gone")) {
            UiTest::processDeferredDeletes();
            QVERIFY(!withdrawal);
        } else {
            QVERIFY(withdrawal && withdrawal->hasLeft());
        }
    }

    server_->reply = reply;
    QCOMPARE(server_->answerHeld(), 1);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock().advance(0.6); // messages show after half a second
    QCOMPARE(StatusOverlay::shared().isShowing() ? StatusOverlay::shared().text() : QString(), message);
    clock().advance(2);
    UiTest::processDeferredDeletes();

    // The wallet stays: a success goes back to it, a refusal leaves a shown screen where it is.
    const QList<ViewController *> expected = accepted || where != QLatin1String("shown")
        ? QList<ViewController *>{home, wallet}
        : QList<ViewController *>{home, wallet, withdrawal.data()};
    QCOMPARE(nav->viewControllers(), expected);
    QCOMPARE(wallet->reports, accepted ? 1 : 0);
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount(kLicence), accepted ? kAccount : QString());
}

QTEST_MAIN(WithdrawalReplyTest)
#include "tst_withdrawal_reply.moc"
