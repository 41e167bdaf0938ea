/*
 * Keeps one precomputed frame per stored message and serves them to the table.
 * initializeDataSource loads the store and subscribes to the new-message notification. Each
 * notification rebuilds the whole list from the store, and the destructor unsubscribes so no
 * callback reaches a deleted screen. Back runs at most once and informs the delegate before
 * leaving.
 */
#include "QZMessageController.h"

#include "NavigationController.h"
#include "QZMessageCell.h"
#include "QZMessageManageTool.h"
#include "ServerMessageDispatch.h"

QZMessageController::QZMessageController() { setObjectName(QStringLiteral("messageController")); }

QZMessageController::~QZMessageController() { NotificationCenter::defaultCenter().removeObserver(this); }

void QZMessageController::initializeDataSource()
{
    allMessagesFrame_.clear();
    getLocationMessage();
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(ServerMessageDispatch::kReceiveNewMessage), nullptr,
        [this](const Notification &notification) { receiveNewMessageNotification(notification); });
}

void QZMessageController::initializeAppearance()
{
    QZBaseBackTableViewController::initializeAppearance();
    setTitle(QStringLiteral("消息"));
    tableView()->setSeparatorStyle(TableView::SeparatorStyle::None);
    // After the list was built: it keeps this inset until a message arrives while it is open.
    tableView()->setContentInset(QMarginsF(0, 0, 0, 64));
}

void QZMessageController::getLocationMessage()
{
    // The list is cleared here as well as in initializeDataSource, so a rebuild driven by a
    // notification never appends to the old list.
    allMessagesFrame_.clear();
    QZMessageManageTool &store = QZMessageManageTool::instance();
    const QList<QVariantMap> rows = store.queryMessageToMessageListTable();
    for (const QVariantMap &row : rows) {
        const QZMessageModel message = QZMessageModel::fromRow(row);
        addChatMessageWithMessage(message, false, true);
        store.updateMessageToMessageListTableWithMessageId(message.message_id);
    }
    // addChatMessageWithMessage reloads the table for every row it adds, so only an empty store
    // needs this separate reload to clear the old rows.
    if (rows.isEmpty())
        tableView()->reloadData();
}

void QZMessageController::addChatMessageWithMessage(const QZMessageModel &message, bool, bool)
{
    allMessagesFrame_.append(QZMessageFrame(message));
    // Any added message drops the bottom inset that initializeAppearance set.
    tableView()->setContentInset(QMarginsF());
    tableView()->reloadData();
}

void QZMessageController::receiveNewMessageNotification(const Notification &) { getLocationMessage(); }

int QZMessageController::numberOfRowsInSection(TableView *, int) { return int(allMessagesFrame_.size()); }

TableViewCell *QZMessageController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<QZMessageCell>(QStringLiteral("QWCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    // value() returns a default-constructed frame for a row outside the list instead of failing.
    cell->setMessageFrame(allMessagesFrame_.value(indexPath.row));
    return cell;
}

double QZMessageController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    return allMessagesFrame_.value(indexPath.row).cellHeight();
}

void QZMessageController::clickBackBtn()
{
    // A second back tap while leaving would tell the delegate twice and pop or dismiss again; the
    // flag stops it.
    if (leaving_)
        return;
    leaving_ = true;
    if (QZMessageControllerDelegate *d = delegate_.get())
        d->messageController(this, true);
    if (isPresentEnter_)
        dismissViewController(true);
    else
        QZBaseBackTableViewController::clickBackBtn();
}
