#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

// The driver the operator tests sign up and log in.
inline const QString kMobile = QStringLiteral("13800000000");

// A minimal client of the operator for its own tests, written from the protocol: the app's form
// encoding and signature, and the driver's side of the location server.
class OperatorTestClient {
public:
    using Params = QList<QPair<QString, QString>>;

    OperatorTestClient(const QString &apiHost, const QByteArray &salt);

    // The form body as the app builds it.
    static QByteArray formBody(const Params &params);
    // Unix seconds followed by "000", like the app's signature time.
    static QString timestampAt(qint64 ms) { return QString::number(ms / 1000) + QStringLiteral("000"); }

    // Adds "timestamp" and "sign" over signedValues, posts, waits for the reply (QTRY-style) and
    // parses it. ok false when the reply did not arrive or did not parse.
    QJsonDocument call(const QString &operation, Params params, const QStringList &signedValues, bool *ok = nullptr,
                       qint64 nowMs = 0);
    // A raw post; the finished reply's body, status and whether it failed in transport.
    struct Raw {
        QByteArray body;
        int status = 0;
        bool transportError = false;
        int elapsedMs = 0;
    };
    Raw post(const QString &url, const QByteArray &body, const QByteArray &contentType = QByteArray());
    Raw get(const QString &url);

    QString apiUrl(const QString &operation) const;
    QString host() const { return host_; }
    QByteArray salt() const { return salt_; }

private:
    Raw wait(class QNetworkReply *reply);

    QString host_;
    QByteArray salt_;
    QNetworkAccessManager network_;
};

// The driver's UDP side: reports, takes messages, acknowledges.
class DriverSocket {
public:
    explicit DriverSocket(quint16 serverPort);
    void report(qint64 driverId, int city, int duty, double longitude, double latitude);
    // Waits (up to timeoutMs) for the next message datagram; its id and body. id 0 when none came.
    struct Message {
        quint64 id = 0;
        QJsonObject body;
    };
    Message next(int timeoutMs = 5000);
    void acknowledge(qint64 driverId, quint64 messageId);
    quint16 localPort() const { return socket_.localPort(); }

private:
    quint16 serverPort_;
    QUdpSocket socket_;
};
