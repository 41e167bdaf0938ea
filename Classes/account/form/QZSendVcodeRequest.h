#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWidget;
class QZVcodeCountdown;

// "Yc/sendMsg": asks the operator to send an SMS code to a mobile number, the same way from every
// screen that sends one (login, registration, password reset, withdrawal password, certification);
// the bank-card binding sends its own operation the same way.
class QZSendVcodeRequest {
public:
    static QString loadingTitle() { return QStringLiteral("正在获取，请稍候..."); }
    static QString successText() { return QStringLiteral("验证码发送成功，请注意查收你的手机短信。"); }
    static QString failureText() { return QStringLiteral("验证码发送失败！"); }

    // Signs and sends the request under the loading overlay. The reply: not a JSON object shows
    // the error "验证码发送失败！" (no code went out as far as the app can tell); "error" not 0 shows
    // "errormsg"; "error" 0 shows the success text and then runs `sent` (while `context` lives),
    // where the screen moves the focus and starts its countdown. Transport failures show nothing.
    static void sendVcodeToMobile(const QString &mobile, QObject *context, std::function<void()> sent);
    // The same for another send-code operation ("Pay/sendBankcardVcode"): `signedValues` signed in
    // their order, sent with `parameters`.
    static void sendVcode(const QString &path, const QStringList &signedValues, const QVariantMap &parameters,
                          QObject *context, std::function<void()> sent);

    // What every send-code button does: nothing while its countdown runs (a second tap during the
    // reply starts no second request); once the code went out, the code field (asked for then, as
    // a table row may have been redrawn) takes the focus on the next turn and the countdown starts.
    static void sendVcodeWithCountdown(const QString &mobile, QZVcodeCountdown *countdown, QObject *context,
                                       std::function<QWidget *()> codeField);
    // The same for another send-code operation.
    static void sendVcodeWithCountdown(const QString &path, const QStringList &signedValues,
                                       const QVariantMap &parameters, QZVcodeCountdown *countdown, QObject *context,
                                       std::function<QWidget *()> codeField);
};
