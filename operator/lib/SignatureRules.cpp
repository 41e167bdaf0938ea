/*
 * Checks a request's sign and timestamp: check reads the operation's signed fields from the
 * decoded form in table order, builds the expected digest with digest, then refuses in turn a
 * missing sign or timestamp, a digest that differs, and a timestamp that is unreadable or out of
 * the window.
 */
#include "SignatureRules.h"

#include <QCryptographicHash>

namespace OuxunOperator {

QString SignatureRules::digest(const QStringList &values, const QString &timestamp, const QByteArray &salt)
{
    // The values are joined with no separator, so the values "ab","c" and "a","bc" give the same
    // text; the salt bytes are appended raw after the UTF-8 text.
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

SignatureRules::Result SignatureRules::check(const Operation &operation, const DecodedForm &form,
                                             const QByteArray &salt, qint64 nowMs, int windowSeconds)
{
    Result result;
    const QString sign = form.value(QStringLiteral("sign"));
    const QString timestamp = form.value(QStringLiteral("timestamp"));
    QStringList values;
    for (const QString &field : operation.signedFields)
        values.append(form.value(field));
    // Computed before any refusal, so the result carries the expected digest even for a Missing or
    // Mismatch reply.
    result.expected = digest(values, timestamp, salt);
    if (sign.isEmpty() || timestamp.isEmpty()) {
        result.check = SignatureCheck::Missing;
        return result;
    }
    // The comparison is exact, so a sign written in upper-case hex is a Mismatch.
    if (!sameDigest(sign, result.expected)) {
        result.check = SignatureCheck::Mismatch;
        return result;
    }
    bool ok = false;
    const qint64 stampMs = timestamp.toLongLong(&ok);
    // Both sides are cut to whole seconds first, e.g. now 65400 ms and the stamp "60000" give a
    // skew of 65 - 60 = 5; -1 stands for an unparsed timestamp.
    const qint64 skewSeconds = ok ? qAbs(nowMs / 1000 - stampMs / 1000) : -1;
    if (!ok || timestamp.size() > 16 || skewSeconds > windowSeconds) {
        result.check = SignatureCheck::Stale;
        return result;
    }
    result.check = SignatureCheck::Valid;
    return result;
}

} // namespace OuxunOperator
