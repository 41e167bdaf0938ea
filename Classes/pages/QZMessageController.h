#pragma once

#include "NotificationCenter.h"
#include "QZBaseBackTableViewController.h"
#include "QZMessageControllerDelegate.h"
#include "QZMessageFrame.h"
#include "WeakDelegate.h"

#include <QList>

// The message centre: the system messages stored for the logged-in driver, newest first, each a
// chat bubble under its time. Every message listed is marked read at once, and the list is built
// again whenever a new message was stored. Leaving tells the delegate (the grid menu) first.
// Pushed from the menu its back pops it; presented for a pushed message (isPresentEnter) it
// dismisses its stack.
class QZMessageController : public QZBaseBackTableViewController {
    Q_OBJECT
public:
    QZMessageController();
    ~QZMessageController() override;

    bool isPresentEnter() const { return isPresentEnter_; }
    void setIsPresentEnter(bool presented) { isPresentEnter_ = presented; }
    QZMessageControllerDelegate *delegate() const { return delegate_.get(); }
    void setDelegate(QZMessageControllerDelegate *delegate) { delegate_ = delegate; }

    const QList<QZMessageFrame> &allMessagesFrame() const { return allMessagesFrame_; }

    // Builds the list from the store again and marks every listed message read.
    void getLocationMessage();
    void addChatMessageWithMessage(const QZMessageModel &message, bool isScroll, bool isClearInputMessage);
    void receiveNewMessageNotification(const Notification &notification);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

public slots:
    void clickBackBtn() override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;

private:
    QList<QZMessageFrame> allMessagesFrame_;
    bool isPresentEnter_ = false;
    bool leaving_ = false;
    WeakDelegate<QZMessageControllerDelegate> delegate_;
};
