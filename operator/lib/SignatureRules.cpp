#include "SignatureRules.h"

#include <QCryptographicHash>

namespace OuxunOperator {

const QList<QPair<QString, QStringList>> &SignatureRules::operations()
{
    // The literal values some operations sign ("0", "10", "1", "") travel as parameters too, so every
    // signed value is read from the request itself.
    static const QList<QPair<QString, QStringList>> table = {
        {QStringLiteral("Ad/getAdForCity"), {"city_id", "pos_type", "obj_type"}},
        {QStringLiteral("More/update"), {"device_type"}},
        {QStringLiteral("Tc/tokenLogin"), {"mobile", "token", "device_id"}},
        {QStringLiteral("Tc/login"), {"mobile", "pwd", "device_id"}},
        {QStringLiteral("Yc/sendMsg"), {"mobile"}},
        {QStringLiteral("Tc/validate2"), {"mobile", "device_type", "device_id", "vcode", "pop_code"}},
        {QStringLiteral("Tc/fullReg1"),
         {"mobile", "device_type", "device_id", "vcode", "pop_code", "name", "tc_name", "driving_licence", "card",
          "car_num"}},
        {QStringLiteral("Tc/getCompanysByCity"), {"city_id"}},
        {QStringLiteral("Order/getOrderByIdAndState"), {"order_id", "state"}},
        {QStringLiteral("Order/takeOrder4"), {"order_id", "tcer_id", "bd"}},
        {QStringLiteral("Order/getOrderById"), {"order_id"}},
        {QStringLiteral("Order/startHaul2"), {"order_id"}},
        {QStringLiteral("Order/endHaul"), {"order_id"}},
        {QStringLiteral("Order/pay"), {"order_id"}},
        {QStringLiteral("Order/pay1"), {"order_id"}},
        {QStringLiteral("Order/evalOrderByTcer"), {"order_id", "ycer_score"}},
        {QStringLiteral("Order/cancelOrderByTcer"), {"order_id", "reason"}},
        {QStringLiteral("Order/getCurrentOrderByTcer"), {"tcer_id"}},
        {QStringLiteral("Order/getNoTakeOrderByTcer"), {"lng", "lat"}},
        {QStringLiteral("Order/getHistoryOrderByTcer"), {"tcer_id", "min_id"}},
        {QStringLiteral("Tc/uploadCodeImg"), {"type", "id"}},
    };
    return table;
}

bool SignatureRules::isSignedOperation(const QString &operation)
{
    for (const auto &entry : operations()) {
        if (entry.first == operation)
            return true;
    }
    return false;
}

QStringList SignatureRules::signedFields(const QString &operation)
{
    for (const auto &entry : operations()) {
        if (entry.first == operation)
            return entry.second;
    }
    return {};
}

QString SignatureRules::digest(const QStringList &values, const QString &timestamp, const QByteArray &salt)
{
    const QByteArray text = values.join(QString()).toUtf8() + timestamp.toUtf8() + salt;
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

namespace {

bool sameDigest(const QString &a, const QString &b)
{
    // Compared in full whatever the first difference, so the time taken says nothing about it.
    if (a.size() != b.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

} // namespace

SignatureRules::Result SignatureRules::check(const QString &operation, const DecodedForm &form,
                                             const QByteArray &salt, qint64 nowMs, int windowSeconds)
{
    Result result;
    const QString sign = form.value(QStringLiteral("sign"));
    const QString timestamp = form.value(QStringLiteral("timestamp"));
    QStringList values;
    for (const QString &field : signedFields(operation))
        values.append(form.value(field));
    result.expected = digest(values, timestamp, salt);
    if (sign.isEmpty() || timestamp.isEmpty()) {
        result.check = SignatureCheck::Missing;
        return result;
    }
    if (!sameDigest(sign, result.expected)) {
        result.check = SignatureCheck::Mismatch;
        return result;
    }
    bool ok = false;
    const qint64 stampMs = timestamp.toLongLong(&ok);
    const qint64 skewSeconds = ok ? qAbs(nowMs / 1000 - stampMs / 1000) : -1;
    if (!ok || timestamp.size() > 16 || skewSeconds > windowSeconds) {
        result.check = SignatureCheck::Stale;
        return result;
    }
    result.check = SignatureCheck::Valid;
    return result;
}

} // namespace OuxunOperator
