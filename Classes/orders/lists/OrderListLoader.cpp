/*
 * Runs order-list requests so that only the latest request's reply reaches the caller. load and
 * loadReplacing store the parameter builder and the reply block. send then raises generation_,
 * sets loading_ and issues the request. Its finish lambda drops any answer from an older
 * generation. A load asked for while one is out only sets again_, and finish sends once more after
 * delivering the reply, calling the stored builder at that moment.
 */
#include "OrderListLoader.h"

#include "Public.h"
#include "RequestClass.h"

#include <QPointer>

OrderListLoader::OrderListLoader(const QString &interface, QObject *parent) : QObject(parent), interface_(interface) {}

void OrderListLoader::load(Parameters parameters, Reply reply)
{
    parameters_ = std::move(parameters);
    reply_ = std::move(reply);
    if (loading_) {
        again_ = true;
        return;
    }
    send();
}

void OrderListLoader::loadReplacing(Parameters parameters, Reply reply)
{
    parameters_ = std::move(parameters);
    reply_ = std::move(reply);
    again_ = false;
    send();
}

void OrderListLoader::send()
{
    const quint64 generation = ++generation_;
    loading_ = true;
    // The reply block of this load: a later load makes it stale.
    const Reply reply = reply_;
    QPointer<OrderListLoader> self(this);
    auto finish = [self, generation, reply](Outcome outcome, const QList<OrderRecord> &orders) {
        // A reply from a destroyed loader, or one overtaken by a later send, is dropped without
        // touching loading_, because the newer request now owns that flag.
        if (!self || generation != self->generation_)
            return;
        self->loading_ = false;
        if (reply)
            reply(outcome, orders);
        // The reply block may itself call load, which sends at once because loading_ is already
        // false, or it may destroy the loader. Rechecking self and loading_ here keeps the queued
        // reload from going out a second time.
        if (self && self->again_ && !self->loading_) {
            self->again_ = false;
            self->send();
        }
    };
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(interface_), parameters_ ? parameters_() : QVariantMap(),
        [finish](const QByteArray &body, const HttpResponse &) {
            bool ok = false;
            const QList<OrderRecord> orders = OrderRecord::listFromReply(body, &ok);
            finish(ok ? Outcome::List : Outcome::NotAList, orders);
        },
        [finish](const RequestError &, const HttpResponse &) { finish(Outcome::Failed, {}); }, false);
}
