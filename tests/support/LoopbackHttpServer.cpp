/*
 * Buffers each connection's bytes until the headers and a Content-Length body have arrived,
 * records the request, then either answers at once with the current reply, contentType and status
 * or, with answers off, keeps the socket in held_ for answerHeld or answerHeldAt. Each connection
 * has its own buffer, shared by its readyRead handler; sockets delete themselves on disconnect,
 * and held_ keeps QPointers so one gone before release is skipped.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>
#include <memory>

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                *buffer += s->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // Without a Content-Length header the body is empty; the name is matched
                // case-insensitively and its 15 characters skipped.
                qsizetype length = 0;
                for (const QByteArray &line : head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                // Waits for more bytes until the body is whole: with the head ending at 40, the
                // body starts at 44 and a length of 10 needs 54 bytes.
                if (buffer->size() < end + 4 + length)
                    return;
                Request request;
                request.head = head;
                request.body = buffer->mid(end + 4, length);
                request.path = QString::fromLatin1(head.split(' ').value(1));
                request.form = decodeForm(request.body);
                requests << request;
                buffer->clear();
                if (!answers) {
                    held_ << s;
                    return;
                }
                respond(s);
            });
        }
    });
}

void LoopbackHttpServer::respond(QTcpSocket *s)
{
    const QByteArray reason = status == 200 ? "OK" : "Error";
    s->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType
             + "\r\nContent-Length: " + QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
    // Together with "Connection: close", each connection ends after one answer.
    s->disconnectFromHost();
}

int LoopbackHttpServer::answerHeld()
{
    int answered = 0;
    // held_ is emptied up front; sockets already closed or destroyed get no answer and are not
    // counted.
    for (const QPointer<QTcpSocket> &s : std::exchange(held_, {})) {
        if (s && s->state() == QAbstractSocket::ConnectedState) {
            respond(s);
            ++answered;
        }
    }
    return answered;
}

bool LoopbackHttpServer::answerHeldAt(int position)
{
    if (position < 0 || position >= held_.size())
        return false;
    // The entry is removed even when its socket is gone, so later held requests move down one
    // place.
    const QPointer<QTcpSocket> s = held_.takeAt(position);
    if (!s || s->state() != QAbstractSocket::ConnectedState)
        return false;
    respond(s);
    return true;
}

QMap<QString, QString> LoopbackHttpServer::decodeForm(const QByteArray &body)
{
    QMap<QString, QString> form;
    if (body.isEmpty())
        return form;
    // Pairs without "=" are skipped, and a repeated key keeps its last value.
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        // The wire carries "%2526" for "&" and "%253D" for "=": decode twice.
        form[QUrl::fromPercentEncoding(pair.left(eq))] = QUrl::fromPercentEncoding(QUrl::fromPercentEncoding(pair.mid(eq + 1)).toUtf8());
    }
    return form;
}
