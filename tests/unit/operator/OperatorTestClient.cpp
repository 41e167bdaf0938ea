/*
 * Gives the operator tests a client that speaks the mobile app's side of the operator:
 * form-encoded, MD5-signed HTTP posts and the driver's UDP datagrams to the location server.
 * OperatorTestClient::call stamps and signs the parameters, encodes them with formBody, posts
 * through post and wait, and parses the reply as JSON. wait spins the test event loop until the
 * reply finishes, so every request blocks the test for at most 20 s. DriverSocket binds its own
 * loopback port once and uses it to send reports and acknowledgements and to read the messages the
 * server sends back.
 */
#include "OperatorTestClient.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QTest>
#include <QtEndian>

OperatorTestClient::OperatorTestClient(const QString &apiHost, const QByteArray &salt) : host_(apiHost), salt_(salt) {}

QByteArray OperatorTestClient::formBody(const Params &params)
{
    // Step 1: "&" and "=" of each value written as "%26" and "%3D"; pairs joined with "&".
    QStringList pairs;
    for (const auto &param : params) {
        QString value = param.second;
        value.replace(QLatin1String("&"), QLatin1String("%26"));
        value.replace(QLatin1String("="), QLatin1String("%3D"));
        pairs.append(param.first + QLatin1Char('=') + value);
    }
    // Step 2: percent escape of everything but letters, digits and !$&'()*+,-./:;=?@_~ ...
    const QByteArray text = pairs.join(QLatin1Char('&')).toUtf8();
    QByteArray out;
    const QByteArray keep("!$&'()*+,-./:;=?@_~");
    for (const char c : text) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || keep.contains(c))
            out.append(c);
        else
            out.append('%').append(QByteArray::number(u, 16).rightJustified(2, '0').toUpper());
    }
    // ... then "+", "/" and "?" escaped as well.
    out.replace("+", "%2B");
    out.replace("/", "%2F");
    out.replace("?", "%3F");
    // Because "%" is not in the kept set, the step 1 escapes are escaped again: value "a&b"
    // becomes "a%26b" and then "a%2526b". A pair ("k", "a+b") ends as "k=a%2Bb". The "&" and "="
    // between pairs survive, since step 1 only rewrites values.
    return out;
}

QString OperatorTestClient::apiUrl(const QString &operation) const
{
    return QStringLiteral("http://%1/taxi/index.php/Mobile/%2").arg(host_, operation);
}

OperatorTestClient::Raw OperatorTestClient::wait(QNetworkReply *reply)
{
    QElapsedTimer timer;
    timer.start();
    QDeadlineTimer deadline(20000);
    // qWait runs the event loop, so the network manager can make progress while the test waits.
    while (!reply->isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    Raw raw;
    raw.elapsedMs = int(timer.elapsed());
    // Errors below ContentAccessDenied are Qt's network-layer and proxy errors. An HTTP error
    // status still counts as an arrived reply, with its status and body filled in.
    raw.transportError = !reply->isFinished()
        || (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied);
    raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw.body = reply->isFinished() ? reply->readAll() : QByteArray();
    // An unfinished reply is aborted before deleteLater releases it, so it does not outlive the
    // wait.
    reply->abort();
    reply->deleteLater();
    return raw;
}

OperatorTestClient::Raw OperatorTestClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      contentType.isEmpty() ? QByteArray("application/x-www-form-urlencoded") : contentType);
    return wait(network_.post(request, body));
}

OperatorTestClient::Raw OperatorTestClient::get(const QString &url) { return wait(network_.get(QNetworkRequest{QUrl(url)})); }

QJsonDocument OperatorTestClient::call(const QString &operation, Params params, const QStringList &signedValues,
                                       bool *ok, qint64 nowMs)
{
    // A nowMs of 0 selects the wall clock. Either way the milliseconds are dropped: 1700000000123
    // gives "1700000000000".
    const QString timestamp = timestampAt(nowMs ? nowMs : QDateTime::currentMSecsSinceEpoch());
    // The signed text is the values joined with no separator, then the timestamp, then the salt.
    // For example {"13800000000", "123456", "D"} gives "13800000000123456D" followed by the
    // timestamp and the salt.
    const QByteArray text = signedValues.join(QString()).toUtf8() + timestamp.toUtf8() + salt_;
    params.append({QStringLiteral("timestamp"), timestamp});
    params.append({QStringLiteral("sign"), QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex())});
    const Raw raw = post(apiUrl(operation), formBody(params));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw.body, &error);
    // ok stays true for an error status whose body is valid JSON.
    if (ok)
        *ok = !raw.transportError && error.error == QJsonParseError::NoError;
    return document;
}

DriverSocket::DriverSocket(quint16 serverPort) : serverPort_(serverPort)
{
    // Port 0 lets the system pick a free port. Binding before any write keeps one local port for
    // reports, acknowledgements and next().
    socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
}

void DriverSocket::report(qint64 driverId, int city, int duty, double longitude, double latitude)
{
    // The layout is big-endian: two fixed 16-bit header values at 0 and 2, the driver id at 4,
    // city at 12, duty at 14, bytes 16–17 left zero, longitude at 18 and latitude at 22.
    QByteArray bytes(26, '\0');
    char *d = bytes.data();
    qToBigEndian<quint16>(9, d);
    qToBigEndian<quint16>(10, d + 2);
    qToBigEndian<quint64>(quint64(driverId), d + 4);
    qToBigEndian<quint16>(quint16(city), d + 12);
    qToBigEndian<quint16>(quint16(duty), d + 14);
    // Degrees are scaled to millionths through float: 116.40 gives about 116400000. float keeps
    // about seven digits, so the last digits can differ.
    qToBigEndian<quint32>(quint32(float(longitude) * 1000000.0f), d + 18);
    qToBigEndian<quint32>(quint32(float(latitude) * 1000000.0f), d + 22);
    socket_.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), serverPort_);
}

DriverSocket::Message DriverSocket::next(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!socket_.hasPendingDatagrams() && !deadline.hasExpired())
        QTest::qWait(5);
    Message message;
    if (!socket_.hasPendingDatagrams())
        return message;
    const QByteArray data = socket_.receiveDatagram().data();
    // A datagram shorter than the 14-byte header is treated like a timeout: id 0, empty body.
    if (data.size() < 14)
        return message;
    // Bytes 0–1 are skipped, the id is at 2, the length at 10, and the JSON starts at 14. A body
    // that is not a JSON object leaves an empty object.
    message.id = qFromBigEndian<quint64>(data.constData() + 2);
    const qint32 length = qFromBigEndian<qint32>(data.constData() + 10);
    message.body = QJsonDocument::fromJson(data.mid(14, length)).object();
    return message;
}

void DriverSocket::acknowledge(qint64 driverId, quint64 messageId)
{
    // The acknowledgement is 18 bytes: the 16-bit value 2, the driver id at 2 and the message id
    // at 10, all big-endian.
    QByteArray bytes(18, '\0');
    qToBigEndian<quint16>(2, bytes.data());
    qToBigEndian<quint64>(quint64(driverId), bytes.data() + 2);
    qToBigEndian<quint64>(messageId, bytes.data() + 10);
    socket_.writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), serverPort_);
}
