/*
 * Runs the operator executable as a child process with every port set to 0, waits until its log
 * names the ports it bound, and sends requests to its control HTTP interface from a ServerThread.
 * The constructor creates the network manager on that thread and the destructor deletes it and the
 * last socket there, then stops the process. control() waits on the control thread for the answer;
 * controlSoon() posts and returns. The ports stay 0 until start succeeds, so pointAppAtIt, control
 * and controlSoon depend on it.
 */
#include "OperatorProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

namespace Bench {

namespace {
QNetworkReply *sendControl(QNetworkAccessManager &network, const QString &url, const QByteArray &method,
                           const QJsonObject &body)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // GET and DELETE go out with no body; any other verb carries the indented JSON of body, "{}"
    // for an empty object.
    const QByteArray bytes = method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson();
    return network.sendCustomRequest(request, method, bytes);
}
} // namespace

OperatorProcess::OperatorProcess()
{
    // Created inside run, so the manager belongs to the control thread that later uses it.
    controlThread_.run([this] { network_ = new QNetworkAccessManager; });
}

OperatorProcess::~OperatorProcess()
{
    // Deleted on the thread they belong to, before the process is stopped.
    controlThread_.run([this] {
        delete network_;
        network_ = nullptr;
        delete soonSocket_;
        soonSocket_ = nullptr;
    });
    stop();
}

bool OperatorProcess::start(const QString &executable, QString *error)
{
    if (!dir_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString log = dir_.filePath(QStringLiteral("operator.log"));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Output and errors both go to this file, which the loop below reads back to find the ports.
    process_.setStandardOutputFile(log);
    // Passengers neither pay nor rate by themselves: nothing but the benchmark's orders happens.
    process_.start(executable, {QStringLiteral("--data"), dir_.filePath(QStringLiteral("operator.sqlite")),
                                QStringLiteral("--api-port"), QStringLiteral("0"), QStringLiteral("--udp-port"),
                                QStringLiteral("0"), QStringLiteral("--location-http-port"), QStringLiteral("0"),
                                QStringLiteral("--push-port"), QStringLiteral("0"), QStringLiteral("--control-port"),
                                QStringLiteral("0"), QStringLiteral("--pay-delay"), QStringLiteral("-1"),
                                QStringLiteral("--rate-delay"), QStringLiteral("-1")});
    if (!process_.waitForStarted()) {
        *error = QStringLiteral("%1 did not start: %2").arg(executable, process_.errorString());
        return false;
    }
    const QRegularExpression ports(
        QStringLiteral("business API (\\d+), location UDP (\\d+), location HTTP (\\d+), push (\\d+)"));
    const QRegularExpression control(QStringLiteral("control interface on http://127\\.0\\.0\\.1:(\\d+)/"));
    QDeadlineTimer deadline(10000);
    QString text;
    // Polls until both lines appear, the process exits, or 10 s pass; at 20 ms a pass, that is at
    // most about 500 reads of the whole log.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        const auto listening = ports.match(text);
        const auto controlling = control.match(text);
        if (listening.hasMatch() && controlling.hasMatch()) {
            // The first pattern's groups are, in order, the API, UDP and location HTTP ports.
            apiPort_ = quint16(listening.captured(1).toUInt());
            udpPort_ = quint16(listening.captured(2).toUInt());
            locationHttpPort_ = quint16(listening.captured(3).toUInt());
            controlPort_ = quint16(controlling.captured(1).toUInt());
            return true;
        }
        QThread::msleep(20);
    }
    *error = QStringLiteral("the operator did not come up; its log:\n%1").arg(text);
    return false;
}

void OperatorProcess::stop()
{
    // Returns at once when the process never started or has already ended.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // terminate asks the process to exit; after 5 s without an exit it is killed and waited for.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

void OperatorProcess::pointAppAtIt() const
{
    // The API host carries its port; the location host takes its ports from separate variables.
    qputenv("OUXUN_API_HOST", QStringLiteral("127.0.0.1:%1").arg(apiPort_).toUtf8());
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(udpPort_));
    qputenv("OUXUN_LOCATION_HTTP_PORT", QByteArray::number(locationHttpPort_));
}

QString OperatorProcess::controlUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(controlPort_).arg(path);
}

OperatorProcess::Answer OperatorProcess::control(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    const QString url = controlUrl(path);
    return controlThread_.run([this, url, method, body] {
        QNetworkReply *reply = sendControl(*network_, url, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Enters the loop only when the reply has not already finished, since finished would not
        // be emitted again.
        if (!reply->isFinished())
            loop.exec();
        Answer answer;
        // Stays 0 when no HTTP status came back; body is a null document when the answer is not
        // JSON.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = QJsonDocument::fromJson(reply->readAll());
        delete reply;
        return answer;
    });
}

void OperatorProcess::controlSoon(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    const QByteArray content = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Connection: close lets the operator close the socket after answering, since nothing reads
    // the answer.
    const QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(controlPort_) + "\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" + content;
    // Copied now, so the closure does not read the member later on another thread.
    const quint16 port = controlPort_;
    // A plain socket, not the network access manager: that reads an answer's head a byte at a time,
    // a system call each, which would take a core from the road measured just as its datagram comes.
    controlThread_.post([this, request, port] {
        // Posted closures run in order on the control thread, so this deletes only the socket of
        // the previous call.
        delete soonSocket_; // the previous one, its answer long in
        soonSocket_ = new QTcpSocket;
        soonSocket_->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        soonSocket_->write(request);
    });
}

} // namespace Bench
