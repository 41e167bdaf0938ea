// The wallet's account log through its pull-down header and pull-up footer, against a loopback
// server that holds every reply until the test gives it: the cursors each pull sends, when the
// header and footer let go, and which page wins when pulls overlap; and what each kind of balance
// reply does to the balance shown.
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZMyWalletController.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"
#include "WalletScreenTest.h"
#include "UserModelInRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

namespace {
const QString kFirstCursor = QStringLiteral("9223372036854775807");
// Ids above 2^32: the cursor must not be cut to 32 bits.
constexpr qint64 kBase = 5000000000LL;

QByteArray page(qint64 from, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"id", QString::number(from - i)},
                                {"account_des", QStringLiteral("订单收入(在线支付)")},
                                {"money", "12.50"},
                                {"state", "1"},
                                {"create_time", "2026-12-14 08:00:00"}});
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

QStringList ids(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value("id").toString();
    return out;
}
} // namespace

class WalletLogTest : public WalletScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void headerAndFooterPageTheLog();
    void pullDownDuringPullUpKeepsOnlyTheFirstPage_data();
    void pullDownDuringPullUpKeepsOnlyTheFirstPage();
    void reportBackDuringALoadStartsOver();
    void balanceReplies_data();
    void balanceReplies();

private:
    QZMyWalletController *showWallet();
    // The index in server_->requests of the newest log request with this cursor, once it came.
    // The newest held request of an operation not answered yet (a log request for a cursor), once
    // it has come; -1 if it does not come.
    int heldRequest(const char *operation, const QString &minId = QString());
    int logRequest(const QString &minId) { return heldRequest("Pay/getAccountLog", minId); }
    int balanceRequest() { return heldRequest("Pay/getLeftMoneyByTcer2"); }
    int requestsOf(const char *operation) const;
    int logRequests() const { return requestsOf("Pay/getAccountLog"); }
    // Answers a held request, given by its index in server_->requests.
    bool answer(int request, const QByteArray &body);
    void answerBalance();
    void pullUp(QZMyWalletController *wallet);
    void pullDown(QZMyWalletController *wallet);

    QList<int> answered_;
};

void WalletLogTest::init()
{
    answered_.clear();
    QVERIFY(setUpWalletTest());
}

void WalletLogTest::cleanup()
{
    server_->reply = "[]";
    tearDownWalletTest();
}

QZMyWalletController *WalletLogTest::showWallet()
{
    auto *wallet = new QZMyWalletController;
    window_->setRootViewController(new QZBaseNavigationController(wallet));
    clock().advance(0.5);
    return wallet;
}

int WalletLogTest::heldRequest(const char *operation, const QString &minId)
{
    int found = -1;
    (void)QTest::qWaitFor([&] {
        for (int i = int(server_->requests.size()) - 1; i >= 0 && found < 0; --i) {
            const auto &r = server_->requests.at(i);
            if (r.path.endsWith(operation) && (minId.isNull() || r.form.value("min_id") == minId)
                && !answered_.contains(i))
                found = i;
        }
        return found >= 0;
    });
    return found;
}

int WalletLogTest::requestsOf(const char *operation) const
{
    int n = 0;
    for (const auto &r : server_->requests)
        n += r.path.endsWith(operation);
    return n;
}

bool WalletLogTest::answer(int request, const QByteArray &body)
{
    if (request < 0 || answered_.contains(request))
        return false;
    // Held requests wait in the order they came; those answered are gone from the queue.
    int position = request;
    for (int done : answered_)
        position -= done < request;
    answered_ << request;
    server_->reply = body;
    return server_->answerHeldAt(position);
}

void WalletLogTest::answerBalance()
{
    // Every balance request out; they go beside the log's pages and may reach the server after them.
    const QByteArray reply = R"({"error":0,"left_money_1":"37.50","check_money":"0","draw_state":1})";
    QVERIFY(answer(balanceRequest(), reply));
    for (int i = 0; i < server_->requests.size(); ++i)
        if (server_->requests.at(i).path.endsWith("Pay/getLeftMoneyByTcer2") && !answered_.contains(i))
            QVERIFY(answer(i, reply));
}

void WalletLogTest::pullUp(QZMyWalletController *wallet)
{
    clock().advance(0.5);  // the loading overlay of the last page is gone
    TableView *table = wallet->theTabelView();
    table->setContentOffset(QPointF(0, table->maximumContentOffset().y()));
    const QPoint from = table->mapTo(window_.get(), QPoint(180, table->height() - 40));
    UiTest::drag(window_.get(), from, from - QPoint(0, 220), 10);
    clock().advance(1);
}

void WalletLogTest::pullDown(QZMyWalletController *wallet)
{
    clock().advance(0.5);
    TableView *table = wallet->theTabelView();
    table->setContentOffset(QPointF(0, 0));
    const QPoint from = table->mapTo(window_.get(), QPoint(180, 40));
    UiTest::drag(window_.get(), from, from + QPoint(0, 220), 10);
    clock().advance(1);
}

void WalletLogTest::headerAndFooterPageTheLog()
{
    auto *wallet = showWallet();
    // The header's refresh begins as the screen shows: the first page and the balance.
    QVERIFY(wallet->refreshHeader()->isRefreshing());
    const int first = logRequest(kFirstCursor);
    QVERIFY(first >= 0);
    QCOMPARE(server_->requests.at(first).form.value("driving_licence"), kLicence);
    QVERIFY(answer(first, page(kBase + 10, 10)));
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    answerBalance();
    QTRY_COMPARE(wallet->canBeWithdrawalLabel()->text(), QString("37.50"));
    QCOMPARE(wallet->accountFlowDataSource().size(), 10);
    QVERIFY(wallet->refreshHeader()->lastUpdatedTime().isValid());

    // A pull-up asks for the rows below the last id (above 32 bits) and appends them.
    pullUp(wallet);
    QVERIFY(wallet->refreshFooter()->isRefreshing());
    const int next = logRequest(QString::number(kBase + 1));
    QVERIFY(answer(next, page(kBase, 5)));
    QTRY_VERIFY(!wallet->refreshFooter()->isRefreshing());
    QCOMPARE(wallet->accountFlowDataSource().size(), 15);
    QCOMPARE(ids(wallet->accountFlowDataSource()).mid(9, 2), (QStringList{"5000000001", "5000000000"}));

    // An empty page and a reply that is no list leave the rows; the next pull repeats the cursor.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray(R"({"error":1,"errormsg":"系统繁忙"})")}) {
        pullUp(wallet);
        QVERIFY(answer(logRequest(QString::number(kBase - 4)), body));
        QTRY_VERIFY(!wallet->refreshFooter()->isRefreshing());
        QCOMPARE(wallet->accountFlowDataSource().size(), 15);
    }

    // A pull-down starts over with the first page alone.
    pullDown(wallet);
    QVERIFY(wallet->refreshHeader()->isRefreshing());
    QVERIFY(answer(logRequest(kFirstCursor), page(kBase + 12, 2)));
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    QCOMPARE(ids(wallet->accountFlowDataSource()), (QStringList{"5000000012", "5000000011"}));
}

void WalletLogTest::pullDownDuringPullUpKeepsOnlyTheFirstPage_data()
{
    QTest::addColumn<bool>("olderPageFirst");
    QTest::newRow("the older page arrives first") << true;
    QTest::newRow("the older page arrives last") << false;
}

void WalletLogTest::pullDownDuringPullUpKeepsOnlyTheFirstPage()
{
    QFETCH(bool, olderPageFirst);
    auto *wallet = showWallet();
    // A pull-up while the first page loads sends nothing and lets go at once.
    wallet->refreshFooter()->beginRefreshing();
    QVERIFY(!wallet->refreshFooter()->isRefreshing());
    QVERIFY(answer(logRequest(kFirstCursor), page(kBase + 10, 10)));
    answerBalance();
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    QCOMPARE(logRequests(), 1);

    wallet->refreshFooter()->beginRefreshing();
    const int older = logRequest(QString::number(kBase + 1));
    QVERIFY(older >= 0);
    // Another pull-up while that page is out sends nothing.
    wallet->refreshFooter()->endRefreshing();
    wallet->refreshFooter()->beginRefreshing();
    QVERIFY(!wallet->refreshFooter()->isRefreshing());
    QCOMPARE(logRequests(), 2);

    // A pull-down during the pull-up: the footer lets go and the first page goes out.
    wallet->refreshFooter()->beginRefreshing();
    wallet->refreshHeader()->beginRefreshing();
    QVERIFY(!wallet->refreshFooter()->isRefreshing());
    const int fresh = logRequest(kFirstCursor);
    QVERIFY(fresh > older);
    if (olderPageFirst) {
        QVERIFY(answer(older, page(kBase, 10)));
        QTRY_COMPARE(RequestClass::pendingRequests(), 2);  // the first page and the balance
        QVERIFY(wallet->refreshHeader()->isRefreshing());
    }
    QVERIFY(answer(fresh, page(kBase + 20, 3)));
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    if (!olderPageFirst)
        QVERIFY(answer(older, page(kBase, 10)));
    answerBalance();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock().advance(1);
    QCOMPARE(ids(wallet->accountFlowDataSource()), (QStringList{"5000000020", "5000000019", "5000000018"}));

    // The next pull-up goes on from the first page's end.
    wallet->refreshFooter()->beginRefreshing();
    QVERIFY(logRequest(QString::number(kBase + 18)) >= 0);
}

void WalletLogTest::reportBackDuringALoadStartsOver()
{
    auto *wallet = showWallet();
    const int stale = logRequest(kFirstCursor);
    QVERIFY(stale >= 0);
    // A withdrawal reports back while the first load is still out: a new load goes out at once,
    // and only its page is shown.
    wallet->withdrawalController(nullptr, true);
    QTRY_COMPARE(logRequests(), 2);
    const int fresh = logRequest(kFirstCursor);
    QVERIFY(fresh > stale);
    QVERIFY(answer(fresh, page(kBase + 30, 2)));
    QVERIFY(answer(stale, page(kBase + 10, 10)));
    QTRY_COMPARE(requestsOf("Pay/getLeftMoneyByTcer2"), 2);
    answerBalance();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    QCOMPARE(ids(wallet->accountFlowDataSource()), (QStringList{"5000000030", "5000000029"}));
}

void WalletLogTest::balanceReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("review");
    QTest::addColumn<bool>("canWithdraw");
    QTest::addColumn<bool>("message");  // "系统繁忙" shown as an error
    QTest::newRow("error 0") << QByteArray(R"({"error":0,"left_money_1":"8","check_money":1.5})") << "8.00" << "1.50"
                             << true << false;
    // A reply without "error" reads it as 0, as every missing integer: its amounts are shown.
    QTest::newRow("no error") << QByteArray(R"({"left_money_1":"8","check_money":"1.5"})") << "8.00" << "1.50" << true
                              << false;
    QTest::newRow("no error, no amounts") << QByteArray("{}") << "0.00" << "0.00" << false << false;
    QTest::newRow("error 1: its message") << QByteArray(R"({"error":1,"errormsg":"系统繁忙","left_money_1":"8"})")
                                          << "37.50" << "2.00" << true << true;
    QTest::newRow("error 2: silent") << QByteArray(R"({"error":2,"errormsg":"系统繁忙","left_money_1":"8"})")
                                     << "37.50" << "2.00" << true << false;
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << "37.50" << "2.00" << true << false;
}

void WalletLogTest::balanceReplies()
{
    QFETCH(QByteArray, reply);
    auto *wallet = showWallet();
    QVERIFY(answer(logRequest(kFirstCursor), page(kBase + 10, 10)));
    QVERIFY(answer(balanceRequest(), R"({"error":0,"left_money_1":"37.50","check_money":"2","draw_state":1})"));
    QTRY_COMPARE(wallet->canBeWithdrawalLabel()->text(), QString("37.50"));
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());

    pullDown(wallet);
    QVERIFY(answer(logRequest(kFirstCursor), page(kBase + 10, 10)));
    QTRY_VERIFY(!wallet->refreshHeader()->isRefreshing());
    QVERIFY(answer(balanceRequest(), reply));
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock().advance(0.6);  // a message shows half a second after it is asked for

    QTEST(wallet->canBeWithdrawalLabel()->text(), "balance");
    QTEST(wallet->reviewMoneyLabel()->text(), "review");
    QTEST(wallet->withdrawalButton()->isEnabled(), "canWithdraw");
    QTEST(StatusOverlay::shared().mode() == StatusOverlay::Mode::Error
              && StatusOverlay::shared().text() == QStringLiteral("系统繁忙"),
          "message");
}

QTEST_MAIN(WalletLogTest)
#include "tst_wallet_log.moc"
