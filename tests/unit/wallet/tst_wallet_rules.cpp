// The wallet's rules apart from the network: account-log rows as the driver sees them, the paging
// cursor, the card-number field, the checks of the withdrawal, binding and password forms, and the
// Alipay account each driver keeps.
#include "QZBindingBankCardController.h"
#include "QZMyWalletCell.h"
#include "QZMyWalletController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZWalletMoney.h"
#include "QZWithdrawalAlipayController.h"
#include "QZWithdrawalFormController.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

// Each case pairs a foo_data slot, which fills a table of rows, with a foo slot that QtTest runs
// once per row; most cases call static rule functions directly, and the two cell cases also lay
// out a real cell.
class WalletRulesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rowRendering_data();
    void rowRendering();
    void rowTitleFitsOrEndsInAnEllipsis_data();
    void rowTitleFitsOrEndsInAnEllipsis();
    void pagingCursor_data();
    void pagingCursor();
    void cardField_data();
    void cardField();
    void typedAmount_data();
    void typedAmount();
    void withdrawalChecks_data();
    void withdrawalChecks();
    void bindingChecks_data();
    void bindingChecks();
    void passwordChecks_data();
    void passwordChecks();
    void alipayAccountBelongsToItsDriver();

private:
    // Kept alive from initTestCase until the test object is destroyed, so every slot runs with it
    // in place.
    std::unique_ptr<TestHome> home_;
};

// QtTest calls initTestCase once, before the first test slot.
void WalletRulesTest::initTestCase() { home_ = std::make_unique<TestHome>(); }

void WalletRulesTest::rowRendering_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("statusShown");
    // Across the rows, a negative amount takes #52b666 and any other amount #2da8df. Only state 1
    // (number or string) hides the status and prefixes "+" to a non-negative amount. State 2 shows
    // its own message, an unlisted state such as 5 shows its bare number, and state 0, state 3 or
    // no state all show the first message.
    QTest::newRow("money leaving") << QVariantMap{{"money", "-50"}, {"state", 0}} << "-50.00" << "#52b666" << "审核中" << true;
    QTest::newRow("credit, done") << QVariantMap{{"money", "12.5"}, {"state", "1"}} << "+12.50" << "#2da8df" << "审核中" << false;
    QTest::newRow("credit under review") << QVariantMap{{"money", 12.5}, {"state", 0}} << "12.50" << "#2da8df" << "审核中" << true;
    QTest::newRow("rejected") << QVariantMap{{"money", "-3.05"}, {"state", 2}} << "-3.05" << "#52b666" << "审核不通过" << true;
    QTest::newRow("state 3") << QVariantMap{{"money", "1"}, {"state", 3}} << "1.00" << "#2da8df" << "审核中" << true;
    QTest::newRow("unknown state") << QVariantMap{{"money", "1"}, {"state", 5}} << "1.00" << "#2da8df" << "5" << true;
    QTest::newRow("no state") << QVariantMap{{"money", "1"}} << "1.00" << "#2da8df" << "审核中" << true;
    // A missing amount reads as zero, so with state 1 it becomes "+0.00".
    QTest::newRow("no money") << QVariantMap{{"state", 1}} << "+0.00" << "#2da8df" << "审核中" << false;
    // Read as fen, not as a single-precision number: no amount drifts by a fen.
    QTest::newRow("large amount") << QVariantMap{{"money", "16777217.01"}, {"state", 1}} << "+16777217.01" << "#2da8df"
                                  << "审核中" << false;
    // State 1 adds no "+" to a negative amount, and one fen keeps both decimals.
    QTest::newRow("a fen") << QVariantMap{{"money", "-0.01"}, {"state", 1}} << "-0.01" << "#52b666" << "审核中" << false;
}

// The pure render result and a real cell drawn from the same row are both checked, so the labels
// must match what render reports.
void WalletRulesTest::rowRendering()
{
    QFETCH(QVariantMap, row);
    QFETCH(QString, money);
    QFETCH(QString, colour);
    QFETCH(QString, status);
    QFETCH(bool, statusShown);
    // The title is added here rather than in each data row, because every row expects the same
    // title.
    row.insert("account_des", "订单收入(在线支付)");
    const QZMyWalletCell::Rendering r = QZMyWalletCell::render(row);
    QCOMPARE(r.money, money);
    QCOMPARE(r.moneyColor, colour);
    QCOMPARE(r.status, status);
    QCOMPARE(r.statusShown, statusShown);
    QCOMPARE(r.title, QString("订单收入(在线支付)"));

    QZMyWalletCell cell;
    cell.resize(375, 80);
    QZMyWalletCell::showMyWalletCell(&cell, IndexPath(0, 0), row);
    QCOMPARE(cell.moneyLabel()->text(), money);
    // QColor::name() gives lower-case #rrggbb, the same form the table uses.
    QCOMPARE(cell.moneyLabel()->palette().color(QPalette::WindowText).name(), colour);
    // isVisibleTo is used because the cell is never shown, so isVisible would be false for every
    // label.
    QCOMPARE(cell.statusLabel()->isVisibleTo(&cell), statusShown);
    // No time in the row: the current time shows.
    QCOMPARE(cell.timeLabel()->text().size(), 19);
}

void WalletRulesTest::rowTitleFitsOrEndsInAnEllipsis_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("whole");
    // The long title must be cut at all three widths, and the short one must fit whole at each.
    const QString longTitle = QStringLiteral("提现到支付宝(driver.account@example.com)");
    const QString shortTitle = QStringLiteral("鸥迅奖励");
    for (int width : {320, 375, 414}) {
        QTest::addRow("long title at %d", width) << width << longTitle << false;
        QTest::addRow("short title at %d", width) << width << shortTitle << true;
    }
}

void WalletRulesTest::rowTitleFitsOrEndsInAnEllipsis()
{
    QFETCH(int, width);
    QFETCH(QString, title);
    QFETCH(bool, whole);
    QZMyWalletCell cell;
    cell.resize(width, 80);
    // A twelve-digit negative amount with state 0 puts the widest money text and a shown status
    // label beside the title at the same time.
    QZMyWalletCell::showMyWalletCell(&cell, IndexPath(0, 0),
                                     {{"account_des", title}, {"money", "-123456789012.00"}, {"state", 0}});
    // A long amount shrinks to its width rather than being cut.
    QLabel *money = cell.moneyLabel();
    // The label's own fontMetrics are used, so a font shrunk to fit is the one measured.
    QVERIFY(money->fontMetrics().horizontalAdvance(money->text()) <= money->width());
    QLabel *label = cell.theTitleLabel();
    const QString shown = label->text();
    QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->width(), qPrintable(shown));
    // Clear of the amount on its right.
    QVERIFY(label->geometry().right() < cell.moneyLabel()->geometry().left());
    if (!whole) {
        // A screenshot is kept for each cut title, named by its width; mkpath creates the folder
        // if it is missing.
        QDir().mkpath(UiTest::screenshotFolder());
        cell.grab().save(QDir(UiTest::screenshotFolder()).filePath(QStringLiteral("wallet-row-%1.png").arg(width)));
    }
    if (whole) {
        QCOMPARE(shown, title);
    } else {
        // 0x2026 is the single ellipsis character, not three dots.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // chopped(1) drops the ellipsis, and what remains must be a prefix of the title, so only
        // the end is cut.
        QVERIFY(title.startsWith(shown.chopped(1)));
    }
}

void WalletRulesTest::pagingCursor_data()
{
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<qint64>("cursor");
    // An empty list gives cursor 0.
    QTest::newRow("empty list") << QVariantList{} << qint64(0);
    // The cursor is the id of the last row, not the largest: 160 then 152 gives 152. Ids may
    // arrive as numbers or strings.
    QTest::newRow("last id 152") << QVariantList{QVariantMap{{"id", 160}}, QVariantMap{{"id", "152"}}} << qint64(152);
    // Beyond 32 bits: the cursor is the whole 64-bit id.
    QTest::newRow("64-bit id") << QVariantList{QVariantMap{{"id", "4294967396"}}} << qint64(4294967396LL);
    // 9007199254740991 is 2^53 - 1, the largest integer a double holds exactly, so this double id
    // must convert without loss.
    QTest::newRow("id as a JSON number") << QVariantList{QVariantMap{{"id", 9007199254740991.0}}} << qint64(9007199254740991LL);
}

void WalletRulesTest::pagingCursor()
{
    QFETCH(QVariantList, rows);
    QFETCH(qint64, cursor);
    QCOMPARE(QZMyWalletController::nextCursor(rows), cursor);
    // The first-page cursor is the largest qint64, compared through its decimal text.
    QCOMPARE(QString::number(QZMyWalletController::kFirstPageCursor), QString("9223372036854775807"));
}

void WalletRulesTest::cardField_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement");
    // Each row replaces length characters at start in current by replacement, as a text field edit
    // does.
    QTest::addColumn<QString>("result");  // "refused" when the edit is refused
    QTest::newRow("first digit") << "" << 0 << 0 << "6" << "6";
    // Blanks go only between groups of four, so a full group of four gets no trailing blank.
    QTest::newRow("fourth digit, no trailing blank") << "622" << 3 << 0 << "2" << "6222";
    QTest::newRow("fifth digit") << "6222" << 4 << 0 << "0" << "6222 0";
    QTest::newRow("19 digits") << "6222 0202 0011 2233 44" << 22 << 0 << "5" << "6222 0202 0011 2233 445";
    // 19 digits is the most accepted, and a twentieth refuses the whole edit.
    QTest::newRow("a twentieth digit") << "6222 0202 0011 2233 445" << 23 << 0 << "6" << "refused";
    // Pasted blanks are dropped before regrouping, so already grouped text comes back unchanged.
    QTest::newRow("pasted with blanks") << "" << 0 << 0 << "6222 0202 0011 2233" << "6222 0202 0011 2233";
    QTest::newRow("pasted letter") << "6222" << 4 << 0 << "a" << "refused";
    // QChar::isDigit accepts a full-width digit, but this field refuses it.
    QTest::newRow("pasted full-width digit") << "6222" << 4 << 0 << "１" << "refused";
    // Removing the fifth digit also removes the blank before it, giving "6222".
    QTest::newRow("delete the last digit of a group") << "6222 0" << 5 << 1 << "" << "6222";
    // Removing index 1 of "6222 0202" leaves the digits 6220202, which regroup as "6220 202".
    QTest::newRow("delete in the middle") << "6222 0202" << 1 << 1 << "" << "6220 202";
}

void WalletRulesTest::cardField()
{
    QFETCH(QString, current);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    const auto text = QZBindingBankCardController::cardFieldText(current, start, length, replacement);
    // An empty optional means the edit was refused, and value_or maps it to the table's "refused".
    QCOMPARE(text.value_or(QStringLiteral("refused")), result);
}

void WalletRulesTest::typedAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("fen");  // -1: not an amount
    QTest::newRow("whole") << "100" << qint64(10000);
    QTest::newRow("two decimals") << "100.51" << qint64(10051);
    QTest::newRow("one decimal") << "0.1" << qint64(10);
    // As a double, 0.29 * 100 is 28.999..., so truncating it would give 28; the expected 29 rules
    // that out.
    QTest::newRow("float trap") << "0.29" << qint64(29);
    // Zero, with or without decimals, is not an amount.
    QTest::newRow("zero") << "0" << qint64(-1);
    QTest::newRow("zero with decimals") << "0.00" << qint64(-1);
    QTest::newRow("three decimals") << "1.001" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
    // The format is strict: digits, then optionally a point followed by one or two digits. An
    // exponent, blank, sign or trailing point all fail.
    QTest::newRow("exponent") << "1e2" << qint64(-1);
    QTest::newRow("blank around") << " 5" << qint64(-1);
    QTest::newRow("letters") << "abc" << qint64(-1);
    QTest::newRow("trailing point") << "5." << qint64(-1);
}

void WalletRulesTest::typedAmount()
{
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    QCOMPARE(QZWalletMoney::typedFen(text).value_or(-1), fen);
}

void WalletRulesTest::withdrawalChecks_data()
{
    QTest::addColumn<bool>("alipay");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // An empty message means every check passed. The account is checked only for Alipay, and
    // blanks are not trimmed, so "  " counts as an account.
    QTest::newRow("alipay, no account") << true << "" << "1" << "10" << "pw" << "请输入支付宝账号！";
    QTest::newRow("alipay, blanks are an account") << true << "  " << "1" << "10" << "pw" << "";
    QTest::newRow("card ignores the account") << false << "" << "1" << "10" << "pw" << "";
    QTest::newRow("no amount") << false << "" << "" << "10" << "pw" << "请输入提现金额！";
    QTest::newRow("zero") << true << "a@b.cn" << "0" << "10" << "pw" << "请输入提现金额！";
    QTest::newRow("three decimals") << false << "" << "1.234" << "10" << "pw" << "请输入提现金额！";
    QTest::newRow("not a number") << false << "" << "abc" << "10" << "pw" << "请输入提现金额！";
    QTest::newRow("the whole balance") << false << "" << "100.50" << "100.50" << "pw" << "";
    // An amount equal to the balance passes, but one fen more fails.
    QTest::newRow("a fen above") << false << "" << "100.51" << "100.50" << "pw" << "当前余额小于提现金额！";
    // 0.29 as a float is below 0.29 yuan: whole fen compare exactly.
    QTest::newRow("float trap") << false << "" << "0.29" << "0.29" << "pw" << "";
    // A missing balance is never enough, even for a single fen.
    QTest::newRow("balance missing") << false << "" << "0.01" << "" << "pw" << "当前余额小于提现金额！";
    QTest::newRow("no password") << true << "a@b.cn" << "1" << "10" << "" << "请输入提现密码！";
}

void WalletRulesTest::withdrawalChecks()
{
    QFETCH(bool, alipay);
    QFETCH(QString, account);
    QFETCH(QString, money);
    QFETCH(QString, balance);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // A card withdrawal passes nullptr, which is why the account column does not matter in those
    // rows.
    QCOMPARE(QZWithdrawalFormController::validationError(alipay ? &account : nullptr, money, balance, password), message);
}

void WalletRulesTest::bindingChecks_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no card") << "" << "123456" << "请输入银行卡！";
    // 17 digits is rejected, while 16 and 19 both pass.
    QTest::newRow("17 digits") << "62220202001122334" << "123456" << "请输入正确的银行卡卡号！";
    QTest::newRow("16 digits, no code") << "6222020200112233" << "" << "请输入验证码！";
    QTest::newRow("16 digits") << "6222020200112233" << "123456" << "";
    QTest::newRow("19 digits") << "6222020200112233445" << "123456" << "";
}

void WalletRulesTest::bindingChecks()
{
    QFETCH(QString, card);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QCOMPARE(QZBindingBankCardController::validationError(card, code), message);
}

void WalletRulesTest::passwordChecks_data()
{
    QTest::addColumn<QVariantMap>("form");
    QTest::addColumn<QString>("message");
    const QVariantMap good{{"phone", "13900000009"}, {"Vcode", "123456"}, {"password", "8888"}, {"againPassword", "8888"}};
    QTest::newRow("all set") << good << "";
    // Each row starts from a copy of good and breaks one field, so the message names that field
    // alone.
    QVariantMap f = good;
    f["phone"] = "1390000000";
    QTest::newRow("10 digits") << f << "请输入正确的手机号码!";
    f = good;
    f["Vcode"] = "";
    QTest::newRow("no code") << f << "请输入验证码!";
    f = good;
    f["password"] = "";
    // Both passwords are emptied so that they still match, leaving their emptiness as the only
    // fault.
    f["againPassword"] = "";
    QTest::newRow("no password") << f << "请输入提现密码!";
    f = good;
    f["againPassword"] = "88889";
    // "88889" starts with "8888" but still counts as a mismatch.
    QTest::newRow("one character more") << f << "两次输入的密码不一致，请重新输入!";
}

void WalletRulesTest::passwordChecks()
{
    QFETCH(QVariantMap, form);
    QFETCH(QString, message);
    QCOMPARE(QZSetWithdrawalPasswordController::validationError(form), message);
}

void WalletRulesTest::alipayAccountBelongsToItsDriver()
{
    QZWithdrawalAlipayController::rememberAccount("110101198001010011", "a@b.cn");
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount("110101198001010011"), QString("a@b.cn"));
    // Accounts are keyed by the driver's licence string: another licence, or an empty one, finds
    // nothing.
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount("110101198001010022"), QString());
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount(""), QString());
    // A text stored without its driver is shown to nobody.
    UserDefaults::standard().setValue("currentAlipayAccount", "old@b.cn");
    QCOMPARE(QZWithdrawalAlipayController::rememberedAccount("110101198001010011"), QString());
}

// QTEST_MAIN supplies main, creates the application object and runs the private slots in
// declaration order. The .moc include is needed because the Q_OBJECT class is declared in this
// .cpp.
QTEST_MAIN(WalletRulesTest)
#include "tst_wallet_rules.moc"
