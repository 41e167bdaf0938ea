#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A small HTTP server on loopback for tests of the app's HTTP client: it records every request as it
// came and answers with the body and status the test sets, or holds its answer until the test
// releases it (answers off, then answerHeld()).
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray head; // request line and headers
        QByteArray body;
        QString path;
        // The form fields as a standard decoder reads them, with the app's own "&"/"=" escapes undone.
        QMap<QString, QString> form;
    };

    QByteArray reply = R"({"error":0})";
    QByteArray contentType = "text/html";
    int status = 200;
    bool answers = true;
    QList<Request> requests;

    LoopbackHttpServer();
    quint16 port() const { return server_.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://%1%2").arg(hostAndPort(), path)); }

    static QMap<QString, QString> decodeForm(const QByteArray &body);
    // Answers the requests held while answers was off, with the reply and status set now; how many.
    int answerHeld();
    // Answers one held request, by its place among those still held, with the reply set now (a
    // test then decides the order replies arrive in); false when there is none there.
    bool answerHeldAt(int position);

private:
    void respond(QTcpSocket *socket);

    QTcpServer server_;
    QList<QPointer<QTcpSocket>> held_;
};
