/*
 * Keeps each driver's money as rows of a wallet_log ledger in whole fen, plus one wallets row per
 * driver with the bound card and the salted withdrawal password hash, its protecting phone and its
 * lock counters. No balance is stored: available sums the rows that are not rejected, so a
 * withdrawal debits the moment its row is written, and a rejection gives the money back by
 * changing only the row's state. Each driver operation first resolves the licence with driverOf
 * and returns its refusal unchanged. Both kinds of withdrawal go through withdraw, which checks
 * the amount, then the password and its lock, then the balance, and only then writes the row. Most
 * changes are reported through logLine.
 */
#include "WalletService.h"

#include "AccountService.h"
#include "Characters.h"
#include "OperatorClock.h"
#include "OperatorStore.h"
#include "PageStyle.h"

#include <QRegularExpression>

namespace OuxunOperator {

namespace {

// Ledger row states: creditOrder writes kDone, a withdrawal starts as kUnderReview, and review
// moves it to kDone or kRejected.
constexpr int kUnderReview = 0;
constexpr int kDone = 1;
constexpr int kRejected = 2;
// A withdrawal larger than this is refused whatever the balance (and keeps sums far from overflow).
constexpr qint64 kMaxWithdrawalFen = 100000000;  // one million yuan

// Keeps only the tail of a card number, counted as Characters counts, for descriptions and log
// lines.
QString lastDigits(const QString &text, int count) { return Characters::last(text, count); }

QString maskedAccount(const QString &account)
{
    // "138****0000", "ab***@example.com": enough for the driver to recognise it in the log. Counted in
    // characters, so that an emoji is kept or masked whole, never cut in two.
    const qsizetype at = account.indexOf(QLatin1Char('@'));
    if (at > 0 && Characters::count(QStringView(account).first(at)) > 2)
        return Characters::first(account, 2) + QStringLiteral("***") + account.mid(at);
    // An eleven-character phone number such as "13800001234" keeps three and four characters:
    // "138****1234".
    if (Characters::count(account) > 7)
        return Characters::first(account, 3) + QStringLiteral("****") + Characters::last(account, 4);
    return Characters::first(account, 1) + QStringLiteral("***");
}

} // namespace

WalletService::WalletService(OperatorStore &store, OperatorClock &clock, AccountService &accounts, QObject *parent)
    : QObject(parent), store_(store), clock_(clock), accounts_(accounts)
{
}

QByteArray WalletService::bankCardHelpPage()
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>银联提现问题</title>"
               "<style>body{margin:0;padding:12px 16px;background:#eeeeee;color:#333;font-family:%1;font-size:15px;line-height:1.6}"
               "h3{font-size:16px;margin:18px 0 6px;color:#227cba}p{margin:0 0 8px}</style></head><body>"
               "<h3>1. 提现多久到账？</h3><p>提现申请提交后进入审核，审核通过后3个工作日内到账，节假日顺延。</p>"
               "<h3>2. 可以提现到哪些银行卡？</h3><p>支持绑定本人名下的16位或19位银联借记卡，不支持信用卡。</p>"
               "<h3>3. 如何更换银行卡？</h3><p>在“提现申请”页面点击“更换”，输入新的卡号并通过短信验证码验证即可。</p>"
               "<h3>4. 审核不通过怎么办？</h3><p>审核不通过的金额会退回钱包余额，可在账户明细中查看，核对银行卡信息后重新申请。</p>"
               "<h3>5. 忘记提现密码？</h3><p>在提现页面点击“忘记提现密码？”，用设置密码时的密保手机接收验证码即可重新设置。</p>"
               "</body></html>")
        .arg(QLatin1String(kPageFontFamily))
        .toUtf8();
}

QString WalletService::yuanText(qint64 fen)
{
    // Sign and magnitude are handled apart so the division and remainder work on a positive
    // number: -1230 gives "-", 12 and 30, hence "-12.30".
    const qint64 magnitude = fen < 0 ? -fen : fen;
    return QStringLiteral("%1%2.%3")
        .arg(fen < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> WalletService::parseFen(const QString &yuan)
{
    // No sign, space or bare leading dot matches, so "-1", " 5" and ".5" give nothing. At most
    // nine integer digits keep the result below 10^11 fen.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(yuan);
    if (!match.hasMatch())
        return std::nullopt;
    QString decimals = match.captured(2);
    // One decimal is padded on the right: "3.5" becomes "50", so 3 * 100 + 50 = 350 fen; "3" gives
    // 300.
    while (decimals.size() < 2)
        decimals.append(QLatin1Char('0'));
    return match.captured(1).toLongLong() * 100 + decimals.toLongLong();
}

std::optional<WalletService::Driver> WalletService::driverOf(const QString &drivingLicence, QJsonObject *refusal) const
{
    // An empty licence is never queried, so it is refused as unknown. LIMIT 2 is enough to tell
    // one driver from several.
    const QList<QVariantMap> found =
        drivingLicence.isEmpty()
            ? QList<QVariantMap>()
            : store_.rows(QStringLiteral("SELECT id, mobile FROM drivers WHERE driving_licence = ? LIMIT 2"), {drivingLicence});
    // Two drivers under one number would see each other's money: neither gets an answer.
    if (found.size() != 1) {
        *refusal = AccountService::error(1, QStringLiteral("司机不存在"));
        return std::nullopt;
    }
    return Driver{found.first().value(QStringLiteral("id")).toLongLong(), found.first().value(QStringLiteral("mobile")).toString()};
}

qint64 WalletService::available(qint64 driverId) const
{
    // Every row that is not rejected counts. A credit of 5000, a withdrawal of -2000 under review
    // and one of -1000 rejected give 3000.
    return store_.scalar(QStringLiteral("SELECT COALESCE(SUM(money_fen), 0) FROM wallet_log WHERE driver_id = ? AND state <> ?"),
                         {driverId, kRejected})
        .toLongLong();
}

qint64 WalletService::underReview(qint64 driverId) const
{
    // The sum of pending withdrawals, negated so it reads positive: the -2000 above gives 2000.
    // Positive rows left under review are not counted.
    return -store_.scalar(QStringLiteral("SELECT COALESCE(SUM(money_fen), 0) FROM wallet_log"
                                         " WHERE driver_id = ? AND state = ? AND money_fen < 0"),
                          {driverId, kUnderReview})
                .toLongLong();
}

QJsonObject WalletService::logRow(const QVariantMap &row)
{
    return {{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("account_des"), row.value(QStringLiteral("account_des")).toString()},
            {QStringLiteral("money"), yuanText(row.value(QStringLiteral("money_fen")).toLongLong())},
            {QStringLiteral("state"), row.value(QStringLiteral("state")).toInt()},
            {QStringLiteral("create_time"), row.value(QStringLiteral("create_time")).toString()}};
}

QVariantMap WalletService::walletRow(qint64 driverId) const
{
    return store_.row(QStringLiteral("SELECT * FROM wallets WHERE driver_id = ?"), {driverId});
}

QJsonObject WalletService::balance(const QString &drivingLicence) const
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    const QVariantMap wallet = walletRow(driver->id);
    const bool hasPassword = !wallet.value(QStringLiteral("draw_pwd_hash")).toByteArray().isEmpty();
    return AccountService::ok({{QStringLiteral("left_money_1"), yuanText(available(driver->id))},
                               {QStringLiteral("check_money"), yuanText(underReview(driver->id))},
                               {QStringLiteral("draw_state"), hasPassword ? 1 : 0},
                               {QStringLiteral("bank_card"), wallet.value(QStringLiteral("bank_card")).toString()}});
}

QJsonArray WalletService::accountLog(const QString &drivingLicence, const QString &minId) const
{
    QJsonArray list;
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    bool ok = false;
    // The cursor must parse as an unsigned number. An empty or non-numeric minId returns an empty
    // list, not the first page.
    const quint64 below = minId.trimmed().toULongLong(&ok);
    if (!driver || !ok)
        return list;
    // A cursor above the qint64 range is clamped, so a huge value still lists the newest rows.
    // Each page holds up to kLogPage rows, newest first. The client passes the smallest id it
    // holds to get the next page.
    const qint64 limit = below > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(below);
    for (const QVariantMap &row : store_.rows(QStringLiteral("SELECT * FROM wallet_log WHERE driver_id = ? AND id < ?"
                                                             " ORDER BY id DESC LIMIT ?"),
                                              {driver->id, limit, kLogPage})) {
        list.append(logRow(row));
    }
    return list;
}

QJsonObject WalletService::checkPassword(qint64 driverId, const QString &password)
{
    const QVariantMap wallet = walletRow(driverId);
    const QByteArray stored = wallet.value(QStringLiteral("draw_pwd_hash")).toByteArray();
    // Without a password there is nothing to check, and no try is counted.
    if (stored.isEmpty())
        return AccountService::error(3, QStringLiteral("请先设置提现密码"));
    const qint64 now = clock_.nowMs();
    AccountService::PasswordTries tries{wallet.value(QStringLiteral("draw_pwd_failures")).toInt(),
                                        wallet.value(QStringLiteral("draw_pwd_locked_until_ms")).toLongLong()};
    using Try = AccountService::PasswordTry;
    // tryPassword decides from the stored counters and the clock whether the hash comparison runs
    // at all; the counters left in tries afterwards are what gets written back.
    const Try result = AccountService::tryPassword(tries, now, [&] {
        return AccountService::hashMatches(
            stored, AccountService::secretHash(password, wallet.value(QStringLiteral("draw_pwd_salt")).toByteArray()));
    });
    // While the lock holds, nothing is written, so further tries do not move the lock's end.
    if (result != Try::Locked)
        store_.exec(QStringLiteral("UPDATE wallets SET draw_pwd_failures = ?, draw_pwd_locked_until_ms = ? WHERE driver_id = ?"),
                    {tries.failures, tries.lockedUntilMs, driverId});
    if (result == Try::LockedNow)
        emit logLine(QStringLiteral("driver %1: the withdrawal password is locked after %2 wrong tries")
                         .arg(driverId)
                         .arg(AccountService::kPasswordTries));
    if (result == Try::Locked || result == Try::LockedNow)
        return AccountService::error(kDrawPasswordLocked, QStringLiteral("提现密码错误次数过多，请%1分钟后再试")
                                                               .arg(AccountService::lockedMinutes(tries, now)));
    // An empty object means the password is right; withdraw treats any non-empty reply as the
    // refusal to return.
    return result == Try::Right ? QJsonObject() : AccountService::error(4, QStringLiteral("提现密码错误"));
}

QJsonObject WalletService::withdraw(const Driver &driver, const QString &money, const QString &password,
                                    const QString &description)
{
    // The amount is checked first, so a malformed amount costs no password try. The password comes
    // before the balance, so a wrong password is reported even when the balance is too small.
    const auto fen = parseFen(money.trimmed());
    if (!fen || *fen <= 0 || *fen > kMaxWithdrawalFen)
        return AccountService::error(5, QStringLiteral("提现金额不正确"));
    if (const QJsonObject refused = checkPassword(driver.id, password); !refused.isEmpty())
        return refused;
    // A withdrawal under review already lowers available, so a second request is compared only
    // with what remains.
    if (*fen > available(driver.id))
        return AccountService::error(6, QStringLiteral("当前余额小于提现金额！"));
    // This negative row is the debit itself; no separate balance is updated.
    addEntry(driver.id, -*fen, kUnderReview, description);
    emit logLine(QStringLiteral("driver %1 asked to withdraw %2 yuan (%3)").arg(driver.id).arg(yuanText(*fen), description));
    return AccountService::ok();
}

QJsonObject WalletService::drawToBankCard(const QString &drivingLicence, const QString &money, const QString &password)
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    // The card must already be bound. Only its last four characters go into the ledger
    // description.
    const QString card = walletRow(driver->id).value(QStringLiteral("bank_card")).toString();
    if (card.isEmpty())
        return AccountService::error(7, QStringLiteral("请先绑定银行卡"));
    return withdraw(*driver, money, password, QStringLiteral("提现到银行卡(尾号%1)").arg(lastDigits(card, 4)));
}

QJsonObject WalletService::drawToAlipay(const QString &drivingLicence, const QString &money, const QString &alipayAccount,
                                        const QString &drawMode, const QString &password)
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    const QString account = alipayAccount.trimmed();
    // The account is trimmed and must be 1 to 100 characters long; the only draw mode accepted is
    // "1".
    if (account.isEmpty() || Characters::count(account) > 100)
        return AccountService::error(8, QStringLiteral("请输入正确的支付宝账号"));
    if (drawMode != QLatin1String("1"))
        return AccountService::error(9, QStringLiteral("提现方式不正确"));
    // The ledger description stores the masked account, never the full one.
    return withdraw(*driver, money, password, QStringLiteral("提现到支付宝(%1)").arg(maskedAccount(account)));
}

QJsonObject WalletService::sendBankCardCode(const QString &drivingLicence, const QString &peer)
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    // The code goes to the phone the driver registered with.
    return accounts_.sendSmsCode(driver->mobile, peer);
}

QJsonObject WalletService::setBankCard(const QString &drivingLicence, const QString &code, const QString &bankCard)
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    // Exactly 16 or 19 digits, nothing else.
    static const QRegularExpression card(QStringLiteral("^(\\d{16}|\\d{19})$"));
    if (!card.match(bankCard).hasMatch())
        return AccountService::error(10, QStringLiteral("请输入正确的银行卡卡号！"));
    // The code is checked against the driver's registered mobile, not against a number taken from
    // the request.
    if (const auto check = accounts_.checkSmsCode(driver->mobile, code, true); check != AccountService::SmsCheck::Passed)
        return AccountService::smsCodeRefusal(2, check);
    // Creates the wallets row if the driver has none; otherwise it replaces any card already
    // bound.
    store_.exec(QStringLiteral("INSERT INTO wallets(driver_id, bank_card) VALUES(?, ?)"
                               " ON CONFLICT(driver_id) DO UPDATE SET bank_card = excluded.bank_card"),
                {driver->id, bankCard});
    emit logLine(QStringLiteral("driver %1 bound the bank card ending %2").arg(driver->id).arg(lastDigits(bankCard, 4)));
    return AccountService::ok();
}

void WalletService::keepCertifiedCard(qint64 driverId, const QString &bankCard)
{
    // The conflict update applies only when the bound card is null or empty, so a card bound
    // earlier is kept.
    store_.exec(QStringLiteral("INSERT INTO wallets(driver_id, bank_card) VALUES(?, ?)"
                               " ON CONFLICT(driver_id) DO UPDATE SET bank_card = excluded.bank_card"
                               " WHERE COALESCE(wallets.bank_card, '') = ''"),
                {driverId, bankCard});
    // Read back to see which card is bound now. The line is also logged when the same card was
    // bound already.
    if (walletRow(driverId).value(QStringLiteral("bank_card")).toString() == bankCard)
        emit logLine(QStringLiteral("driver %1: the certified bank card ending %2 is the bound card").arg(driverId).arg(lastDigits(bankCard, 4)));
}

QJsonObject WalletService::storeDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                             const QString &password, bool replace)
{
    QJsonObject refusal;
    const auto driver = driverOf(drivingLicence, &refusal);
    if (!driver)
        return refusal;
    if (!AccountService::isPhoneNumber(mobile))
        return AccountService::error(11, QStringLiteral("手机号码格式不正确"));
    if (password.isEmpty())
        return AccountService::error(12, QStringLiteral("请输入提现密码"));
    const QVariantMap wallet = walletRow(driver->id);
    const bool hasPassword = !wallet.value(QStringLiteral("draw_pwd_hash")).toByteArray().isEmpty();
    // Setting refuses to overwrite an existing password. Changing when none exists works as a
    // first setting, with no phone to match.
    if (!replace && hasPassword)
        return AccountService::error(13, QStringLiteral("提现密码已设置"));
    // A forgotten password is replaced only through the phone that protects it.
    if (replace && hasPassword && wallet.value(QStringLiteral("draw_mobile")).toString() != mobile)
        return AccountService::error(14, QStringLiteral("请使用设置提现密码时的密保手机"));
    // On a first setting, the phone given here becomes draw_mobile, the phone a later change must
    // use.
    if (const auto check = accounts_.checkSmsCode(mobile, code, true); check != AccountService::SmsCheck::Passed)
        return AccountService::smsCodeRefusal(2, check);
    // A fresh salt each time, so the same password stored twice gives different hashes.
    const QByteArray salt = AccountService::newSalt();
    // A new password, proved by its phone, ends a lock.
    store_.exec(QStringLiteral("INSERT INTO wallets(driver_id, draw_mobile, draw_pwd_salt, draw_pwd_hash) VALUES(?, ?, ?, ?)"
                               " ON CONFLICT(driver_id) DO UPDATE SET draw_mobile = excluded.draw_mobile,"
                               " draw_pwd_salt = excluded.draw_pwd_salt, draw_pwd_hash = excluded.draw_pwd_hash,"
                               " draw_pwd_failures = 0, draw_pwd_locked_until_ms = 0"),
                {driver->id, mobile, salt, AccountService::secretHash(password, salt)});
    emit logLine(QStringLiteral("driver %1 %2 the withdrawal password").arg(driver->id).arg(replace ? QStringLiteral("replaced") : QStringLiteral("set")));
    return AccountService::ok();
}

QJsonObject WalletService::setDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                           const QString &password)
{
    return storeDrawPassword(drivingLicence, mobile, code, password, false);
}

QJsonObject WalletService::changeDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                              const QString &password)
{
    return storeDrawPassword(drivingLicence, mobile, code, password, true);
}

qint64 WalletService::addEntry(qint64 driverId, qint64 fen, int state, const QString &description)
{
    // Returns the new row's id, or 0 when the insert fails.
    if (!store_.exec(QStringLiteral("INSERT INTO wallet_log(driver_id, money_fen, state, account_des, create_time, created_ms)"
                                    " VALUES(?, ?, ?, ?, ?, ?)"),
                     {driverId, fen, state, description, OperatorClock::text(clock_.now()), clock_.nowMs()}))
        return 0;
    return store_.lastInsertId();
}

void WalletService::creditOrder(qint64 orderId)
{
    const QVariantMap order = store_.row(QStringLiteral("SELECT tcer_id, x_total_fee, award_fee, pay_mode FROM orders WHERE id = ?"), {orderId});
    const qint64 driverId = order.value(QStringLiteral("tcer_id")).toLongLong();
    // A missing order, or one with no driver, credits nothing.
    if (order.isEmpty() || driverId <= 0)
        return;
    // The passenger's cash is in the driver's hands already: only a fare paid online is money the
    // operator holds for the driver. The operator's award is owed whichever way the passenger paid.
    const bool online = order.value(QStringLiteral("pay_mode")).toInt() == 1;
    // Order amounts are kept in yuan with at most two decimals: rounding to fen is exact.
    const qint64 fen = (online ? qRound64(order.value(QStringLiteral("x_total_fee")).toDouble() * 100) : 0)
        + qRound64(order.value(QStringLiteral("award_fee")).toDouble() * 100);
    // An order with neither an online fare nor an award leaves no row.
    if (fen <= 0)
        return;
    // The order id is unique in the ledger: a second credit of one order is refused by the store.
    if (!store_.exec(QStringLiteral("INSERT OR IGNORE INTO wallet_log(driver_id, money_fen, state, account_des, order_id,"
                                    " create_time, created_ms) VALUES(?, ?, ?, ?, ?, ?, ?)"),
                     {driverId, fen, kDone, online ? QStringLiteral("订单收入(在线支付)") : QStringLiteral("鸥迅奖励"), orderId,
                      OperatorClock::text(clock_.now()), clock_.nowMs()}))
        return;
    emit logLine(QStringLiteral("order %1 credited %2 yuan to driver %3").arg(orderId).arg(yuanText(fen)).arg(driverId));
}

bool WalletService::review(qint64 entryId, bool approve)
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT state, money_fen FROM wallet_log WHERE id = ?"), {entryId});
    // Only a negative row still under review can be reviewed. A credit, an unknown id or a row
    // already reviewed returns false and changes nothing.
    if (row.isEmpty() || row.value(QStringLiteral("state")).toInt() != kUnderReview
        || row.value(QStringLiteral("money_fen")).toLongLong() >= 0)
        return false;
    // A rejection writes no refund row: available already leaves rejected rows out, so the money
    // is back once the state changes.
    store_.exec(QStringLiteral("UPDATE wallet_log SET state = ? WHERE id = ?"), {approve ? kDone : kRejected, entryId});
    emit logLine(QStringLiteral("withdrawal %1 %2").arg(entryId).arg(approve ? QStringLiteral("paid out") : QStringLiteral("rejected")));
    return true;
}

QJsonObject WalletService::describe(qint64 driverId) const
{
    QJsonArray rows;
    // Every row of the driver, unpaged, unlike accountLog.
    for (const QVariantMap &row : store_.rows(QStringLiteral("SELECT * FROM wallet_log WHERE driver_id = ? ORDER BY id DESC"), {driverId})) {
        rows.append(logRow(row));
    }
    const QVariantMap wallet = walletRow(driverId);
    return {{QStringLiteral("driver_id"), driverId},
            {QStringLiteral("left_money_1"), yuanText(available(driverId))},
            {QStringLiteral("check_money"), yuanText(underReview(driverId))},
            {QStringLiteral("has_draw_pwd"), !wallet.value(QStringLiteral("draw_pwd_hash")).toByteArray().isEmpty()},
            {QStringLiteral("bank_card"), wallet.value(QStringLiteral("bank_card")).toString()},
            {QStringLiteral("rows"), rows}};
}

} // namespace OuxunOperator
