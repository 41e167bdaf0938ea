#pragma once

#include "BenchDriver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

class QNetworkAccessManager;
class QTcpSocket;

namespace Bench {

// The ouxun-operator executable as its own process, as the demo runs it: every server on a free
// loopback port, its state in an SQLite file, its log in a file. Driven through its control
// interface from a thread of its own, so that the app's thread sees only the app's own traffic.
// Stopped when this goes.
class OperatorProcess {
public:
    OperatorProcess();
    ~OperatorProcess();

    // Starts `executable` and reads the ports from its log. False, with the reason, when it does not
    // come up within a few seconds.
    bool start(const QString &executable, QString *error);
    quint16 apiPort() const { return apiPort_; }
    quint16 udpPort() const { return udpPort_; }
    quint16 locationHttpPort() const { return locationHttpPort_; }
    // Points the app's settings (OUXUN_API_HOST and the location server's) at this process.
    void pointAppAtIt() const;

    struct Answer {
        int status = 0; // 0: no HTTP answer
        QJsonDocument body;
    };
    // A control request, answered before this returns (the calling thread's event loop waits).
    Answer control(const QByteArray &method, const QString &path, const QJsonObject &body = {});
    // A control request sent from the control thread; returns at once. Its answer goes unread.
    void controlSoon(const QByteArray &method, const QString &path, const QJsonObject &body = {});

private:
    QString controlUrl(const QString &path) const;
    void stop();

    QTemporaryDir dir_;
    QProcess process_;
    ServerThread controlThread_;
    QNetworkAccessManager *network_ = nullptr; // lives on controlThread_
    QTcpSocket *soonSocket_ = nullptr;         // the last controlSoon's; lives on controlThread_
    quint16 apiPort_ = 0, udpPort_ = 0, locationHttpPort_ = 0, controlPort_ = 0;
};

} // namespace Bench
