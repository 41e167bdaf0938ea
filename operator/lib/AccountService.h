#pragma once

#include "BoundedLog.h"
#include "OperatorServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace OuxunOperator {

class MediaLibrary;
class Messenger;
class OperatorClock;
class OperatorStore;

// Drivers' accounts: registration, password and SMS-code login, token login, SMS codes, the profile
// that every login answers, taxi companies by city and the offline mark. Passwords, login tokens and
// SMS codes are kept only as hashes.
//
// A driver holds one login token at a time, bound to the device that logged in. A login from another
// device replaces the token and tells the old device (message type 6).
class AccountService : public QObject {
    Q_OBJECT
public:
    AccountService(OperatorStore &store, OperatorClock &clock, Messenger &messenger, MediaLibrary &media,
                   QObject *parent = nullptr);

    qint64 seed(const DriverSeed &seed);
    std::optional<DriverState> state(qint64 id) const;
    std::optional<qint64> idOfMobile(const QString &mobile) const;
    // A driver holding this driving-licence number, if any.
    std::optional<qint64> licenceHolder(const QString &drivingLicence) const;
    QList<DriverState> all() const;
    // The profile of the login replies, without "error", "errormsg" and "login_token".
    QJsonObject profile(qint64 id) const;

    // Replies of the operations, complete ("error", "errormsg" and the rest).
    QJsonObject login(const QString &mobile, const QString &password, const QString &deviceId);
    QJsonObject tokenLogin(const QString &mobile, const QString &token, const QString &deviceId,
                           const QString &pushToken);
    // peer: the address that asks (the codes it may ask for are limited).
    QJsonObject sendSmsCode(const QString &mobile, const QString &peer);
    QJsonObject validateSmsLogin(const QString &mobile, const QString &deviceId, const QString &code);
    QJsonObject registerDriver(const QHash<QString, QString> &fields);
    // "Tc/setPwd": a first password, for a driver who has none.
    QJsonObject setLoginPassword(const QString &driverId, const QString &password);
    // "Tc/changePwd": the profile with a new login token (the old one ends with the old password).
    QJsonObject changeLoginPassword(const QString &driverId, const QString &oldPassword, const QString &newPassword);
    // "Tc/forgetPwd": a new password for the number's driver, with an SMS code sent to that number.
    QJsonObject resetLoginPassword(const QString &mobile, const QString &code, const QString &newPassword);
    // "Tc/reg": name, plate, company and city; the profile with a new login token.
    QJsonObject updateProfile(const QString &driverId, const QString &name, const QString &tcName,
                              const QString &drivingLicence, const QString &carNum, const QString &cityId);
    // "Tc/Certification": the legal name (the registered one), an ID-card number with a valid check
    // character, a bank-card number passing the Luhn check and an SMS code sent to the driver.
    QJsonObject certify(const QString &driverId, const QString &idCard, const QString &code, const QString &name,
                        const QString &bankCard);
    // Acts only when pushToken is the driver's own (error 2 otherwise, and nothing changes).
    QJsonObject markOffline(const QString &driverId, const QString &pushToken);
    QJsonArray companies(const QString &cityId) const;
    void addCompany(const QJsonObject &company);
    // Stores a payment QR image ("type" "1" Alipay, "2" WeChat) and answers its "url".
    QJsonObject uploadPaymentCode(const QString &driverId, const QString &type, const UploadedFile *file);

    QList<SmsRecord> smsMessages() const { return sms_.entries(); }
    int codesKept() const;
    // SMS kept in the log; older ones are dropped first.
    void setLogCapacity(qsizetype entries) { sms_.setCapacity(entries); }

    static bool isPhoneNumber(const QString &mobile);
    // An 18-character ID-card number whose last character is its check character (digit or X/x), or
    // a 15-digit one of the old form.
    static bool isIdCardNumber(const QString &number);
    // 16 or 19 digits whose Luhn sum is a multiple of 10.
    static bool isBankCardNumber(const QString &number);

    // Limits on SMS codes and passwords, on the operator's clock.
    static constexpr qint64 kSmsCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr int kSmsCodeTries = 5;                   // wrong tries, then the code is spent
    static constexpr qint64 kSmsResendMs = 60 * 1000;         // one code a minute to a number
    static constexpr int kSmsCodesPerPeer = 20;               // codes one address may ask for in a lifetime
    static constexpr int kSmsCodesKept = 10000;               // codes alive at once, from every address
    static constexpr int kPasswordTries = 5;                  // wrong passwords in a row, then a lock
    static constexpr qint64 kPasswordLockMs = 15 * 60 * 1000;
    static constexpr int kPasswordLocked = 4;                 // "Tc/login" and "Tc/changePwd": locked

    enum class SmsCheck {
        Passed,
        Wrong,  // wrong, expired or none sent
        Spent,  // the code has had its wrong tries: a new one must be sent
    };
    // The one check of SMS codes, for the account and the wallet operations alike: only the newest
    // code sent to `mobile` counts, within its lifetime and until it is used or has had
    // kSmsCodeTries wrong tries; `consume` uses it up.
    SmsCheck checkSmsCode(const QString &mobile, const QString &code, bool consume);
    // The refusal of an operation whose code did not pass, with the operation's error number.
    static QJsonObject smsCodeRefusal(int code, SmsCheck check);
    // A password's wrong tries: after kPasswordTries in a row it is refused, right or wrong, for
    // kPasswordLockMs. `failures` and `lockedUntilMs` are the stored counters, updated here.
    struct PasswordTries {
        int failures = 0;
        qint64 lockedUntilMs = 0;
    };
    // Minutes (rounded up) the lock still holds at nowMs; 0 when not locked.
    static int lockedMinutes(const PasswordTries &tries, qint64 nowMs);
    enum class PasswordTry { Right, Wrong, Locked, LockedNow };
    // Tries a password under its lock: a locked one is refused before `matches` hashes it (a flood of
    // guesses costs the server nothing); otherwise the try is counted into `tries`, which the caller
    // keeps unless the answer is Locked.
    static PasswordTry tryPassword(PasswordTries &tries, qint64 nowMs, const std::function<bool()> &matches);
    // Secrets (login and withdrawal passwords) are kept only as salted PBKDF2 hashes.
    static QByteArray newSalt();
    static QByteArray secretHash(const QString &secret, const QByteArray &salt);
    // Compares a stored hash with the hash of a given secret in constant time; an empty stored hash
    // never matches.
    static bool hashMatches(const QByteArray &stored, const QByteArray &given);
    static QJsonObject error(int code, const QString &message);
    static QJsonObject ok(QJsonObject reply = {});

signals:
    void smsSent(const QString &mobile, const QString &code);
    // A driver passed the real-name certification with this bank card, the one fares are paid to.
    void certified(qint64 driverId, const QString &bankCard);
    void logLine(const QString &line);

private:
    QJsonObject issueLogin(qint64 id, const QString &deviceId);
    // A new login token on the device the driver uses now, answered with the profile.
    QJsonObject renewLogin(qint64 id);
    // The driver of an "id" parameter, or nothing.
    std::optional<qint64> driverOf(const QString &driverId) const;
    void setPassword(qint64 id, const QString &password);
    bool passwordMatches(const QVariantMap &row, const QString &password) const;
    // The login password of a driver's row, with its tries counted: an empty object when it is right,
    // else the refusal (wrongError with wrongText, or the lock).
    QJsonObject checkLoginPassword(const QVariantMap &row, const QString &password, int wrongError,
                                   const QString &wrongText, const QString &lockedHint);
    // Removes the codes whose lifetime is over.
    void removeExpiredCodes();
    void givePaymentCodes(qint64 id);

    OperatorStore &store_;
    OperatorClock &clock_;
    Messenger &messenger_;
    MediaLibrary &media_;
    BoundedLog<SmsRecord> sms_{Options().logEntries};
};

} // namespace OuxunOperator
