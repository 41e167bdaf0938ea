#pragma once

#include "NotificationCenter.h"
#include "QZBaseViewController.h"
#include "QZMessageControllerDelegate.h"
#include "ScrollView.h"
#include "TableView.h"
#include "WeakDelegate.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <functional>

class QZMenuCollectionViewCell;

// Told when the driver asks the menu to make way for the hall. Optional.
class QZMenuControllerDelegate {
public:
    virtual ~QZMenuControllerDelegate() = default;
    virtual void clickBackAppointmentBarButtonItemAction() {}
};

// A vertical grid of equal squares, filled edge to edge left to right and top to bottom; it
// scrolls when the squares do not fit.
class QZMenuCollectionView : public ScrollView {
    Q_OBJECT
public:
    using ConfigureCell = std::function<void(QZMenuCollectionViewCell *cell, const IndexPath &indexPath)>;

    explicit QZMenuCollectionView(QWidget *parent = nullptr);

    void setItemSide(double side);
    void setConfigureCell(ConfigureCell configure) { configure_ = std::move(configure); }
    // Asks for the number of items and configures every cell again.
    void reloadData(int numberOfItems);
    int numberOfItems() const { return int(cells_.size()); }
    QZMenuCollectionViewCell *cellForItemAtIndexPath(const IndexPath &indexPath) const;

signals:
    void didSelectItemAtIndexPath(const IndexPath &indexPath);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCells();

    double itemSide_ = 0;
    ConfigureCell configure_;
    QList<QZMenuCollectionViewCell *> cells_;
};

// The grid menu, page 0 of the root pager: nine items in three rows, each pushing its screen onto
// the menu's own navigation stack; the messages item carries a red dot while the driver has unread
// messages. A system message that arrives by remote push opens the message centre by itself.
class QZMenuController : public QZBaseViewController, public QZMessageControllerDelegate {
    Q_OBJECT
public:
    QZMenuController();
    ~QZMenuController() override;

    void setDelegate(QZMenuControllerDelegate *delegate) { delegate_ = delegate; }
    QZMenuControllerDelegate *delegate() const { return delegate_.get(); }

    // The nine items: (title, image name).
    const QList<QPair<QString, QString>> &showMenuItemContentSource() const { return showMenuItemContentSource_; }
    double itemWidth() const { return itemWidth_; }
    QZMenuCollectionView *theCollectionView() const { return theCollectionView_; }

    void collectionViewDidSelectItemAtIndexPath(const IndexPath &indexPath);
    void receiveNewMessageNotification(const Notification &notification);
    // The message centre was left: the unread dot is computed again.
    void messageController(ViewController *messageController, bool refresh) override;

public slots:
    void clickRightBarButtonItemAction();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void configCollctionView();
    void collectionViewCellForItemAtIndexPath(QZMenuCollectionViewCell *cell, const IndexPath &indexPath);
    // The message centre, for the messages item and for a message that arrives by push.
    ViewController *makeMessageController(bool isPresentEnter);

    QList<QPair<QString, QString>> showMenuItemContentSource_;
    double itemWidth_ = 0;
    WeakDelegate<QZMenuControllerDelegate> delegate_;
    QZMenuCollectionView *theCollectionView_ = nullptr;
    QWidget *backgroundImageView_ = nullptr;
};
