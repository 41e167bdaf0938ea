/*
 * Keeps the driver accounts in the store's drivers, sms_codes and companies tables, and answers
 * the app's account requests with JSON replies of the form {error, errormsg, …}, where error 0
 * means success. A login hands out a random token and keeps only its SHA-256 hex; passwords are
 * kept as a salted PBKDF2 hash, and wrong tries are counted in the driver's row until tryPassword
 * locks them. SMS codes are stored hashed together with the mobile, limited per number, per peer
 * and in total, and only the newest code of a number is checked. Registration, SMS login, password
 * reset and certification all go through checkSmsCode, and registration creates its row through
 * seed.
 */
#include "AccountService.h"

#include "LogText.h"
#include "MediaLibrary.h"
#include "Messenger.h"
#include "OperatorClock.h"
#include "OperatorStore.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace OuxunOperator {

namespace {

// PBKDF2 rounds for every password hash; changing it makes every stored hash stop matching,
// because hashes are only recomputed, never migrated.
constexpr int kPasswordIterations = 4096;

// Login tokens and SMS codes are only ever compared as this lowercase hex digest, so the store
// never holds them in plain form.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Fills the buffer as count / 4 32-bit words from the system's random source: the 16 bytes
    // asked for here are 4 words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// A missing column or an SQL NULL gives an empty string, which the callers read as "not set".
QString text(const QVariantMap &row, const char *key) { return row.value(QLatin1String(key)).toString(); }

// Empty QR paths go out as JSON null rather than "".
QJsonValue pathOrNull(const QString &path) { return path.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(path); }

// Flags are derived rather than stored: hasPassword from a non-empty pwd_hash, loggedIn from a
// token hash, certified from a certified_ms above 0, and online and hasPosition only from the
// exact value 1.
DriverState toState(const QVariantMap &row)
{
    DriverState state;
    state.id = row.value(QStringLiteral("id")).toLongLong();
    state.mobile = text(row, "mobile");
    state.name = text(row, "name");
    state.cityId = row.value(QStringLiteral("city_id")).toLongLong();
    state.deviceId = text(row, "device_id");
    state.pushToken = text(row, "apns_token");
    state.hasPassword = !row.value(QStringLiteral("pwd_hash")).toByteArray().isEmpty();
    state.loggedIn = !text(row, "token_hash").isEmpty();
    state.online = row.value(QStringLiteral("online")).toInt() == 1;
    state.hasPosition = row.value(QStringLiteral("has_position")).toInt() == 1;
    state.latitude = row.value(QStringLiteral("lat")).toDouble();
    state.longitude = row.value(QStringLiteral("lng")).toDouble();
    state.duty = row.value(QStringLiteral("duty")).toInt();
    state.reportCity = row.value(QStringLiteral("report_city")).toInt();
    state.lastReportMs = row.value(QStringLiteral("last_report_ms")).toLongLong();
    state.udpAddress = QHostAddress(text(row, "udp_host"));
    state.udpPort = quint16(row.value(QStringLiteral("udp_port")).toInt());
    state.wxQr = text(row, "wx_qr");
    state.alipayQr = text(row, "alipay_qr");
    state.certified = row.value(QStringLiteral("certified_ms")).toLongLong() > 0;
    state.realName = text(row, "real_name");
    state.idCardMasked = text(row, "id_card_masked");
    state.bankCardMasked = text(row, "bank_card_masked");
    return state;
}

} // namespace

AccountService::AccountService(OperatorStore &store, OperatorClock &clock, Messenger &messenger, MediaLibrary &media,
                               QObject *parent)
    : QObject(parent), store_(store), clock_(clock), messenger_(messenger), media_(media)
{
}

// The error reply every request returns on refusal; the code is chosen per request, so the same
// number means different things in different requests.
QJsonObject AccountService::error(int code, const QString &message)
{
    return {{QStringLiteral("error"), code}, {QStringLiteral("errormsg"), message}};
}

// Adds the success fields to an existing reply, so a profile or other payload goes out with error
// 0 and an empty message.
QJsonObject AccountService::ok(QJsonObject reply)
{
    reply.insert(QStringLiteral("error"), 0);
    reply.insert(QStringLiteral("errormsg"), QString());
    return reply;
}

QByteArray AccountService::newSalt() { return randomBytes(16); }

QByteArray AccountService::secretHash(const QString &secret, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                              kPasswordIterations, 32);
}

// Folds the size difference and every byte difference into one value instead of returning at the
// first mismatch, so the loop runs over all the shorter length either way. An empty stored hash
// never matches, so a driver without a password can't log in with any password.
bool AccountService::hashMatches(const QByteArray &stored, const QByteArray &given)
{
    if (stored.isEmpty())
        return false;
    int difference = stored.size() ^ given.size();
    for (qsizetype i = 0; i < qMin(stored.size(), given.size()); ++i)
        difference |= stored.at(i) ^ given.at(i);
    return difference == 0;
}

bool AccountService::isPhoneNumber(const QString &mobile)
{
    // Eleven digits starting with 1, or a 0 followed by 10 or 11 digits; anything else, including
    // spaces or a leading +, is refused.
    static const QRegularExpression pattern(QStringLiteral("^(1\\d{10}|0\\d{10,11})$"));
    return pattern.match(mobile).hasMatch();
}

std::optional<DriverState> AccountService::state(qint64 id) const
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT * FROM drivers WHERE id = ?"), {id});
    if (row.isEmpty())
        return std::nullopt;
    return toState(row);
}

// Any driver holding this licence, or nullopt; callers compare the result with their own id to
// tell "free or mine" from "someone else's".
std::optional<qint64> AccountService::licenceHolder(const QString &drivingLicence) const
{
    const QVariant id = store_.scalar(QStringLiteral("SELECT id FROM drivers WHERE driving_licence = ? LIMIT 1"), {drivingLicence});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

std::optional<qint64> AccountService::idOfMobile(const QString &mobile) const
{
    const QVariant id = store_.scalar(QStringLiteral("SELECT id FROM drivers WHERE mobile = ?"), {mobile});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

QList<DriverState> AccountService::all() const
{
    QList<DriverState> result;
    for (const QVariantMap &row : store_.rows(QStringLiteral("SELECT * FROM drivers ORDER BY id")))
        result.append(toState(row));
    return result;
}

// An empty object when the driver doesn't exist; every value except id and city_id goes out as a
// string, and haspwd is "0" or "1".
QJsonObject AccountService::profile(qint64 id) const
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT * FROM drivers WHERE id = ?"), {id});
    if (row.isEmpty())
        return {};
    QJsonObject profile;
    profile.insert(QStringLiteral("id"), id);
    for (const char *key : {"mobile", "name", "head_img", "sex", "driving_licence", "simple_name", "tc_name",
                            "car_num", "area", "car_type", "check_bz", "check_head", "device_type", "type",
                            "pop_code"})
        profile.insert(QLatin1String(key), text(row, key));
    profile.insert(QStringLiteral("haspwd"),
                   row.value(QStringLiteral("pwd_hash")).toByteArray().isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    profile.insert(QStringLiteral("city_id"), row.value(QStringLiteral("city_id")).toLongLong());
    profile.insert(QStringLiteral("wx_qr"), pathOrNull(text(row, "wx_qr")));
    profile.insert(QStringLiteral("alipay_qr"), pathOrNull(text(row, "alipay_qr")));
    return profile;
}

// An empty password clears both salt and hash, which leaves the driver with no password; any other
// gets a fresh 16-byte salt, so the same password never gives the same stored hash twice.
void AccountService::setPassword(qint64 id, const QString &password)
{
    if (password.isEmpty()) {
        store_.exec(QStringLiteral("UPDATE drivers SET pwd_salt = NULL, pwd_hash = NULL WHERE id = ?"), {id});
        return;
    }
    const QByteArray salt = newSalt();
    store_.exec(QStringLiteral("UPDATE drivers SET pwd_salt = ?, pwd_hash = ? WHERE id = ?"),
                {salt, secretHash(password, salt), id});
}

bool AccountService::passwordMatches(const QVariantMap &row, const QString &password) const
{
    // Recomputes the hash with the row's own salt; a row without a hash fails in hashMatches
    // whatever the password is.
    return hashMatches(row.value(QStringLiteral("pwd_hash")).toByteArray(),
                       secretHash(password, row.value(QStringLiteral("pwd_salt")).toByteArray()));
}

// Renders two generated payment codes at fixed paths per driver, so calling it again overwrites
// the same two files.
void AccountService::givePaymentCodes(qint64 id)
{
    const QString alipay = QStringLiteral("upload/qr/%1/alipay.png").arg(id);
    const QString wx = QStringLiteral("upload/qr/%1/wx.png").arg(id);
    media_.put(QStringLiteral("taxi"), alipay, "image/png",
               MediaLibrary::renderPaymentCode(QStringLiteral("alipay:%1").arg(id), QColor(22, 119, 255)));
    media_.put(QStringLiteral("taxi"), wx, "image/png",
               MediaLibrary::renderPaymentCode(QStringLiteral("wxpay:%1").arg(id), QColor(7, 193, 96)));
    store_.exec(QStringLiteral("UPDATE drivers SET alipay_qr = ?, wx_qr = ? WHERE id = ?"), {alipay, wx, id});
}

qint64 AccountService::seed(const DriverSeed &seed)
{
    // 0 is the failure value for every caller.
    if (seed.mobile.isEmpty())
        return 0;
    // An existing mobile keeps its id and row and only gets its fields updated below.
    qint64 id = idOfMobile(seed.mobile).value_or(0);
    if (!id) {
        // New ids start above 10000: with an empty table MAX(id) is NULL, reads as 0, and the
        // first driver gets 10001; after that each one is the highest id plus one.
        id = qMax<qint64>(store_.scalar(QStringLiteral("SELECT MAX(id) FROM drivers")).toLongLong(), 10000) + 1;
        if (!store_.exec(QStringLiteral("INSERT INTO drivers(id, mobile, sex, head_img, area, car_type, check_bz,"
                                        " check_head, device_type, type, pop_code, created_ms)"
                                        " VALUES(?, ?, '1', '', '0', '1', '1', '1', '10', '1', ?, ?)"),
                         {id, seed.mobile, QStringLiteral("OX%1").arg(id), clock_.nowMs()}))
            return 0;
    }
    QString licence = seed.drivingLicence;
    if (licence.isEmpty())
        licence = store_.scalar(QStringLiteral("SELECT driving_licence FROM drivers WHERE id = ?"), {id}).toString();
    // A licence that is empty or already held by another driver is replaced by a generated one
    // built from the id, e.g. id 10001 gives "110101198000010001", so the licence stays unique.
    if (licence.isEmpty() || licenceHolder(licence).value_or(id) != id)
        licence = QStringLiteral("1101011980%1").arg(id, 8, 10, QLatin1Char('0'));
    // A company name the table doesn't know leaves simple_name empty.
    const QVariantMap company = store_.row(QStringLiteral("SELECT simple_name FROM companies WHERE tc_name = ?"), {seed.tcName});
    store_.exec(QStringLiteral("UPDATE drivers SET name = ?, city_id = ?, car_num = ?, tc_name = ?, simple_name = ?,"
                               " driving_licence = ? WHERE id = ?"),
                {seed.name, seed.cityId, seed.carNum, seed.tcName, text(company, "simple_name"), licence, id});
    if (!seed.token.isEmpty()) {
        store_.exec(QStringLiteral("UPDATE drivers SET token_hash = ?, device_id = ? WHERE id = ?"),
                    {sha256Hex(seed.token), seed.deviceId, id});
    }
    // Always called, so seeding without a password removes any password the driver had.
    setPassword(id, seed.password);
    if (seed.paymentCodes)
        givePaymentCodes(id);
    emit logLine(QStringLiteral("driver %1 seeded: mobile %2, city %3").arg(id).arg(seed.mobile).arg(seed.cityId));
    return id;
}

// Shared by every login path: it replaces any earlier token, so only the newest login's token
// passes tokenLogin.
QJsonObject AccountService::issueLogin(qint64 id, const QString &deviceId)
{
    const QVariantMap row =
        store_.row(QStringLiteral("SELECT token_hash, device_id FROM drivers WHERE id = ?"), {id});
    const QString oldDevice = text(row, "device_id");
    // Only a live login bound to a different, non-empty device is notified; logging in again on
    // the same device changes nothing but the token.
    if (!text(row, "token_hash").isEmpty() && !oldDevice.isEmpty() && oldDevice != deviceId) {
        // The other device learns it is logged out, by datagram and push, before its push token goes.
        messenger_.both(id, Messenger::loggedInElsewhere());
        store_.exec(QStringLiteral("UPDATE drivers SET apns_token = NULL WHERE id = ?"), {id});
        emit logLine(QStringLiteral("driver %1 logged in on another device; the old one was told").arg(id));
    }
    // 16 random bytes as 32 hex characters; the plain token leaves only in this reply, the store
    // keeps its hash.
    const QString token = QString::fromLatin1(randomBytes(16).toHex());
    store_.exec(QStringLiteral("UPDATE drivers SET token_hash = ?, device_id = ? WHERE id = ?"),
                {sha256Hex(token), deviceId, id});
    QJsonObject reply = ok(profile(id));
    reply.insert(QStringLiteral("login_token"), token);
    return reply;
}

// Checks in order: known mobile (error 1), a password set (error 3), then the password with its
// lockout (error 2 or the lock error).
QJsonObject AccountService::login(const QString &mobile, const QString &password, const QString &deviceId)
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT * FROM drivers WHERE mobile = ?"), {mobile});
    if (row.isEmpty())
        return error(1, QStringLiteral("该手机号尚未注册"));
    if (row.value(QStringLiteral("pwd_hash")).toByteArray().isEmpty())
        return error(3, QStringLiteral("您还未设置登录密码，请使用验证码登录"));
    if (const QJsonObject refused = checkLoginPassword(row, password, 2, QStringLiteral("密码错误"), QStringLiteral("，或使用验证码登录"));
        !refused.isEmpty())
        return refused;
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    emit logLine(QStringLiteral("driver %1 logged in with the password").arg(id));
    return issueLogin(id, deviceId);
}

QJsonObject AccountService::tokenLogin(const QString &mobile, const QString &token, const QString &deviceId,
                                       const QString &pushToken)
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT * FROM drivers WHERE mobile = ?"), {mobile});
    if (row.isEmpty())
        return error(1, QStringLiteral("账号不存在，请重新登录"));
    const QString stored = text(row, "token_hash");
    // An empty stored hash or empty token fails before hashing, so a driver who never logged in
    // can't pass with any token.
    if (stored.isEmpty() || token.isEmpty() || stored != sha256Hex(token))
        return error(2, QStringLiteral("登录已失效，请重新登录"));
    const QString boundDevice = text(row, "device_id");
    // A token is bound to its device: the same token from another device gets error 1000 and
    // changes nothing.
    if (!boundDevice.isEmpty() && boundDevice != deviceId)
        return error(1000, QStringLiteral("您的账号已在其他设备登录，请重新登录"));
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // The push token is replaced on every token login, including by an empty one.
    store_.exec(QStringLiteral("UPDATE drivers SET device_id = ?, apns_token = ? WHERE id = ?"), {deviceId, pushToken, id});
    QJsonObject reply = ok(profile(id));
    reply.insert(QStringLiteral("login_token"), token);
    return reply;
}

// Counts every row, expired or not, since nothing is purged here.
int AccountService::codesKept() const
{
    return store_.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_codes")).toInt();
}

void AccountService::removeExpiredCodes()
{
    // Purged on each send and check, so expired codes never match and don't count towards the
    // limits.
    store_.exec(QStringLiteral("DELETE FROM sms_codes WHERE created_ms < ?"), {clock_.nowMs() - kSmsCodeLifetimeMs});
}

QJsonObject AccountService::sendSmsCode(const QString &mobile, const QString &peer)
{
    // Checks in order: the number's form, one code per number per resend interval, then the
    // per-peer and total caps; only then is a code made and stored.
    if (!isPhoneNumber(mobile))
        return error(1, QStringLiteral("手机号码格式不正确"));
    removeExpiredCodes();
    const qint64 now = clock_.nowMs();
    // One code a minute to a number, as the app's resend countdown asks for them.
    const QVariant last = store_.scalar(QStringLiteral("SELECT MAX(created_ms) FROM sms_codes WHERE mobile = ?"), {mobile});
    // MAX over no rows is NULL, which means no earlier code and no wait.
    if (!last.isNull() && last.isValid() && now - last.toLongLong() < kSmsResendMs) {
        // Rounds the rest up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2.
        const qint64 waitSeconds = (kSmsResendMs - (now - last.toLongLong()) + 999) / 1000;
        return error(2, QStringLiteral("验证码发送过于频繁，请%1秒后再试").arg(waitSeconds));
    }
    // A peer asks for a few codes in a lifetime, whatever the numbers; and the codes alive at once stay
    // bounded whoever asks, so that nobody fills the store.
    const qint64 fromPeer = store_.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_codes WHERE peer = ? AND created_ms >= ?"),
                                          {peer, now - kSmsCodeLifetimeMs})
                                .toLongLong();
    if (fromPeer >= kSmsCodesPerPeer
        || store_.scalar(QStringLiteral("SELECT COUNT(*) FROM sms_codes")).toLongLong() >= kSmsCodesKept) {
        emit logLine(QStringLiteral("SMS to %1 refused: too many codes asked for from %2").arg(mobile, cutForLog(peer)));
        return error(3, QStringLiteral("获取验证码过于频繁，请稍后再试"));
    }
    // A number from 0 to 999999 padded to six digits, e.g. 4271 becomes "004271".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    store_.exec(QStringLiteral("INSERT INTO sms_codes(mobile, code_hash, created_ms, peer) VALUES(?, ?, ?, ?)"),
                {mobile, sha256Hex(mobile + QLatin1Char(':') + code), now, peer});
    sms_.append({now, mobile, code});
    // The SMS gateway of the stand-in is its log.
    emit logLine(QStringLiteral("SMS to %1: 【鸥迅】您的验证码是%2，10分钟内有效。").arg(mobile, code));
    emit smsSent(mobile, code);
    return ok();
}

// Passed only for the right, unused, unspent newest code. Each wrong try counts against that code,
// and the try that reaches kSmsCodeTries already answers Spent. A used code answers Wrong without
// counting a failure.
AccountService::SmsCheck AccountService::checkSmsCode(const QString &mobile, const QString &code, bool consume)
{
    removeExpiredCodes();
    // Only the newest code counts: one spent by wrong tries does not hand the guessing on to an older one.
    const QVariantMap row = store_.row(
        QStringLiteral("SELECT rowid AS rid, code_hash, used, failures FROM sms_codes WHERE mobile = ?"
                       " ORDER BY created_ms DESC, rowid DESC LIMIT 1"),
        {mobile});
    if (row.isEmpty())
        return SmsCheck::Wrong;
    const QVariant rowId = row.value(QStringLiteral("rid"));
    const int failures = row.value(QStringLiteral("failures")).toInt();
    // A spent code stays refused until it expires or a newer one is sent, even when the right code
    // comes.
    if (failures >= kSmsCodeTries)
        return SmsCheck::Spent;
    if (row.value(QStringLiteral("used")).toInt() != 0)
        return SmsCheck::Wrong;
    if (code.isEmpty() || text(row, "code_hash") != sha256Hex(mobile + QLatin1Char(':') + code)) {
        store_.exec(QStringLiteral("UPDATE sms_codes SET failures = failures + 1 WHERE rowid = ?"), {rowId});
        if (failures + 1 < kSmsCodeTries)
            return SmsCheck::Wrong;
        emit logLine(QStringLiteral("the SMS code of %1 is spent after %2 wrong tries").arg(mobile).arg(kSmsCodeTries));
        return SmsCheck::Spent;
    }
    // consume false leaves the code usable, so it can be checked again later.
    if (consume)
        store_.exec(QStringLiteral("UPDATE sms_codes SET used = 1 WHERE rowid = ?"), {rowId});
    return SmsCheck::Passed;
}

QJsonObject AccountService::smsCodeRefusal(int code, SmsCheck check)
{
    return error(code, check == SmsCheck::Spent ? QStringLiteral("验证码错误次数过多，请重新获取验证码")
                                                : QStringLiteral("验证码错误或已过期"));
}

// Whole minutes left, rounded up: 61000 ms left gives (61000 + 59999) / 60000 = 2; a lock already
// past gives 0.
int AccountService::lockedMinutes(const PasswordTries &tries, qint64 nowMs)
{
    if (tries.lockedUntilMs <= nowMs)
        return 0;
    return int((tries.lockedUntilMs - nowMs + 59999) / 60000);
}

// Changes tries in place. A locked account isn't checked at all; a right password clears the
// count; the wrong try that reaches kPasswordTries resets the count to 0 and sets the lock until
// now plus kPasswordLockMs.
AccountService::PasswordTry AccountService::tryPassword(PasswordTries &tries, qint64 nowMs,
                                                       const std::function<bool()> &matches)
{
    if (lockedMinutes(tries, nowMs) > 0)
        return PasswordTry::Locked;
    if (matches()) {
        tries = {};
        return PasswordTry::Right;
    }
    if (++tries.failures < kPasswordTries)
        return PasswordTry::Wrong;
    tries = {0, nowMs + kPasswordLockMs};
    return PasswordTry::LockedNow;
}

QJsonObject AccountService::checkLoginPassword(const QVariantMap &row, const QString &password, int wrongError,
                                               const QString &wrongText, const QString &lockedHint)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const qint64 now = clock_.nowMs();
    PasswordTries tries{row.value(QStringLiteral("pwd_failures")).toInt(),
                        row.value(QStringLiteral("pwd_locked_until_ms")).toLongLong()};
    // matches runs only when tryPassword gets past the lock check, so a locked account costs no
    // PBKDF2 work.
    const PasswordTry result = tryPassword(tries, now, [&] { return passwordMatches(row, password); });
    // Locked is the only result that changed nothing, so every other result is written back,
    // including a reset after a right password.
    if (result != PasswordTry::Locked)
        store_.exec(QStringLiteral("UPDATE drivers SET pwd_failures = ?, pwd_locked_until_ms = ? WHERE id = ?"),
                    {tries.failures, tries.lockedUntilMs, id});
    if (result == PasswordTry::LockedNow)
        emit logLine(QStringLiteral("driver %1: the login password is locked after %2 wrong tries").arg(id).arg(kPasswordTries));
    if (result == PasswordTry::Locked || result == PasswordTry::LockedNow)
        return error(kPasswordLocked,
                     QStringLiteral("密码错误次数过多，请%1分钟后再试%2").arg(lockedMinutes(tries, now)).arg(lockedHint));
    // An empty object means the password passed; callers test isEmpty to go on.
    return result == PasswordTry::Right ? QJsonObject() : error(wrongError, wrongText);
}

QJsonObject AccountService::validateSmsLogin(const QString &mobile, const QString &deviceId, const QString &code)
{
    const auto id = idOfMobile(mobile);
    // An unregistered number keeps its code: the registration form sends it again.
    if (const SmsCheck check = checkSmsCode(mobile, code, id.has_value()); check != SmsCheck::Passed)
        return smsCodeRefusal(1, check);
    if (!id) {
        // "checked" "0" tells the app the code was right but the number has no account yet.
        return ok({{QStringLiteral("checked"), QStringLiteral("0")}, {QStringLiteral("mobile"), mobile}});
    }
    emit logLine(QStringLiteral("driver %1 logged in with an SMS code").arg(*id));
    QJsonObject reply = issueLogin(*id, deviceId);
    reply.insert(QStringLiteral("checked"), QStringLiteral("1"));
    return reply;
}

QJsonObject AccountService::registerDriver(const QHash<QString, QString> &fields)
{
    const QString mobile = fields.value(QStringLiteral("mobile"));
    if (!isPhoneNumber(mobile))
        return error(1, QStringLiteral("手机号码格式不正确"));
    if (idOfMobile(mobile))
        return error(2, QStringLiteral("该手机号已注册，请直接登录"));
    // Every one of these fields must hold more than blanks; the city is optional.
    for (const char *key : {"name", "tc_name", "driving_licence", "car_num", "pwd"}) {
        if (fields.value(QLatin1String(key)).trimmed().isEmpty())
            return error(4, QStringLiteral("请填写完整的注册信息"));
    }
    // The wallet finds a driver by this number: it belongs to one driver only.
    if (licenceHolder(fields.value(QStringLiteral("driving_licence"))))
        return error(6, QStringLiteral("该证件号已注册，请直接登录"));
    // The code is checked and spent only after the form has passed, so a form mistake doesn't use
    // it up.
    if (const SmsCheck check = checkSmsCode(mobile, fields.value(QStringLiteral("vcode")), true); check != SmsCheck::Passed)
        return smsCodeRefusal(3, check);
    bool cityOk = false;
    qint64 city = fields.value(QStringLiteral("city_id")).toLongLong(&cityOk);
    // A missing, unreadable or non-positive city falls back to 131.
    if (!cityOk || city <= 0)
        city = 131;
    DriverSeed seed;
    seed.mobile = mobile;
    seed.password = fields.value(QStringLiteral("pwd"));
    seed.cityId = city;
    seed.name = fields.value(QStringLiteral("name"));
    seed.carNum = fields.value(QStringLiteral("car_num"));
    seed.tcName = fields.value(QStringLiteral("tc_name"));
    seed.drivingLicence = fields.value(QStringLiteral("driving_licence"));
    const qint64 id = this->seed(seed);
    // seed answers 0 when the insert fails.
    if (!id)
        return error(5, QStringLiteral("注册失败，请稍后再试"));
    emit logLine(QStringLiteral("driver %1 registered (%2)").arg(id).arg(mobile));
    return issueLogin(id, fields.value(QStringLiteral("device_id")));
}

// nullopt for text that isn't a number as well as for an id with no row.
std::optional<qint64> AccountService::driverOf(const QString &driverId) const
{
    bool ok = false;
    const qint64 id = driverId.toLongLong(&ok);
    if (!ok || !state(id))
        return std::nullopt;
    return id;
}

QJsonObject AccountService::renewLogin(qint64 id)
{
    const QVariantMap row = store_.row(QStringLiteral("SELECT device_id FROM drivers WHERE id = ?"), {id});
    // Issues a new token for the device already bound, so the app's old token stops working and no
    // logged-elsewhere notice is sent.
    return issueLogin(id, text(row, "device_id"));
}

QJsonObject AccountService::setLoginPassword(const QString &driverId, const QString &password)
{
    const auto id = driverOf(driverId);
    if (!id)
        return error(1, QStringLiteral("司机不存在"));
    if (password.isEmpty())
        return error(2, QStringLiteral("请输入新密码"));
    // Only a first password is set this way: a password in place is changed with the old one or
    // reset with an SMS code.
    if (state(*id)->hasPassword)
        return error(3, QStringLiteral("您已设置过登录密码，请使用修改密码"));
    setPassword(*id, password);
    emit logLine(QStringLiteral("driver %1 set a login password").arg(*id));
    return ok();
}

QJsonObject AccountService::changeLoginPassword(const QString &driverId, const QString &oldPassword,
                                                const QString &newPassword)
{
    const auto id = driverOf(driverId);
    if (!id)
        return error(1, QStringLiteral("司机不存在"));
    const QVariantMap row = store_.row(QStringLiteral("SELECT * FROM drivers WHERE id = ?"), {*id});
    // The old password goes through the same lockout as a login, so wrong tries here count towards
    // the same lock.
    if (const QJsonObject refused = checkLoginPassword(row, oldPassword, 2, QStringLiteral("旧密码错误"), QString());
        !refused.isEmpty())
        return refused;
    // Checked only after the old password, whose tries have by then been written back.
    if (newPassword.isEmpty())
        return error(3, QStringLiteral("请输入新密码"));
    setPassword(*id, newPassword);
    emit logLine(QStringLiteral("driver %1 changed the login password").arg(*id));
    return renewLogin(*id);
}

// Needs no old password; the code is checked last, so an unknown number or empty password doesn't
// spend it.
QJsonObject AccountService::resetLoginPassword(const QString &mobile, const QString &code, const QString &newPassword)
{
    const auto id = idOfMobile(mobile);
    if (!id)
        return error(1, QStringLiteral("该手机号尚未注册"));
    if (newPassword.isEmpty())
        return error(3, QStringLiteral("请输入新密码"));
    if (const SmsCheck check = checkSmsCode(mobile, code, true); check != SmsCheck::Passed)
        return smsCodeRefusal(2, check);
    // The phone proves the driver: a new password ends a lock.
    setPassword(*id, newPassword);
    store_.exec(QStringLiteral("UPDATE drivers SET pwd_failures = 0, pwd_locked_until_ms = 0 WHERE id = ?"), {*id});
    emit logLine(QStringLiteral("driver %1 reset the login password with an SMS code").arg(*id));
    return ok();
}

QJsonObject AccountService::updateProfile(const QString &driverId, const QString &name, const QString &tcName,
                                          const QString &drivingLicence, const QString &carNum, const QString &cityId)
{
    const auto id = driverOf(driverId);
    if (!id)
        return error(1, QStringLiteral("司机不存在"));
    // Each of the four text fields must hold more than blanks; the city may be empty.
    for (const QString &value : {name, tcName, drivingLicence, carNum}) {
        if (value.trimmed().isEmpty())
            return error(4, QStringLiteral("请填写完整的信息"));
    }
    // The wallet finds a driver by this number: it stays with one driver only.
    if (licenceHolder(drivingLicence).value_or(*id) != *id)
        return error(6, QStringLiteral("该证件号已被其他司机使用"));
    bool cityOk = false;
    const qint64 city = cityId.toLongLong(&cityOk);
    // A company code the operator does not know keeps an empty short name, as at registration.
    const QVariantMap company =
        store_.row(QStringLiteral("SELECT simple_name FROM companies WHERE tc_name = ?"), {tcName});
    store_.exec(QStringLiteral("UPDATE drivers SET name = ?, tc_name = ?, simple_name = ?, driving_licence = ?,"
                               " car_num = ?, city_id = CASE WHEN ? THEN ? ELSE city_id END WHERE id = ?"),
                {name, tcName, text(company, "simple_name"), drivingLicence, carNum, cityOk && city > 0, city, *id});
    emit logLine(QStringLiteral("driver %1 updated the personal information (%2, company %3)").arg(*id).arg(cutForLog(carNum), cutForLog(tcName)));
    // A new token comes back with the updated profile.
    return renewLogin(*id);
}

// Accepts 15 digits without a check, or 17 digits followed by a digit or X checked by its weighted
// sum.
bool AccountService::isIdCardNumber(const QString &number)
{
    static const QRegularExpression oldForm(QStringLiteral("^\\d{15}$"));
    static const QRegularExpression newForm(QStringLiteral("^\\d{17}[\\dXx]$"));
    if (oldForm.match(number).hasMatch())
        return true;
    if (!newForm.match(number).hasMatch())
        return false;
    // GB 11643: the weighted sum of the first 17 digits picks the check character.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (number.at(i).unicode() - '0') * weights[i];
    // sum % 11 indexes the check characters: a remainder of 0 needs '1', 2 needs 'X'. A lowercase
    // x passes through toUpper.
    return number.at(17).toUpper() == QLatin1Char(checks[sum % 11]);
}

// Accepts 16 or 19 digits whose Luhn sum ends in 0.
bool AccountService::isBankCardNumber(const QString &number)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{16}|\\d{19})$"));
    if (!pattern.match(number).hasMatch())
        return false;
    int sum = 0;
    for (int i = 0; i < number.size(); ++i) {
        int digit = number.at(number.size() - 1 - i).unicode() - '0';
        // Every second digit from the right is doubled and a two-digit result loses 9:
        // "4111111111111111" gives 8 undoubled ones, 7 doubled ones worth 14 and the leading 4
        // doubled to 8, 30 in all, so it passes.
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
    }
    return sum % 10 == 0;
}

QJsonObject AccountService::certify(const QString &driverId, const QString &idCard, const QString &code,
                                    const QString &name, const QString &bankCard)
{
    const auto id = driverOf(driverId);
    if (!id)
        return error(1, QStringLiteral("司机不存在"));
    const DriverState driver = *state(*id);
    // The name must equal the registered name exactly, spaces and all.
    if (name.trimmed().isEmpty() || name != driver.name)
        return error(3, QStringLiteral("姓名与注册信息不符"));
    if (!isIdCardNumber(idCard))
        return error(4, QStringLiteral("身份证号码有误"));
    if (!isBankCardNumber(bankCard))
        return error(5, QStringLiteral("银行卡号有误"));
    // The SMS code goes to the driver's registered mobile and is spent only after name and both
    // numbers have passed.
    if (const SmsCheck check = checkSmsCode(driver.mobile, code, true); check != SmsCheck::Passed)
        return smsCodeRefusal(2, check);
    // The certification keeps the numbers only masked; the card goes on to the wallet (certified()).
    store_.exec(QStringLiteral("UPDATE drivers SET real_name = ?, id_card_masked = ?, bank_card_masked = ?,"
                               " certified_ms = ? WHERE id = ?"),
                {name, idCard.left(3) + QStringLiteral("**********") + idCard.right(4),
                 QStringLiteral("**** ") + bankCard.right(4), clock_.nowMs(), *id});
    emit logLine(QStringLiteral("driver %1 passed the real-name certification").arg(*id));
    // The full card number leaves only through this signal.
    emit certified(*id, bankCard);
    return ok();
}

QJsonObject AccountService::markOffline(const QString &driverId, const QString &pushToken)
{
    bool ok = false;
    const qint64 id = driverId.toLongLong(&ok);
    if (!ok || !state(id))
        return error(1, QStringLiteral("司机不存在"));
    // Only the driver's own app knows its push token: anybody else could otherwise stop its pushes.
    const QString own = state(id)->pushToken;
    // An empty stored token refuses every mark, so a driver without a push token can't be marked
    // offline this way.
    if (own.isEmpty() || pushToken != own) {
        emit logLine(QStringLiteral("driver %1: an offline mark with a push token not the driver's was ignored").arg(id));
        return error(2, QStringLiteral("推送标识不符"));
    }
    // The app is gone: no more datagrams, and no pushes to its device.
    store_.exec(QStringLiteral("UPDATE drivers SET online = 0, apns_token = NULL WHERE id = ?"), {id});
    emit logLine(QStringLiteral("driver %1 marked offline (push token %2…)").arg(id).arg(pushToken.left(8)));
    // Qualified because the local bool ok hides the member.
    return AccountService::ok();
}

QJsonArray AccountService::companies(const QString &cityId) const
{
    QJsonArray list;
    for (const QVariantMap &row :
         store_.rows(QStringLiteral("SELECT * FROM companies WHERE city_id = ? ORDER BY tc_name"), {cityId.toLongLong()})) {
        list.append(QJsonObject{{QStringLiteral("tc_name"), text(row, "tc_name")},
                                {QStringLiteral("simple_name"), text(row, "simple_name")},
                                {QStringLiteral("city_id"), text(row, "city_id")},
                                {QStringLiteral("name"), text(row, "name")}});
    }
    return list;
}

void AccountService::addCompany(const QJsonObject &company)
{
    // tc_name is the key: adding a known company replaces its other three fields.
    store_.exec(QStringLiteral("INSERT INTO companies(tc_name, simple_name, name, city_id) VALUES(?, ?, ?, ?) "
                               "ON CONFLICT(tc_name) DO UPDATE SET simple_name = excluded.simple_name,"
                               " name = excluded.name, city_id = excluded.city_id"),
                {company.value(QStringLiteral("tc_name")).toString(),
                 company.value(QStringLiteral("simple_name")).toString(),
                 company.value(QStringLiteral("name")).toString(),
                 company.value(QStringLiteral("city_id")).toVariant().toLongLong()});
}

QJsonObject AccountService::uploadPaymentCode(const QString &driverId, const QString &type, const UploadedFile *file)
{
    bool ok = false;
    const qint64 id = driverId.toLongLong(&ok);
    if (!ok || !state(id))
        return error(1, QStringLiteral("司机不存在"));
    if (type != QLatin1String("1") && type != QLatin1String("2"))
        return error(2, QStringLiteral("收款码类型不正确"));
    if (!file || file->data.isEmpty())
        return error(3, QStringLiteral("请选择收款码图片"));
    // 5 MiB upper limit, checked together with the sniffed type under the same error.
    constexpr qsizetype kMaxImage = 5 * 1024 * 1024;
    const QByteArray mime = MediaLibrary::sniffImageType(file->data);
    if (mime.isEmpty() || file->data.size() > kMaxImage)
        return error(4, QStringLiteral("图片格式不正确"));
    const bool alipay = type == QLatin1String("1");
    // The upload time is in the name, so each upload gets its own path; the row then points at the
    // newest, and the extension is png only for a PNG, jpg for any other sniffed type.
    const QString path = QStringLiteral("upload/qr/%1/%2_%3.%4")
                             .arg(id)
                             .arg(alipay ? QStringLiteral("alipay") : QStringLiteral("wx"))
                             .arg(clock_.nowMs())
                             .arg(mime == "image/png" ? QStringLiteral("png") : QStringLiteral("jpg"));
    media_.put(QStringLiteral("taxi"), path, mime, file->data);
    store_.exec(alipay ? QStringLiteral("UPDATE drivers SET alipay_qr = ? WHERE id = ?")
                       : QStringLiteral("UPDATE drivers SET wx_qr = ? WHERE id = ?"),
                {path, id});
    emit logLine(QStringLiteral("driver %1 uploaded a %2 payment code (%3 bytes)")
                     .arg(id)
                     .arg(alipay ? QStringLiteral("Alipay") : QStringLiteral("WeChat"))
                     .arg(file->data.size()));
    // Qualified because the local bool ok hides the member; the reply carries the stored path.
    return AccountService::ok({{QStringLiteral("url"), path}});
}

} // namespace OuxunOperator
