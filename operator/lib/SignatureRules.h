#pragma once

#include "OperatorServer.h"
#include "Operations.h"
#include "WireForm.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace OuxunOperator {

// The check of a request's "sign" and "timestamp" against the parameters its operation signs (the
// table in Operations.cpp says which, and in which order):
//
//     sign = lower-case hex MD5 of (the signed values concatenated, then the timestamp text, then the
//            16-character salt), the timestamp being Unix seconds followed by "000".
class SignatureRules {
public:
    struct Result {
        SignatureCheck check = SignatureCheck::Missing;
        QString expected;  // the digest the request should carry ("" when it cannot be computed)
    };

    static QString digest(const QStringList &values, const QString &timestamp, const QByteArray &salt);
    static Result check(const Operation &operation, const DecodedForm &form, const QByteArray &salt,
                        qint64 nowMs, int windowSeconds);
};

} // namespace OuxunOperator
