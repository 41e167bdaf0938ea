#pragma once

#include "QZGrabOrderDetailController.h"
#include "TripEndingAndPayWayController.h"

class OrderRecord;

// The screens a list opens for one of its orders. `presented` marks the first screen of a stack
// presented over the root (it closes that stack when it leaves); otherwise the screen is pushed.
namespace OrderScreenOpening {
QZGrabOrderDetailController *orderScreen(const OrderRecord &order, bool presented,
                                         QZGrabOrderDetailControllerDelegate *delegate = nullptr);
TripEndingAndPayWayController *tripEndScreen(const OrderRecord &order, bool presented);
// Pushes `screen` onto the navigation stack of `list`, animated; without a stack it is dropped.
void push(ViewController *list, ViewController *screen);
} // namespace OrderScreenOpening
