#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

// A loopback HTTP server for the account screens' tests: it keeps every request (path and decoded
// form) and answers each with the body the test set last.
class ScriptedHttpServer : public QObject {
public:
    struct Request {
        QString path;
        QByteArray body;
        QMap<QString, QString> form;
    };

    QByteArray reply = R"({"error":0})";
    QList<Request> requests;

    ScriptedHttpServer();
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }

    // The app pre-escapes "&" and "=" as "%26" and "%3D" before the URL escape: decoded twice.
    static QMap<QString, QString> decodeForm(const QByteArray &body);

private:
    QTcpServer server_;
    QHash<QObject *, QByteArray> buffers_;
};
