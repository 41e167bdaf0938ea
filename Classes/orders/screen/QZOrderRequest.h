#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// What came back for a request about an order.
struct QZOrderReply {
    enum Kind {
        Accepted,    // a JSON object whose "error" reads as 0
        Rejected,    // a JSON object with another "error"; `errormsg` is its text
        Unreadable,  // no JSON object
    };
    Kind kind = Unreadable;
    QVariantMap object;
    QString errormsg;
    // The order a reply speaks about: its "order_id", or `fallbackId` when it carries none.
    QString orderId(const QString &fallbackId) const;
};

// The signed business-API requests of the order screens: signs the values, adds "timestamp" and
// "sign", posts, and hands the classified reply to `done` (or a transport failure to `failed`)
// only while `context` lives and its screen has not left (ScreenGuard). What the rest of the app
// must learn of a reply whatever became of the screen (a notification) goes to `evenIfGone`,
// which runs first, for every reply.
class QZOrderRequest {
public:
    using Params = QList<QPair<QString, QString>>;
    using Done = std::function<void(const QZOrderReply &reply)>;
    using Failed = std::function<void()>;

    QZOrderRequest() = delete;

    // An empty `loadingTitle` shows no loading overlay.
    static void post(QObject *context, const QString &interface, const Params &params, const QStringList &signedValues,
                     const QString &loadingTitle, Done done, Failed failed = {}, Done evenIfGone = {});
    // The body read as a reply whatever the HTTP status: the server may send its rejection with an
    // error status, and the app reads JSON the same way everywhere.
    static QZOrderReply classify(const QByteArray &body);
    using Accepted = std::function<void(const QVariantMap &reply)>;
    // A step of the order under the loading overlay "正在查询，请稍候...": an accepted reply goes to
    // `accepted`; a rejected one runs `rejected` (when given) and then shows its "errormsg"; an
    // unreadable reply and a transport failure change nothing. An accepted reply also goes to
    // `acceptedEvenIfGone`, first, whether or not the screen is still there.
    static void postStep(QObject *context, const QString &interface, const Params &params,
                         const QStringList &signedValues, Accepted accepted, std::function<void()> rejected = {},
                         Accepted acceptedEvenIfGone = {});
    // The driver's rating of the passenger ("Order/evalOrderByTcer").
    static void evalOrderByTcer(QObject *context, const QString &orderId, int score, Accepted accepted);

    static inline const QString kQueryingTitle = QStringLiteral("正在查询，请稍候...");
};
