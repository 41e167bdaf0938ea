#pragma once

#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

// The wallet's "Pay/" requests: every one names the driver by the stored driving-licence number,
// signs its principal values in order and posts them with the rest; the reply is handed over parsed
// (a null document when it is not JSON) while `context` lives and its screen has not left
// (ScreenGuard). What must follow a reply whatever became of the screen (a stored record, word to
// the screen that opened it) goes to `evenIfGone`, which runs first, for every reply.
namespace QZWalletRequest {

using Params = QList<QPair<QString, QString>>;

// The driving-licence number of the stored driver record ("" when none is stored).
QString drivingLicence();

void post(const QString &interface, const Params &signedParams, const Params &otherParams, QObject *context,
          bool showLoading, const QString &loadingTitle, std::function<void(const QJsonDocument &)> done,
          std::function<void()> failed = {}, std::function<void(const QJsonDocument &)> evenIfGone = {});

// "error" of a reply object (-1 when it is not an object), and its "errormsg". A reply without
// "error" gives `missing`: the balance reads it as 0, as the platform reads a missing integer; the
// replies that move money or set secrets keep -1, so that a reply that confirms nothing is never
// taken for a done withdrawal, binding or password.
int errorOf(const QJsonDocument &reply, int missing = -1);
QString errorMessageOf(const QJsonDocument &reply);

} // namespace QZWalletRequest
