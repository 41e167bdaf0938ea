#pragma once

#include "OrderRecord.h"

#include <QObject>
#include <QVariantMap>
#include <functional>

// Loads an order list ("Order/getNoTakeOrderByTcer" and the like) without the loading overlay. One
// load counts at a time: a reply is handed on only when it answers the latest load, so a list never
// takes a page that is no longer current. A reload asked for while a load is out waits for it and
// then goes out once, with the parameters of that moment.
class OrderListLoader : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        List,      // a JSON array: the orders
        NotAList,  // a reply that is not a JSON array: the list stays as it is
        Failed,    // no reply (transport failure)
    };
    using Parameters = std::function<QVariantMap()>;
    using Reply = std::function<void(Outcome outcome, const QList<OrderRecord> &orders)>;

    OrderListLoader(const QString &interface, QObject *parent);

    bool isLoading() const { return loading_; }
    // Sends now, or once the load that is out has come back.
    void load(Parameters parameters, Reply reply);
    // Sends now; the reply of a load still out is dropped.
    void loadReplacing(Parameters parameters, Reply reply);

private:
    void send();

    QString interface_;
    Parameters parameters_;
    Reply reply_;
    quint64 generation_ = 0;
    bool loading_ = false;
    bool again_ = false;
};
