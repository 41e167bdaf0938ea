#pragma once

#include "BoundedLog.h"
#include "LimitedTcpServer.h"
#include "OperatorServer.h"
#include "WireForm.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace OuxunOperator {

class BusinessApi;
class MediaLibrary;
class OperatorClock;
struct Operation;

// The HTTP side of the operator: the business API server (operations under
// "/taxi/index.php/Mobile/", media and pages under "/taxi/" and "/taxi_admin/") and the location
// server's HTTP port ("/markIOSOffline"). Every request is decoded, logged with its signature check,
// put through the fault set on its operation (if any) and answered.
class HttpFront : public QObject {
    Q_OBJECT
public:
    HttpFront(OperatorClock &clock, BusinessApi &api, MediaLibrary &media, QObject *parent = nullptr);
    ~HttpFront() override;

    void setSignature(const QByteArray &salt, int windowSeconds);
    bool start(const QHostAddress &address, quint16 apiPort, quint16 locationHttpPort, QString *error);
    void stop();
    quint16 apiPort() const { return apiPort_; }
    quint16 locationHttpPort() const { return locationHttpPort_; }

    void setFault(const QString &operation, const Fault &fault);
    void clearFault(const QString &operation);
    void clearFaults();

    QList<RequestRecord> requests() const { return records_.entries(); }
    void clearRequests() { records_.clear(); }
    // Requests kept in the log, and the bytes of bodies, files and replies they may hold together;
    // older ones are dropped first.
    void setLogCapacity(qsizetype entries, qint64 bytes);
    qint64 logBytes() const { return records_.bytes(); }
    // Limits on bodies, time and connections (take effect at the next start).
    void setLimits(const HttpLimits &limits) { limits_ = limits; }

signals:
    void requestReceived(int id);
    void requestAnswered(int id);
    void logLine(const QString &line);

private:
    enum class Kind { Operation, UnknownOperation, Media, AdPage, DownloadPage, WithdrawalHelpPage, InfoPage, SharePage, NotFound, WrongMethod };
    struct Target {
        Kind kind = Kind::NotFound;
        const Operation *entry = nullptr;        // Operation: its entry in the table
        QString server;     // "api", "location" or "media", for the log
        QString operation;  // the operation, or the path for media and pages
        QString area;       // media: "taxi" or "taxi_admin"
        QString path;       // media: path inside the area; ad page: the id; info page: its path; share page: the city
    };
    struct Reply {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        bool drop = false;
    };

    void dispatch(const QString &server, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    Target classify(const QString &server, const QString &path, const QString &method) const;
    Reply answer(const Target &target, const DecodedForm &form, SignatureCheck check, const QString &host,
                 const QString &peer, const std::optional<Fault> &fault);
    void send(int id, QHttpServerResponder &responder, const Reply &reply);
    std::optional<Fault> takeFault(const QString &operation);
    RequestRecord *record(int id);
    QString hostOf(const QHttpServerRequest &request) const;

    OperatorClock &clock_;
    BusinessApi &api_;
    MediaLibrary &media_;
    QByteArray salt_;
    int windowSeconds_ = 300;
    QHttpServer *apiServer_ = nullptr;
    QHttpServer *locationServer_ = nullptr;
    quint16 apiPort_ = 0;
    quint16 locationHttpPort_ = 0;
    QHash<QString, Fault> faults_;
    static qint64 footprint(const RequestRecord &record);
    // Keeps the log within its byte bound when this one record alone would not fit.
    void fitIntoLog(RequestRecord &record) const;
    quint16 listen(QHttpServer *server, const QHostAddress &address, quint16 port);

    BoundedLog<RequestRecord> records_{Options().logEntries, Options().logBytes, &HttpFront::footprint};
    HttpLimits limits_;
    int lastId_ = 0;
};

} // namespace OuxunOperator
