/*
 * Reads the driver's stored order-receiving settings into a model and shows them as six rows:
 * titles from QZSettingNormalCell in rows 0, 2 and 4, and option cells in rows 1, 3 and 5. Each
 * option cell calls one of the three delegate methods here. Each of those methods sets one text
 * value in the model, writes the model out under the driver's id and reloads the table. The reload
 * is what collapses or restores rows 2 and 3 when the order type moves to or from appointment
 * only.
 */
#include "QZSettingController.h"

#include "HandingButton.h"
#include "KJIFlySpeekerHelper.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZDockView.h"
#include "QZSettingNormalCell.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "ValueText.h"

#include <QLabel>

namespace {
// A value the check counts as empty is shown as "0", which chooses the first button of each option
// cell.
QString shownValue(const QString &stored)
{
    return Public::checkEmptyWithString(stored) ? QStringLiteral("0") : stored;
}
} // namespace

QZSettingController::QZSettingController() { setObjectName(QStringLiteral("settingController")); }

void QZSettingController::initializeDataSource()
{
    // With no current driver a default model is used, and the settings are then read and written
    // under that model's user_id.
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    user_info_ = driver ? *driver : QZUserInformationModel();
    // A stored entry that lacks some of the five keys is completed with their defaults, so that the
    // next write stores all five again.
    receiveOederSettingModel_ = QZDockView::completedSettings(
        ReceiveOrederSettingTool::instance().readReceiveOrederSettingByUserid(user_info_.user_id));
    // The table is reloaded only after the model is filled, so the first cells already show the
    // stored choices.
    tableView()->reloadData();
}

void QZSettingController::initializeAppearance()
{
    QZBaseBackTableViewController::initializeAppearance();
    setTitle(QStringLiteral("设置"));
    // Six rows of 64 points fit every supported phone; only a shorter screen lets the table scroll.
    const PhoneWindow *window = phoneWindow();
    // Outside a window, the main screen's height decides.
    const int screenHeight = window ? window->screen().height() : PhoneScreen::main().height();
    // For example, 6 × 64 = 384, so a 380-point screen scrolls and a 667-point one does not.
    tableView()->setScrollEnabled(screenHeight < 6 * kRowHeight);
}

bool QZSettingController::appointmentOnly() const
{
    // Order type "2" means appointment orders only; rows 2 and 3 and the distance buttons depend
    // on this.
    return ValueText::intValue(receiveOederSettingModel_.receiveOrderType) == 2;
}

int QZSettingController::numberOfRowsInSection(TableView *, int) { return 6; }

TableViewCell *QZSettingController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    TableViewCell *result = nullptr;
    // Odd rows hold the three option cells, and every even row falls to the title cell in the
    // default case.
    switch (indexPath.row) {
    case 1: {
        auto *cell = tableView->dequeueReusableCell<QZSettingOrderTypeCell>(QStringLiteral("QZSettingOrderTypeCell"));
        cell->setDelegate(this);
        cell->showSettingOrderTypeCell(cell, indexPath, shownValue(receiveOederSettingModel_.receiveOrderType));
        result = cell;
        break;
    }
    case 3: {
        auto *cell =
            tableView->dequeueReusableCell<QZSettingOrderDistanceCell>(QStringLiteral("QZSettingOrderDistanceCell"));
        cell->setDelegate(this);
        cell->showSettingOrderDistanceCell(cell, indexPath,
                                           shownValue(receiveOederSettingModel_.receiveOrderDistanceType));
        // The distance limit concerns immediate orders, so its buttons are hidden when only
        // appointments are received.
        const bool hidden = appointmentOnly();
        for (HandingButton *button : cell->optionButtons())
            button->setHidden(hidden);
        result = cell;
        break;
    }
    case 5: {
        auto *cell = tableView->dequeueReusableCell<QZSettingOrderReadingSpeedCell>(
            QStringLiteral("QZSettingOrderReadingSpeedCell"));
        cell->setDelegate(this);
        cell->showSettingOrderReadingSpeedCell(cell, indexPath,
                                               shownValue(receiveOederSettingModel_.receiveOrderReadSpeedType));
        result = cell;
        break;
    }
    default: {
        auto *cell = tableView->dequeueReusableCell<QZSettingNormalCell>(QStringLiteral("QZSettingNormalCell"));
        cell->showSettingNormalCell(cell, indexPath, QVariant());
        // The distance title is hidden together with its options.
        cell->theTitleLabel()->setHidden(indexPath.row == 2 && appointmentOnly());
        result = cell;
        break;
    }
    }
    // Rows take no selection look because a row touch only deselects; choices come from the
    // buttons.
    result->setSelectionStyle(TableViewCell::SelectionStyle::None);
    return result;
}

double QZSettingController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // Rows 2 and 3 shrink almost to nothing rather than leave the table, so row numbering stays
    // fixed.
    if (appointmentOnly() && (indexPath.row == 2 || indexPath.row == 3))
        return kCollapsedRowHeight;
    return kRowHeight;
}

void QZSettingController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void QZSettingController::settingOrderTypeCell(QZSettingOrderTypeCell *, int type)
{
    // Any type other than 1 or 2 is stored as "0" (all orders).
    receiveOederSettingModel_.receiveOrderType = type == 2   ? QStringLiteral("2")
                                                 : type == 1 ? QStringLiteral("1")
                                                             : QStringLiteral("0");
    // Storing comes before the reload, so the redrawn rows match what was written.
    modifyUserReceiveOederSetting();
    tableView()->reloadData();
}

void QZSettingController::settingOrderDistanceCell(QZSettingOrderDistanceCell *, int type)
{
    // A type outside 1 to 4 becomes "0", unlimited; for example, 5 is stored as "0".
    receiveOederSettingModel_.receiveOrderDistanceType =
        type >= 1 && type <= 4 ? QString::number(type) : QStringLiteral("0");
    modifyUserReceiveOederSetting();
    tableView()->reloadData();
}

void QZSettingController::settingOrderReadingSpeedCell(QZSettingOrderReadingSpeedCell *, int type)
{
    const QString speed = type == 1 ? QStringLiteral("1") : QStringLiteral("0");
    // The speech helper gets the new speed, with the current sound state, before the model is
    // stored.
    KJIFlySpeekerHelper::sharedInstance().setIFlySpeechSynthesizerWithState(receiveOederSettingModel_.soundState,
                                                                            speed);
    receiveOederSettingModel_.receiveOrderReadSpeedType = speed;
    modifyUserReceiveOederSetting();
    tableView()->reloadData();
}

void QZSettingController::modifyUserReceiveOederSetting()
{
    // The whole model goes out as a dictionary under the driver's id, not just the changed key.
    ReceiveOrederSettingTool::instance().modifyReceiveOrederSettingWithSource(receiveOederSettingModel_.toDictionary(),
                                                                              user_info_.user_id);
}
