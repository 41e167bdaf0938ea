/*
 * Builds the screens a list opens for an order and pushes a screen onto the list's navigation
 * stack. The order screen takes only the order's id, while the trip-end screen takes the whole
 * record map.
 */
#include "OrderScreenOpening.h"

#include "NavigationController.h"
#include "OrderRecord.h"
#include "QZGrabOrderDetailController.h"
#include "TripEndingAndPayWayController.h"

namespace OrderScreenOpening {

QZGrabOrderDetailController *orderScreen(const OrderRecord &order, bool presented,
                                         QZGrabOrderDetailControllerDelegate *delegate)
{
    auto *screen = new QZGrabOrderDetailController;
    screen->order_id = order.idText();
    screen->isDialogEnter = presented;
    screen->delegate = delegate;
    return screen;
}

TripEndingAndPayWayController *tripEndScreen(const OrderRecord &order, bool presented)
{
    auto *screen = new TripEndingAndPayWayController;
    screen->orderDataDictionary = order.map();
    screen->isPresented = presented;
    return screen;
}

void push(ViewController *list, ViewController *screen)
{
    // Without a navigation controller nothing would own the new screen, so it is deleted here.
    if (NavigationController *nav = list->navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

} // namespace OrderScreenOpening
