#pragma once

#include <QVariantMap>

// Calling the passenger of an order, from the order screen and the trip-end screen alike: the
// order's "ycer_mobile", or the service hotline when the order has none; by the device's model.
class QZPassengerCall {
public:
    QZPassengerCall() = delete;

    // What the call does on this device: the dialled number, or empty with a message shown (or with
    // nothing at all on a device that cannot call and says nothing about it).
    static QString callWithOrder(const QVariantMap &order);
};
