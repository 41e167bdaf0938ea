#pragma once

#include "OperatorServer.h"
#include "WireForm.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace OuxunOperator {

// Which request parameters each business operation signs, and in which order, and the check of a
// request's "sign" and "timestamp" against them:
//
//     sign = lower-case hex MD5 of (the signed values concatenated, then the timestamp text, then the
//            16-character salt), the timestamp being Unix seconds followed by "000".
class SignatureRules {
public:
    struct Result {
        SignatureCheck check = SignatureCheck::Missing;
        QString expected;  // the digest the request should carry ("" when it cannot be computed)
    };

    // The operations of the business API (signed) and their signed parameters in order.
    static const QList<QPair<QString, QStringList>> &operations();
    static bool isSignedOperation(const QString &operation);
    static QStringList signedFields(const QString &operation);

    static QString digest(const QStringList &values, const QString &timestamp, const QByteArray &salt);
    static Result check(const QString &operation, const DecodedForm &form, const QByteArray &salt,
                        qint64 nowMs, int windowSeconds);
};

} // namespace OuxunOperator
