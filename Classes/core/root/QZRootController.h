#pragma once

#include "NavigationController.h"
#include "QZAppointmentController.h"
#include "QZBaseViewController.h"
#include "QZCurrentOrderController.h"
#include "QZMenuController.h"
#include "QZUserInformationModel.h"
#include "ScrollView.h"
#include "WeakDelegate.h"

#include <QPointer>

class Animation;
class QLabel;
class QZDockView;
class QZRootController;

// An optional observer of the pager (the app sets none).
class QZRootControllerDelegate {
public:
    virtual ~QZRootControllerDelegate() = default;
    virtual void pagerDidScrollTo(QZRootController *pager, const QPointF &offset)
    {
        (void)pager;
        (void)offset;
    }
    virtual void pagerDidChangePageFrom(QZRootController *pager, int previousPage, int currentPage)
    {
        (void)pager;
        (void)previousPage;
        (void)currentPage;
    }
};

// The app's main screen once a driver is logged in: a horizontal pager of three navigation stacks
// (page 0 the grid menu, page 1 the appointment hall, where it opens, page 2 the current orders)
// with the dock over it. The dock rises as the pager moves from the menu to the hall and gets out
// of the way while a page shows a deeper screen. When built, the root logs the driver in again with
// the stored token and, on success, runs the version check.
class QZRootController : public QZBaseViewController,
                         public ScrollViewDelegate,
                         public NavigationControllerDelegate,
                         public QZMenuControllerDelegate,
                         public QZAppointmentControllerDelegate,
                         public QZCurrentOrderControllerDelegate {
    Q_OBJECT
public:
    static constexpr double kPageMoveDuration = 0.35;
    static constexpr double kDockHeight = 96;
    static constexpr int kMenuPage = 0;
    static constexpr int kAppointmentPage = 1;
    static constexpr int kCurrentOrderPage = 2;

    QZRootController();

    ScrollView *scrollView() const { return scrollView_; }
    QList<ViewController *> controllers() const;
    // Replaces the pages (nothing happens for the same list): the old ones leave the root and the
    // pager, the new ones are laid out, and the previous page becomes the current one.
    void setControllers(const QList<ViewController *> &controllers);
    QZDockView *dockView() const { return dockView_; }
    bool isScrollParallaxed() const { return isScrollParallaxed_; }
    const QZUserInformationModel &user_info() const { return user_info_; }

    void setDelegate(QZRootControllerDelegate *delegate) { delegate_ = delegate; }
    QZRootControllerDelegate *delegate() const { return delegate_.get(); }

    // The page in view: the horizontal offset over the pager's width, rounded.
    int currentPage() const;
    // The neighbour on the side the offset leans to.
    int nextPage() const;
    int previousPage() const { return previousPage_; }

    // Presents the set-password screen over the root.
    void setLoginPassword();
    // The token login.
    void updatedata();
    // What the token login does with its reply body.
    void handleTokenLoginReply(const QByteArray &body);

    // Page moves asked for by the pages' bar items.
    void clickBackAppointmentBarButtonItemAction() override;
    void clickMenuBarButtonItemAction() override;
    void clickCurrentOrderBarButtonItemAction() override;
    void clickAppointmentBarButtonItemAction() override;

    void scrollViewDidScroll(ScrollView *scrollView) override;
    void scrollViewWillBeginDragging(ScrollView *scrollView) override;
    void scrollViewDidEndDragging(ScrollView *scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ScrollView *scrollView) override;
    void navigationControllerWillShowViewController(NavigationController *navigationController,
                                                    ViewController *viewController, bool animated) override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void adjustScrollViewSubviewsFrames();
    void firstUseThatSelectedSecondPage();
    void createBottomDockView();
    void modifyDockViewAnimationWithscrollViewContentOffSet(double offset);
    // Moves to the neighbour of a page, on the left (-1) or the right (+1).
    void movePage(int fromPage, int direction);
    double screenWidth() const;
    double screenHeight() const;

    QLabel *backgroundImageView_ = nullptr;
    ScrollView *scrollView_ = nullptr;
    QList<QPointer<ViewController>> controllers_;
    bool isScrollParallaxed_ = false;
    WeakDelegate<QZRootControllerDelegate> delegate_;
    QZDockView *dockView_ = nullptr;
    QZUserInformationModel user_info_;
    int previousPage_ = 0;
    int sessionCurrentPage_ = 0;
    int sessionNextPage_ = 0;
    double lastContentOffset_ = 0;
    bool ignorePageChangeUntilDecelerated_ = false;
    bool isFirstUserThat_ = false;
    double lastshow_scale_ = 1.0;
    // The page move under way, and the page it goes to.
    QPointer<Animation> pageMove_;
    int pageMoveTarget_ = 0;
};
