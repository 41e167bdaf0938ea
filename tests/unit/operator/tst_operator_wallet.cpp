// The operator's wallets: the "Pay/" operations as the app sends them, the ledger that online payments
// (and the awards of cash orders) credit, withdrawals under review, the bank card and the withdrawal
// password.
#include "AccountService.h"
#include "OperatorServer.h"
#include "OperatorTestClient.h"
#include "WalletService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace OuxunOperator;

namespace {

// Tests the operator server's driver wallet by sending signed app calls through a test client, and
// uses the server's control interface to seed drivers, ledger entries and orders and to read back
// their state. Each test gets a fresh server from init, with its own signing salt and a clock the
// test can push ahead, plus one seeded driver whose licence is kLicence. The helpers wrap the
// balance, ledger-page, code-sending and password calls. Tests compare amounts as two-decimal yuan
// strings and outcomes as the reply's "error" number.
const QString kLicence = QStringLiteral("110101198001010011");
// The card bound in the withdrawal tests; a card withdrawal's ledger text names it by its last
// four digits, "3445".
const QString kCard = QStringLiteral("6222020200112233445");

// Yields -1 when the reply has no numeric "error" field or is not an object, so a malformed reply
// never passes for success (0).
int errorOf(const QJsonDocument &document) { return document.object().value(QStringLiteral("error")).toInt(-1); }

} // namespace

class OperatorWalletTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fenOfYuanText_data();
    void fenOfYuanText();
    void balanceAndLogPages();
    void onlineFareCreditsOnce();
    void cashFareStaysOutOfTheWallet_data();
    void cashFareStaysOutOfTheWallet();
    void passwordIsSetOnceWithItsCodeAndReplacedThroughItsPhone();
    void withdrawals_data();
    void withdrawals();
    void alipayAccountIsMaskedByCharacters_data();
    void alipayAccountIsMaskedByCharacters();
    void reviewReturnsRejectedMoney();
    void bankCardNeedsTheDriversOwnCode();
    void certifiedCardIsBoundWhenNoneIs_data();
    void certifiedCardIsBoundWhenNoneIs();
    void driversAreFoundByTheirOwnLicence();

private:
    // Defaults to the seeded driver's licence; other licences check how drivers are looked up.
    QJsonObject balance(const QString &licence = kLicence);
    QJsonArray log(const QString &minId);
    QJsonDocument setPassword(const QString &operation, const QString &mobile, const QString &code, const QString &pwd);
    QString sendCode(const QString &mobile);
    // An order of the driver's with the passenger aboard (state 2); 0 when it did not get there.
    qint64 orderAboard(double award);

    // Cleanup releases client_ before server_.
    std::unique_ptr<OperatorServer> server_;
    std::unique_ptr<OperatorTestClient> client_;
    // How far the operator's clock runs ahead of the machine's: each code sent moves it on by the
    // minute a number waits between codes (a test sends a few, within the signatures' window).
    qint64 clockAheadMs_ = 0;
    // Id of the driver seeded in init; 0 means seeding failed, and init rejects that.
    qint64 driver_ = 0;
};

void OperatorWalletTest::init()
{
    Options options = Options::forTests();
    // The client below signs with this same salt, so the two must stay equal.
    options.signSalt = "T3stSaltT3stSalt";
    options.passengerPayDelayMs = -1;
    server_ = std::make_unique<OperatorServer>(options);
    // Each test builds a new server, so the clock offset starts from zero again.
    clockAheadMs_ = 0;
    // The lambda reads clockAheadMs_ on every call, so sendCode's increments take effect at once;
    // it captures this, so cleanup must drop the server with the test object.
    server_->setTimeSource([this] { return QDateTime::currentMSecsSinceEpoch() + clockAheadMs_; });
    QString error;
    // On failure QVERIFY2 returns from init with the server's error text, and the test is not run.
    QVERIFY2(server_->start(&error), qPrintable(error));
    client_ = std::make_unique<OperatorTestClient>(server_->apiHost(), options.signSalt);
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = QStringLiteral("123456");
    seed.drivingLicence = kLicence;
    driver_ = server_->seedDriver(seed);
    QVERIFY(driver_);
}

void OperatorWalletTest::cleanup()
{
    // The client goes first, while the server it points at still exists.
    client_.reset();
    server_.reset();
}

QJsonObject OperatorWalletTest::balance(const QString &licence)
{
    return client_->call(QStringLiteral("Pay/getLeftMoneyByTcer2"), {{"driving_licence", licence}}, {licence}).object();
}

// Returns the ledger rows with an id below minId, newest first, at most one page; the maximum
// qint64 as minId fetches the newest page.
QJsonArray OperatorWalletTest::log(const QString &minId)
{
    return client_->call(QStringLiteral("Pay/getAccountLog"), {{"driving_licence", kLicence}, {"min_id", minId}},
                         {kLicence, minId})
        .array();
}

QString OperatorWalletTest::sendCode(const QString &mobile)
{
    // The offset moves before the send, so the wait between codes for this number has already
    // passed when the server checks it.
    clockAheadMs_ += AccountService::kSmsResendMs;
    client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", mobile}}, {mobile});
    // The code is read from the server's record of the last message, not from the reply.
    return server_->lastSmsCode(mobile);
}

QJsonDocument OperatorWalletTest::setPassword(const QString &operation, const QString &mobile, const QString &code,
                                              const QString &pwd)
{
    // One helper serves both the first setting and the change; the operation name picks which.
    return client_->call(operation,
                         {{"driving_licence", kLicence}, {"draw_mobile", mobile}, {"vcode", code}, {"draw_pwd", pwd}},
                         {kLicence, mobile, code, pwd});
}

void OperatorWalletTest::fenOfYuanText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen");  // -1: refused
    QTest::newRow("whole") << "12" << qint64(1200);
    QTest::newRow("one decimal") << "0.1" << qint64(10);
    QTest::newRow("two decimals") << "100.01" << qint64(10001);
    // 0.29 times 100 in binary floating point is just under 29 and truncates to 28, so this row
    // shows the parse gives an exact 29.
    QTest::newRow("float trap") << "0.29" << qint64(29);
    // More than two decimals is refused, not rounded.
    QTest::newRow("three decimals") << "1.001" << qint64(-1);
    QTest::newRow("negative") << "-1" << qint64(-1);
    QTest::newRow("exponent") << "1e3" << qint64(-1);
    QTest::newRow("no digits before the point") << ".5" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("comma") << "1,5" << qint64(-1);
}

void OperatorWalletTest::fenOfYuanText()
{
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    // value_or(-1) turns a refusal into the -1 that the data rows use for it.
    QCOMPARE(WalletService::parseFen(text).value_or(-1), fen);
    // Round trip: for example 10001 formats as "100.01" and parses back to 10001.
    if (fen >= 0)
        QCOMPARE(WalletService::parseFen(WalletService::yuanText(fen)).value_or(-1), fen);
}

void OperatorWalletTest::balanceAndLogPages()
{
    // A new wallet reports zero amounts as "0.00", draw_state 0 before any withdrawal password,
    // and no bank card.
    QJsonObject empty = balance();
    QCOMPARE(empty.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(empty.value(QStringLiteral("left_money_1")).toString(), QStringLiteral("0.00"));
    QCOMPARE(empty.value(QStringLiteral("check_money")).toString(), QStringLiteral("0.00"));
    QCOMPARE(empty.value(QStringLiteral("draw_state")).toInt(-1), 0);
    QCOMPARE(empty.value(QStringLiteral("bank_card")).toString(), QString());

    QList<qint64> ids;
    // Twelve credits of i*100+5 fen, state 1: 1.05, 2.05, ... 12.05 yuan.
    for (int i = 1; i <= 12; ++i)
        ids.append(server_->addWalletEntry(driver_, i * 100 + 5, 1, QStringLiteral("收入%1").arg(i)));
    const QJsonArray first = log(QStringLiteral("9223372036854775807"));
    // With twelve rows, a full first page leaves exactly 12 - kLogPage on the next, which the
    // check below expects to be 2.
    QCOMPARE(first.size(), WalletService::kLogPage);
    // Newest first: the last id added heads the first page.
    QCOMPARE(first.first().toObject().value(QStringLiteral("id")).toInteger(), ids.last());
    QCOMPARE(first.first().toObject().value(QStringLiteral("money")).toString(), QStringLiteral("12.05"));
    QCOMPARE(first.first().toObject().value(QStringLiteral("state")).toInt(), 1);
    QVERIFY(!first.first().toObject().value(QStringLiteral("create_time")).toString().isEmpty());
    // The next page starts strictly below the last id shown, so no row repeats.
    const QString cursor = QString::number(first.last().toObject().value(QStringLiteral("id")).toInteger());
    const QJsonArray second = log(cursor);
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.last().toObject().value(QStringLiteral("id")).toInteger(), ids.first());
    // No row lies below the oldest id.
    QVERIFY(log(QString::number(ids.first())).isEmpty());
    // An unreadable cursor gives no rows through log.
    QVERIFY(log(QStringLiteral("x")).isEmpty());
    // 1.05 + 2.05 + ... + 12.05
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("78.60"));
}

qint64 OperatorWalletTest::orderAboard(double award)
{
    OrderSpec spec;
    // The order is made near the seeded driver and not dispatched, so the driver takes it below.
    spec.nearDriverId = driver_;
    spec.dispatch = false;
    spec.award = award;
    const qint64 order = server_->makeOrder(spec);
    const QString id = QString::number(order);
    const QString driverId = QString::number(driver_);
    // The replies of takeOrder4 and startHaul2 go unchecked; the order's state afterwards decides
    // success.
    client_->call(QStringLiteral("Order/takeOrder4"),
                  {{"order_id", id}, {"tcer_id", driverId}, {"bd", "0"}, {"take_lat", "1"}, {"take_lng", "1"}, {"assign", "0"}},
                  {id, driverId, "0"});
    client_->call(QStringLiteral("Order/startHaul2"), {{"order_id", id}}, {id});
    return server_->order(order).value(QStringLiteral("state")).toInt() == 2 ? order : 0;
}

void OperatorWalletTest::onlineFareCreditsOnce()
{
    // Award of 2 yuan, to be credited with the online fare.
    const qint64 order = orderAboard(2);
    QVERIFY(order);
    const QString id = QString::number(order);
    // Fare 30.1 plus extra 0.2 yuan entered by the driver.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/endHaul"), {{"order_id", id}, {"pay", "30.1"}, {"extra_price", "0.2"}}, {id})), 0);
    // The first payment returns true and credits the wallet.
    QVERIFY(server_->passengerPays(order));
    // The payment repeated, by the passenger or as the driver's cash confirmation, changes nothing.
    QVERIFY(!server_->passengerPays(order));
    // Both cash confirmations are refused with error 5 once the order is paid online.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/pay"), {{"order_id", id}}, {id})), 5);
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/pay1"), {{"order_id", id}}, {id})), 5);
    // 30.10 + 0.20 + the award of 2 yuan, exactly, once.
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("32.30"));
    // Fare, extra and award arrive as a single ledger row, not three.
    const QJsonArray rows = log(QStringLiteral("9223372036854775807"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value(QStringLiteral("account_des")).toString(), QStringLiteral("订单收入(在线支付)"));
    QCOMPARE(rows.first().toObject().value(QStringLiteral("money")).toString(), QStringLiteral("32.30"));
    QCOMPARE(rows.first().toObject().value(QStringLiteral("state")).toInt(), 1);

    // A finished order placed in the driver's hands (a seeded history) was paid online too, once.
    OrderSpec spec;
    spec.nearDriverId = driver_;
    spec.dispatch = false;
    const qint64 past = server_->makeOrder(spec);
    // Only the 24.5 is seen in the wallet: 32.30 + 24.50 = 56.80.
    QVERIFY(server_->placeOrderWithDriver(past, driver_, 101, 24.5, 5));
    // Placing the same order again still returns true but credits nothing, as the balance and the
    // two rows show.
    QVERIFY(server_->placeOrderWithDriver(past, driver_, 101, 24.5, 5));
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("56.80"));
    QCOMPARE(log(QStringLiteral("9223372036854775807")).size(), 2);
}

void OperatorWalletTest::cashFareStaysOutOfTheWallet_data()
{
    QTest::addColumn<QString>("fare");  // empty: cash before any fare entry ("Order/pay1")
    QTest::addColumn<double>("award");
    QTest::addColumn<QString>("expectedBalance");
    QTest::addColumn<QStringList>("newRows");
    // The driver already holds 10.00 in the wallet.
    QTest::newRow("fare entered") << "45.5" << 0.0 << "10.00" << QStringList();
    QTest::newRow("before a fare entry") << "" << 0.0 << "10.00" << QStringList();
    // An award is credited as its own row and raises 10.00 to 12.00; the cash fare itself never
    // enters the wallet.
    QTest::newRow("fare entered, with an award") << "15" << 2.0 << "12.00" << QStringList{"鸥迅奖励 2.00"};
    QTest::newRow("before a fare entry, with an award") << "" << 3.0 << "13.00" << QStringList{"鸥迅奖励 3.00"};
}

void OperatorWalletTest::cashFareStaysOutOfTheWallet()
{
    QFETCH(QString, fare);
    QFETCH(double, award);
    QFETCH(QString, expectedBalance);
    QFETCH(QStringList, newRows);
    // 1000 fen: the 10.00 already in the wallet.
    QVERIFY(server_->addWalletEntry(driver_, 1000, 1, QStringLiteral("收入")));
    const qint64 order = orderAboard(award);
    QVERIFY(order);
    const QString id = QString::number(order);
    // pay1 confirms cash with no fare entered; pay confirms after endHaul.
    const QString operation = fare.isEmpty() ? QStringLiteral("Order/pay1") : QStringLiteral("Order/pay");
    if (!fare.isEmpty())
        QCOMPARE(errorOf(client_->call(QStringLiteral("Order/endHaul"), {{"order_id", id}, {"pay", fare}, {"extra_price", ""}}, {id})), 0);
    // The first confirmation succeeds and a repeat is refused with 5.
    QCOMPARE(errorOf(client_->call(operation, {{"order_id", id}}, {id})), 0);
    QCOMPARE(errorOf(client_->call(operation, {{"order_id", id}}, {id})), 5);
    // After cash the order is at state 100 with pay_mode 0.
    QCOMPARE(server_->order(order).value(QStringLiteral("state")).toInt(), 100);
    QCOMPARE(server_->order(order).value(QStringLiteral("pay_mode")).toInt(-1), 0);
    // The passenger's online payment cannot follow a cash one.
    QVERIFY(!server_->passengerPays(order));

    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), expectedBalance);
    QStringList rows;
    // Rows come newest first, so an award row precedes the seeded credit.
    for (const QJsonValue &row : log(QStringLiteral("9223372036854775807")))
        rows.append(row.toObject().value(QStringLiteral("account_des")).toString() + QLatin1Char(' ')
                    + row.toObject().value(QStringLiteral("money")).toString());
    QCOMPARE(rows, newRows + QStringList{QStringLiteral("收入 10.00")});
}

void OperatorWalletTest::passwordIsSetOnceWithItsCodeAndReplacedThroughItsPhone()
{
    // A number other than the driver's login mobile kMobile: the password is tied to the
    // draw_mobile given.
    const QString phone = QStringLiteral("13900000009");
    // No code was sent to this number yet, so the setting fails with 2.
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/setTcerDrawPwd2"), phone, QStringLiteral("000000"), QStringLiteral("8888"))), 2);
    QString code = sendCode(phone);
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/setTcerDrawPwd2"), phone, code, QStringLiteral("8888"))), 0);
    // draw_state turns to 1 once a password exists.
    QCOMPARE(balance().value(QStringLiteral("draw_state")).toInt(), 1);
    // The code is used up, and a first setting happens once.
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/setTcerDrawPwd2"), phone, code, QStringLiteral("9999"))), 13);
    code = sendCode(kMobile);
    // A code for the driver's login mobile does not change a password set through another number:
    // error 14.
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/changeTcerDrawPwd2"), kMobile, code, QStringLiteral("9999"))), 14);
    code = sendCode(phone);
    // A fresh code for the number the password was set with does change it.
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/changeTcerDrawPwd2"), phone, code, QStringLiteral("9999"))), 0);
    // Only a hash is kept: nothing the control interface shows holds the password.
    const QByteArray shown = QJsonDocument(server_->wallet(driver_)).toJson();
    QVERIFY(!shown.contains("9999"));
    QVERIFY(server_->wallet(driver_).value(QStringLiteral("has_draw_pwd")).toBool());

    // 10.00 in the wallet covers the 1-yuan withdrawals below.
    server_->addWalletEntry(driver_, 1000, 1, QStringLiteral("收入"));
    auto draw = [&](const QString &pwd) {
        return errorOf(client_->call(QStringLiteral("Pay/drawByTcer"),
                                     {{"driving_licence", kLicence}, {"money", "1"}, {"alipay_card", "a@b.cn"},
                                      {"draw_mode", "1"}, {"draw_pwd", pwd}},
                                     {kLicence, "1", "a@b.cn", "1", pwd}));
    };
    // The replaced password now fails with 4.
    QCOMPARE(draw(QStringLiteral("8888")), 4);
    QCOMPARE(draw(QStringLiteral("9999")), 0);
}

void OperatorWalletTest::withdrawals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("money");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("review");
    // The wallet holds 10050 fen, 100.50 yuan; withdrawing all of it moves it all under review.
    QTest::newRow("card, whole balance") << "Pay/drawByTcerForUnionPay" << "100.50" << 0 << "0.00" << "100.50";
    // One fen more than the balance is refused with 6 and nothing moves.
    QTest::newRow("card, a fen above") << "Pay/drawByTcerForUnionPay" << "100.51" << 6 << "100.50" << "0.00";
    // 100.50 - 0.29 leaves 100.21.
    QTest::newRow("alipay, part") << "Pay/drawByTcer" << "0.29" << 0 << "100.21" << "0.29";
    // Zero, too many decimals, text and negative amounts are all refused with 5 before any money
    // moves.
    QTest::newRow("alipay, zero") << "Pay/drawByTcer" << "0" << 5 << "100.50" << "0.00";
    QTest::newRow("alipay, three decimals") << "Pay/drawByTcer" << "1.005" << 5 << "100.50" << "0.00";
    QTest::newRow("alipay, not a number") << "Pay/drawByTcer" << "abc" << 5 << "100.50" << "0.00";
    QTest::newRow("alipay, negative") << "Pay/drawByTcer" << "-5" << 5 << "100.50" << "0.00";
}

void OperatorWalletTest::withdrawals()
{
    QFETCH(QString, operation);
    QFETCH(QString, money);
    QFETCH(int, error);
    QFETCH(QString, left);
    QFETCH(QString, review);
    const QString phone = QStringLiteral("13900000009");
    // Each row first sets the withdrawal password "pw" through another number.
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/setTcerDrawPwd2"), phone, sendCode(phone), QStringLiteral("pw"))), 0);
    // The bank-card code goes to the driver's own mobile, where it is read from.
    client_->call(QStringLiteral("Pay/sendBankcardVcode"), {{"driving_licence", kLicence}}, {kLicence});
    const QString cardCode = server_->lastSmsCode(kMobile);
    QCOMPARE(errorOf(client_->call(QStringLiteral("Pay/setBankCard"),
                                   {{"driving_licence", kLicence}, {"vcode", cardCode}, {"bank_card", kCard}},
                                   {kLicence, cardCode, kCard})),
             0);
    server_->addWalletEntry(driver_, 10050, 1, QStringLiteral("收入"));
    // An Alipay withdrawal names the account and draw_mode; a card withdrawal pays to the bound
    // card and sends only amount and password.
    const QJsonDocument reply =
        operation == QLatin1String("Pay/drawByTcer")
            ? client_->call(operation,
                            {{"driving_licence", kLicence}, {"money", money}, {"alipay_card", "13911112222"},
                             {"draw_mode", "1"}, {"draw_pwd", "pw"}},
                            {kLicence, money, "13911112222", "1", "pw"})
            : client_->call(operation, {{"driving_licence", kLicence}, {"money", money}, {"draw_pwd", "pw"}},
                            {kLicence, money, "pw"});
    QCOMPARE(errorOf(reply), error);
    const QJsonObject after = balance();
    QCOMPARE(after.value(QStringLiteral("left_money_1")).toString(), left);
    QCOMPARE(after.value(QStringLiteral("check_money")).toString(), review);
    // The bound card stays in place whatever the withdrawal's outcome.
    QCOMPARE(after.value(QStringLiteral("bank_card")).toString(), kCard);
    if (error == 0) {
        // The withdrawal is the newest row, at state 0 while under review, with the reviewed
        // amount negated, e.g. "-100.50".
        const QJsonObject row = log(QStringLiteral("9223372036854775807")).first().toObject();
        QCOMPARE(row.value(QStringLiteral("state")).toInt(-1), 0);
        QCOMPARE(row.value(QStringLiteral("money")).toString(), QLatin1Char('-') + review);
        // The text names the Alipay account masked, or the card by its last four digits.
        QVERIFY(row.value(QStringLiteral("account_des")).toString().contains(
            operation == QLatin1String("Pay/drawByTcer") ? QStringLiteral("139****2222") : QStringLiteral("3445")));
    }
}

void OperatorWalletTest::alipayAccountIsMaskedByCharacters_data()
{
    // The account typed, and how the ledger names it ("" when the withdrawal is refused, error 8).
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("masked");
    // One character outside the Basic Multilingual Plane, held in a QString as two UTF-16 units;
    // the rows count it as one character.
    const QString emoji = QStringLiteral("😀");
    // Eleven characters: first three and last four kept, "****" between.
    QTest::newRow("phone number") << "13911112222" << "139****2222";
    // A mail address is masked in its part before the "@", the domain kept whole.
    QTest::newRow("mail address") << "ab😀c@example.cn" << "ab***@example.cn";
    // Nine characters: the first three, emoji included, and the last four are kept whole.
    QTest::newRow("emoji among the first kept") << "ab😀cdefgh" << "ab😀****efgh";
    QTest::newRow("emoji among the last kept") << "abcdefg😀" << "abc****efg😀";
    // The emoji falls in the masked middle and disappears entirely.
    QTest::newRow("emoji masked") << "abcd😀efgh" << "abc****efgh";
    // Four characters: only the first one is kept, then "***".
    QTest::newRow("short, emoji first") << "😀abc" << "😀***";
    // 100 emoji are accepted and masked as 3 + "****" + 4.
    QTest::newRow("100 emoji") << emoji.repeated(100) << emoji.repeated(3) + "****" + emoji.repeated(4);
    // 101 emoji exceed the accepted length, and the withdrawal is refused.
    QTest::newRow("101 emoji") << emoji.repeated(101) << "";
}

void OperatorWalletTest::alipayAccountIsMaskedByCharacters()
{
    QFETCH(QString, account);
    QFETCH(QString, masked);
    const QString phone = QStringLiteral("13900000009");
    QCOMPARE(errorOf(setPassword(QStringLiteral("Pay/setTcerDrawPwd2"), phone, sendCode(phone), QStringLiteral("pw"))), 0);
    server_->addWalletEntry(driver_, 1000, 1, QStringLiteral("收入"));
    const QJsonDocument reply = client_->call(QStringLiteral("Pay/drawByTcer"),
                                              {{"driving_licence", kLicence}, {"money", "1"}, {"alipay_card", account},
                                               {"draw_mode", "1"}, {"draw_pwd", "pw"}},
                                              {kLicence, "1", account, "1", "pw"});
    // An empty expected mask means refusal with 8; anything else must succeed.
    QCOMPARE(errorOf(reply), masked.isEmpty() ? 8 : 0);
    if (!masked.isEmpty()) {
        // Every character kept whole, none made up.
        QCOMPARE(log(QStringLiteral("9223372036854775807")).first().toObject().value(QStringLiteral("account_des")).toString(),
                 QStringLiteral("提现到支付宝(%1)").arg(masked));
    }
}

void OperatorWalletTest::reviewReturnsRejectedMoney()
{
    // 50.00 credited, then two withdrawals of 20.00 and 10.00 under review (state 0).
    server_->addWalletEntry(driver_, 5000, 1, QStringLiteral("收入"));
    const qint64 first = server_->addWalletEntry(driver_, -2000, 0, QStringLiteral("提现"));
    const qint64 second = server_->addWalletEntry(driver_, -1000, 0, QStringLiteral("提现"));
    // Money under review leaves the balance: 50.00 - 30.00 = 20.00, with 30.00 reported as
    // check_money.
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("20.00"));
    QCOMPARE(balance().value(QStringLiteral("check_money")).toString(), QStringLiteral("30.00"));
    // The first is approved and the second rejected.
    QVERIFY(server_->reviewWithdrawal(first, true));
    QVERIFY(server_->reviewWithdrawal(second, false));
    // A reviewed withdrawal cannot be reviewed again.
    QVERIFY(!server_->reviewWithdrawal(second, true));
    // The rejected 10.00 returns: 20.00 + 10.00 = 30.00, and nothing is left under review.
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("30.00"));
    QCOMPARE(balance().value(QStringLiteral("check_money")).toString(), QStringLiteral("0.00"));
    // The newest ledger row reads state 2 after the reviews.
    QCOMPARE(log(QStringLiteral("9223372036854775807")).first().toObject().value(QStringLiteral("state")).toInt(), 2);
}

void OperatorWalletTest::bankCardNeedsTheDriversOwnCode()
{
    auto bind = [&](const QString &code, const QString &card) {
        return errorOf(client_->call(QStringLiteral("Pay/setBankCard"),
                                     {{"driving_licence", kLicence}, {"vcode", code}, {"bank_card", card}},
                                     {kLicence, code, card}));
    };
    // A code sent to another phone does not bind.
    const QString foreign = sendCode(QStringLiteral("13900000009"));
    // Error 2: the code is checked against the driver's own mobile.
    QCOMPARE(bind(foreign, kCard), 2);
    // This call sends the code to the driver's mobile kMobile, read back below.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Pay/sendBankcardVcode"), {{"driving_licence", kLicence}}, {kLicence})), 0);
    const QString own = server_->lastSmsCode(kMobile);
    // This shorter number is refused with 10, and the code is not spent, since the next bind with
    // it succeeds.
    QCOMPARE(bind(own, QStringLiteral("62220202001122334")), 10);
    QCOMPARE(bind(own, kCard), 0);
    // The code is used up by a successful bind, so binding again fails with 2.
    QCOMPARE(bind(own, kCard), 2);
    QCOMPARE(balance().value(QStringLiteral("bank_card")).toString(), kCard);
}

void OperatorWalletTest::certifiedCardIsBoundWhenNoneIs_data()
{
    QTest::addColumn<QString>("boundBefore");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("boundAfter");
    // Differs from kCard only in its last digit, so the checks can tell the two apart.
    const QString certified = QStringLiteral("6222020200112233446");
    QTest::newRow("no card bound") << QString() << QStringLiteral("张师傅") << certified;
    // An earlier card is kept; certification does not replace it.
    QTest::newRow("a card bound before stays") << kCard << QStringLiteral("张师傅") << kCard;
    // With this name certification is refused, and no card is bound.
    QTest::newRow("certification refused") << QString() << QStringLiteral("李四") << QString();
}

void OperatorWalletTest::certifiedCardIsBoundWhenNoneIs()
{
    QFETCH(QString, boundBefore);
    QFETCH(QString, name);
    QFETCH(QString, boundAfter);
    // Binds boundBefore with a bank-card code first, when the row has one.
    if (!boundBefore.isEmpty()) {
        QCOMPARE(errorOf(client_->call(QStringLiteral("Pay/sendBankcardVcode"), {{"driving_licence", kLicence}}, {kLicence})), 0);
        const QString code = server_->lastSmsCode(kMobile);
        QCOMPARE(errorOf(client_->call(QStringLiteral("Pay/setBankCard"),
                                       {{"driving_licence", kLicence}, {"vcode", code}, {"bank_card", boundBefore}},
                                       {kLicence, code, boundBefore})),
                 0);
    }
    const QString id = QString::number(driver_);
    const QString idCard = QStringLiteral("11010519491231002x");
    const QString card = QStringLiteral("6222020200112233446");
    // sendCode moves the clock on, so this code is sent even after the bank-card code to the same
    // number.
    const QString code = sendCode(kMobile);
    const int error = errorOf(client_->call(QStringLiteral("Tc/Certification"),
                                            {{"id", id}, {"card", idCard}, {"vcode", code}, {"name", name}, {"cardID", card}},
                                            {id, idCard, code, card}));
    // Certification succeeds only in the rows named "张师傅".
    QCOMPARE(error == 0, name == QStringLiteral("张师傅"));
    // The wallet's card operations see the card fares are paid to.
    QCOMPARE(balance().value(QStringLiteral("bank_card")).toString(), boundAfter);
    // The control interface shows the same card as the app's balance call.
    QCOMPARE(server_->wallet(driver_).value(QStringLiteral("bank_card")).toString(), boundAfter);
}

void OperatorWalletTest::driversAreFoundByTheirOwnLicence()
{
    // An unknown or empty licence finds no driver: error 1.
    QCOMPARE(balance(QStringLiteral("000")).value(QStringLiteral("error")).toInt(), 1);
    QCOMPARE(balance(QString()).value(QStringLiteral("error")).toInt(), 1);
    // A second driver seeded with the same number gets one of its own; one seeded without gets its own too.
    DriverSeed other;
    other.mobile = QStringLiteral("13800000001");
    // Same licence as the first driver; the seeded driver is given a different one, checked below.
    other.drivingLicence = kLicence;
    const qint64 second = server_->seedDriver(other);
    other.mobile = QStringLiteral("13800000002");
    // No licence at all; one is still assigned.
    other.drivingLicence.clear();
    const qint64 third = server_->seedDriver(other);
    const QString secondLicence = server_->driverProfile(second).value(QStringLiteral("driving_licence")).toString();
    const QString thirdLicence = server_->driverProfile(third).value(QStringLiteral("driving_licence")).toString();
    QVERIFY(secondLicence != kLicence && !secondLicence.isEmpty());
    QVERIFY(thirdLicence != secondLicence && !thirdLicence.isEmpty());
    // The first driver keeps its own licence.
    QCOMPARE(server_->driverProfile(driver_).value(QStringLiteral("driving_licence")).toString(), kLicence);
    server_->addWalletEntry(second, 700, 1, QStringLiteral("收入"));
    // Crediting the second driver leaves the first at 0.00, so each licence reaches one wallet
    // only.
    QCOMPARE(balance().value(QStringLiteral("left_money_1")).toString(), QStringLiteral("0.00"));
    QCOMPARE(balance(secondLicence).value(QStringLiteral("left_money_1")).toString(), QStringLiteral("7.00"));
    // Nor can a driver take another's number through the personal information.
    auto updateProfile = [&](const QString &licence) {
        // Values in the order of the field names zipped with them below; the licence is the one
        // under test.
        const QStringList values{QString::number(second), "李师傅", "BJ0001", licence, "", "京B12345"};
        OperatorTestClient::Params params;
        for (int i = 0; i < values.size(); ++i)
            params.append({QStringList{"id", "name", "tc_name", "driving_licence", "card", "car_num"}.at(i), values.at(i)});
        return client_->call(QStringLiteral("Tc/reg"), params, values).object().value(QStringLiteral("error")).toInt(-1);
    };
    // Taking the first driver's licence is refused with 6.
    QCOMPARE(updateProfile(kLicence), 6);
    // Keeping its own licence passes, and the wallet stays reachable by it.
    QCOMPARE(updateProfile(secondLicence), 0);
    QCOMPARE(server_->driverProfile(second).value(QStringLiteral("driving_licence")).toString(), secondLicence);
    QCOMPARE(balance(secondLicence).value(QStringLiteral("left_money_1")).toString(), QStringLiteral("7.00"));
}

QTEST_MAIN(OperatorWalletTest)
#include "tst_operator_wallet.moc"
