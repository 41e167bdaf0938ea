#include "QZMenuController.h"

#include "FaceToFacePayViewController.h"
#include "Images.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "OrderHistoryViewController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZMenuCollectionViewCell.h"
#include "QZMessageController.h"
#include "QZOtherController.h"
#include "QZMyWalletController.h"
#include "QZPersonalInformationController.h"
#include "QZSettingController.h"
#include "ServerMessageDispatch.h"
#include "ShareViewController.h"
#include "StatisticsViewController.h"

#include <QLabel>
#include <cmath>

QZMenuCollectionView::QZMenuCollectionView(QWidget *parent) : ScrollView(parent)
{
    setObjectName(QStringLiteral("theCollectionView"));
    setBounces(true);
}

void QZMenuCollectionView::setItemSide(double side)
{
    itemSide_ = side;
    layoutCells();
}

void QZMenuCollectionView::reloadData(int numberOfItems)
{
    while (cells_.size() > numberOfItems)
        delete cells_.takeLast();
    while (cells_.size() < numberOfItems) {
        auto *cell = new QZMenuCollectionViewCell(contentView());
        const int item = int(cells_.size());
        connect(cell, &QZMenuCollectionViewCell::tapped, this,
                [this, item] { emit didSelectItemAtIndexPath(IndexPath(0, item)); });
        cell->show();
        cells_.append(cell);
    }
    layoutCells();
    for (int i = 0; i < cells_.size(); ++i) {
        if (configure_)
            configure_(cells_.at(i), IndexPath(0, i));
    }
}

QZMenuCollectionViewCell *QZMenuCollectionView::cellForItemAtIndexPath(const IndexPath &indexPath) const
{
    return indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < cells_.size() ? cells_.at(indexPath.row)
                                                                                         : nullptr;
}

void QZMenuCollectionView::resizeEvent(QResizeEvent *event)
{
    ScrollView::resizeEvent(event);
    layoutCells();
}

void QZMenuCollectionView::layoutCells()
{
    if (itemSide_ <= 0)
        return;
    // As many squares to a row as fit; no insets, no spacing.
    const int perRow = std::max(1, int(std::floor((width() + 0.5) / itemSide_)));
    for (int i = 0; i < cells_.size(); ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        const int x = int(std::lround(column * itemSide_));
        const int y = int(std::lround(row * itemSide_));
        cells_.at(i)->setGeometry(x, y, int(std::lround((column + 1) * itemSide_)) - x,
                                  int(std::lround((row + 1) * itemSide_)) - y);
    }
    const int rows = cells_.isEmpty() ? 0 : int(cells_.size() + perRow - 1) / perRow;
    setContentSize(QSizeF(width(), rows * itemSide_));
}

QZMenuController::QZMenuController() { setObjectName(QStringLiteral("menuController")); }

QZMenuController::~QZMenuController() { NotificationCenter::defaultCenter().removeObserver(this); }

void QZMenuController::initializeDataSource()
{
    showMenuItemContentSource_ = {
        {QStringLiteral("个人信息"), QStringLiteral("grid_my")},
        {QStringLiteral("历史订单"), QStringLiteral("grid_history")},
        {QStringLiteral("我的钱包"), QStringLiteral("grid_money")},
        {QStringLiteral("统计信息"), QStringLiteral("grid_satisf")},
        {QStringLiteral("分享有奖"), QStringLiteral("grid_share")},
        {QStringLiteral("当面付"), QStringLiteral("grid_qr_pay")},
        {QStringLiteral("消息"), QStringLiteral("grid_msg")},
        {QStringLiteral("设置"), QStringLiteral("grid_setting")},
        {QStringLiteral("其他"), QStringLiteral("grid_more")},
    };
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(ServerMessageDispatch::kReceiveNewMessage), nullptr,
        [this](const Notification &notification) { receiveNewMessageNotification(notification); });
}

void QZMenuController::initializeAppearance()
{
    setTitle(QStringLiteral("菜单"));
    backgroundImageView_ = addMainBackgroundImageView();
    navigationItem()->setRightBarButtonItem(Public::getOneRightBarButtonItemWithnormalImage(
        QStringLiteral("icon_back_right"), QStringLiteral("icon_back_right"),
        &QZMenuController::clickRightBarButtonItemAction, this));
    configCollctionView();
}

void QZMenuController::configCollctionView()
{
    theCollectionView_ = new QZMenuCollectionView(this);
    theCollectionView_->setGeometry(rect());
    itemWidth_ = PhoneScreen::main().width() / 3.0;
    theCollectionView_->setItemSide(itemWidth_);
    theCollectionView_->setConfigureCell([this](QZMenuCollectionViewCell *cell, const IndexPath &indexPath) {
        collectionViewCellForItemAtIndexPath(cell, indexPath);
    });
    connect(theCollectionView_, &QZMenuCollectionView::didSelectItemAtIndexPath, this,
            &QZMenuController::collectionViewDidSelectItemAtIndexPath);
    theCollectionView_->show();
    theCollectionView_->reloadData(int(showMenuItemContentSource_.size()));
}

void QZMenuController::viewDidLayoutSubviews()
{
    if (theCollectionView_)
        theCollectionView_->setGeometry(rect());
}

void QZMenuController::collectionViewCellForItemAtIndexPath(QZMenuCollectionViewCell *cell, const IndexPath &indexPath)
{
    cell->showMenuCollectionViewCell(cell, indexPath, QVariant());
    const auto &item = showMenuItemContentSource_.value(indexPath.row);
    cell->menuItemTitleLabel()->setText(item.first);
    cell->menuItemImageView()->setPixmap(imageNamed(item.second));
}

ViewController *QZMenuController::makeMessageController(bool isPresentEnter)
{
    auto *messages = new QZMessageController;
    messages->setIsPresentEnter(isPresentEnter);
    messages->setDelegate(this);
    if (isPresentEnter)
        messages->setObjectName(QStringLiteral("presentedMessageController"));
    return messages;
}

void QZMenuController::collectionViewDidSelectItemAtIndexPath(const IndexPath &indexPath)
{
    const int item = indexPath.row;
    if (item < 0 || item >= showMenuItemContentSource_.size())
        return;
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    ViewController *screen = nullptr;
    switch (item) {
    case 0:
        screen = new QZPersonalInformationController;
        break;
    case 1:
        screen = new OrderHistoryViewController;
        break;
    case 2:
        screen = new QZMyWalletController;
        break;
    case 3:
        screen = new StatisticsViewController;
        break;
    case 4:
        screen = new ShareViewController;
        break;
    case 5:
        screen = new FaceToFacePayViewController;
        break;
    case QZMenuCollectionViewCell::kMessagesItem:
        screen = makeMessageController(false);
        break;
    case 7:
        screen = new QZSettingController;
        break;
    case 8:
        screen = new QZOtherController;
        break;
    default:
        return;
    }
    nav->pushViewController(screen, true);
}

void QZMenuController::clickRightBarButtonItemAction()
{
    if (auto *d = delegate_.get())
        d->clickBackAppointmentBarButtonItemAction();
}

void QZMenuController::receiveNewMessageNotification(const Notification &notification)
{
    if (notification.userInfo.contains(QStringLiteral("aps"))) {
        PhoneWindow *window = PhoneWindow::keyWindow();
        ViewController *root = window ? window->rootViewController() : nullptr;
        // An order screen or pop-up that the root already presents stays: the red dot tells the
        // driver about the message instead.
        if (root && !root->presentedViewController())
            root->presentViewController(new QZBaseNavigationController(makeMessageController(true)), true);
    }
    if (theCollectionView_)
        theCollectionView_->reloadData(int(showMenuItemContentSource_.size()));
}

void QZMenuController::messageController(ViewController *, bool)
{
    if (theCollectionView_)
        theCollectionView_->reloadData(int(showMenuItemContentSource_.size()));
}
