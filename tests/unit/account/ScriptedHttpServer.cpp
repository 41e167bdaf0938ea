/*
 * Serves each loopback connection by buffering its bytes until the head and the body announced by
 * Content-Length have both arrived. It then records the request, answers with the current reply
 * and closes the connection. Buffers are keyed by socket and dropped when the socket is destroyed.
 */
#include "ScriptedHttpServer.h"

#include <QTcpSocket>
#include <QUrl>

ScriptedHttpServer::ScriptedHttpServer()
{
    // Port 0 lets the system choose a free port, which hostAndPort reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray &buffer = buffers_[socket];
                buffer += socket->readAll();
                const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray &line : buffer.left(headEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (buffer.size() < headEnd + 4 + length)
                    return;
                Request request;
                // The path is the second word of the request line: in "POST
                // /taxi/index.php/Mobile/Yc/sendMsg HTTP/1.1" it is the part between POST and
                // HTTP/1.1.
                request.path = QString::fromLatin1(buffer.left(headEnd).split(' ').value(1));
                request.body = buffer.mid(headEnd + 4, length);
                request.form = decodeForm(request.body);
                requests << request;
                buffer.clear();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
                socket->disconnectFromHost();
            });
        }
    });
}

QMap<QString, QString> ScriptedHttpServer::decodeForm(const QByteArray &body)
{
    QMap<QString, QString> form;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        // Keys are decoded once and values twice: a%2526b becomes a%26b, then a&b. A part without
        // "=" is skipped, and a repeated key keeps its last value.
        form.insert(QUrl::fromPercentEncoding(pair.left(eq)),
                    QUrl::fromPercentEncoding(QUrl::fromPercentEncoding(pair.mid(eq + 1)).toUtf8()));
    }
    return form;
}
