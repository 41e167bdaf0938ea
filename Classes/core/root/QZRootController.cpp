#include "QZRootController.h"

#include "Animation.h"
#include "Images.h"
#include "Label.h"
#include "NotificationCenter.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZDockView.h"
#include "QZSetLoginPasswordController.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "UpdateTools.h"
#include "UserDefaults.h"
#include "ValueText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <cmath>
#include <numbers>

Q_LOGGING_CATEGORY(lcRoot, "ouxun.root", QtInfoMsg)

QZRootController::QZRootController() { setObjectName(QStringLiteral("rootController")); }

double QZRootController::screenWidth() const
{
    const PhoneWindow *w = phoneWindow();
    return w ? w->screen().width() : PhoneScreen::main().width();
}

double QZRootController::screenHeight() const
{
    const PhoneWindow *w = phoneWindow();
    return w ? w->screen().height() : PhoneScreen::main().height();
}

QList<ViewController *> QZRootController::controllers() const
{
    QList<ViewController *> list;
    for (const auto &page : controllers_)
        list.append(page.data());
    return list;
}

int QZRootController::currentPage() const
{
    const double width = scrollView_ ? scrollView_->width() : 0;
    if (width <= 0)
        return 0;
    return int(std::lround(scrollView_->contentOffset().x() / width));
}

int QZRootController::nextPage() const
{
    const double width = scrollView_ ? scrollView_->width() : 0;
    const int current = currentPage();
    if (width <= 0)
        return current + 1;
    return scrollView_->contentOffset().x() < current * width ? current - 1 : current + 1;
}

void QZRootController::initializeDataSource()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    user_info_ = driver ? *driver : QZUserInformationModel();
    lastshow_scale_ = 1.0;
}

void QZRootController::initializeAppearance()
{
    const QRect screen(0, 0, int(screenWidth()), int(screenHeight()));
    backgroundImageView_ = new Label(this);
    backgroundImageView_->setObjectName(QStringLiteral("mainBackgroundImageView"));
    backgroundImageView_->setScaledContents(true);
    backgroundImageView_->setPixmap(imageNamed(QStringLiteral("main_background")));
    backgroundImageView_->setGeometry(screen);
    backgroundImageView_->lower();

    scrollView_ = new ScrollView(this);
    scrollView_->setObjectName(QStringLiteral("pagerScrollView"));
    scrollView_->setGeometry(screen);
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    scrollView_->setDelegate(static_cast<ScrollViewDelegate *>(this));

    auto *menu = new QZMenuController;
    menu->setDelegate(this);
    auto *menuStack = new QZBaseNavigationController(menu);
    menuStack->setObjectName(QStringLiteral("menuNavigationController"));
    menuStack->setDelegate(this);
    auto *hall = new QZAppointmentController;
    hall->setDelegate(this);
    auto *hallStack = new QZBaseNavigationController(hall);
    hallStack->setObjectName(QStringLiteral("appointmentNavigationController"));
    hallStack->setDelegate(this);
    auto *current = new QZCurrentOrderController;
    current->setDelegate(this);
    auto *currentStack = new QZBaseNavigationController(current);
    currentStack->setObjectName(QStringLiteral("currentOrderNavigationController"));
    currentStack->setDelegate(this);
    setControllers({menuStack, hallStack, currentStack});

    isScrollParallaxed_ = true;
    scrollView_->setContentSize(QSizeF(controllers_.size() * screenWidth(), 0));

    firstUseThatSelectedSecondPage();
    createBottomDockView();
    updatedata();
}

void QZRootController::viewDidLayoutSubviews()
{
    // The pager and the background follow the screen's size.
    if (!scrollView_ || width() <= 0 || height() <= 0 || scrollView_->size() == size())
        return;
    const int page = currentPage();
    backgroundImageView_->setGeometry(rect());
    scrollView_->setGeometry(rect());
    scrollView_->setContentSize(QSizeF(controllers_.size() * width(), 0));
    adjustScrollViewSubviewsFrames();
    scrollView_->setContentOffset(QPointF(page * width(), 0));
}

void QZRootController::setControllers(const QList<ViewController *> &controllers)
{
    if (controllers == this->controllers())
        return;
    const QList<ViewController *> old = this->controllers();
    for (ViewController *page : old) {
        if (!page)
            continue;
        page->removeFromParentViewController();
    }
    const auto subviews = scrollView_->contentView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *subview : subviews) {
        subview->hide();
        subview->setParent(nullptr);
        // A page that is not among the new ones has no owner left.
        if (!controllers.contains(qobject_cast<ViewController *>(subview)))
            subview->deleteLater();
    }
    controllers_.clear();
    for (ViewController *page : controllers)
        controllers_.append(page);
    adjustScrollViewSubviewsFrames();
    previousPage_ = currentPage();
}

void QZRootController::adjustScrollViewSubviewsFrames()
{
    if (!scrollView_ || controllers_.isEmpty())
        return;
    const int w = scrollView_->width();
    const int h = scrollView_->height();
    QWidget *content = scrollView_->contentView();
    for (int i = 0; i < controllers_.size(); ++i) {
        ViewController *page = controllers_.at(i);
        if (!page)
            continue;
        addChildViewController(page);
        page->setGeometry(i * w, 0, w, h);
        if (page->parentWidget() != content) {
            page->setParent(content);
            page->show();
        }
    }
}

void QZRootController::firstUseThatSelectedSecondPage()
{
    isFirstUserThat_ = true;
    QPointer<QZRootController> self(this);
    const QPointF from = scrollView_->contentOffset();
    const double width = screenWidth();
    Animation::run(
        this, 0, AnimationCurve::EaseInOut,
        [self, from, width](double) {
            if (self)
                self->scrollView_->setContentOffset(QPointF(from.x() + width, from.y()));
        },
        [self](bool) {
            if (self)
                self->isFirstUserThat_ = false;
        });
}

void QZRootController::createBottomDockView()
{
    dockView_ = new QZDockView(QRect(0, int(screenHeight() - kDockHeight), int(screenWidth()), int(kDockHeight)), this);
    dockView_->show();
    dockView_->raise();
}

void QZRootController::scrollViewDidScroll(ScrollView *scrollView)
{
    if (auto *d = delegate_.get())
        d->pagerDidScrollTo(this, scrollView->contentOffset());
    if (!isScrollParallaxed_ || isFirstUserThat_)
        return;
    const double x = scrollView->contentOffset().x();
    // A move by a bar item slides the pages as one; the half-speed parallax belongs to drags.
    if (!pageMove_) {
        if (!ignorePageChangeUntilDecelerated_)
            sessionNextPage_ = lastContentOffset_ > x ? sessionCurrentPage_ - 1 : sessionCurrentPage_ + 1;
        auto stackAt = [this](int index) -> ViewController * {
            return index >= 0 && index < controllers_.size() ? controllers_.at(index).data() : nullptr;
        };
        ViewController *next = stackAt(sessionNextPage_);
        ViewController *current = stackAt(sessionCurrentPage_);
        const float distance = std::fabs(float(x) - float(sessionCurrentPage_ * scrollView->width()));
        double position = sessionCurrentPage_ * width();
        if (current) {
            if (sessionNextPage_ > sessionCurrentPage_) {
                if (next)
                    next->raise();
                position += 0.5 * distance;
            } else {
                current->lower();
                position -= 0.5 * distance;
            }
            current->setGeometry(int(std::lround(position)), 0, scrollView->width(), scrollView->height());
        }
    }
    lastContentOffset_ = x;
    modifyDockViewAnimationWithscrollViewContentOffSet(x);
}

void QZRootController::modifyDockViewAnimationWithscrollViewContentOffSet(double offset)
{
    if (!dockView_ || offset < 0 || offset > width() || width() <= 0)
        return;
    const double ratio = offset / width();
    dockView_->setFrame(
        QRect(0, int(std::lround(screenHeight() - ratio * kDockHeight)), int(screenWidth()), int(kDockHeight)));
    const double quarterTurn = std::numbers::pi / 2;
    dockView_->circleBackgroundView()->setRotation(ratio < lastshow_scale_ ? (1 - ratio) * quarterTurn
                                                                           : (1 - ratio) * -quarterTurn);
}

void QZRootController::scrollViewWillBeginDragging(ScrollView *scrollView)
{
    // The finger takes over from a move by a bar item.
    if (pageMove_)
        pageMove_->cancel();
    const double width = scrollView->width();
    const int page = width > 0 ? int(std::lround(scrollView->contentOffset().x() / width)) : 0;
    sessionCurrentPage_ = page;
    previousPage_ = page;
}

void QZRootController::scrollViewDidEndDragging(ScrollView *, bool willDecelerate)
{
    ignorePageChangeUntilDecelerated_ = willDecelerate;
    if (auto *d = delegate_.get())
        d->pagerDidChangePageFrom(this, previousPage_, currentPage());
}

void QZRootController::scrollViewDidEndDecelerating(ScrollView *)
{
    adjustScrollViewSubviewsFrames();
    ignorePageChangeUntilDecelerated_ = false;
}

void QZRootController::movePage(int fromPage, int direction)
{
    if (!scrollView_ || controllers_.isEmpty())
        return;
    // Each bar item names the neighbour of its own page: a second tap while the move runs, or a tap
    // on the page being left, goes to that same page and never past the first or the last.
    const int target = std::clamp(fromPage + direction, 0, int(controllers_.size()) - 1);
    if (pageMove_ && pageMove_->isRunning()) {
        if (target == pageMoveTarget_)
            return;
        pageMove_->cancel();
    }
    const QPointF from = scrollView_->contentOffset();
    const QPointF to(target * scrollView_->width(), from.y());
    if (from == to)
        return;
    // Pages a drag left displaced go back in place before they slide together.
    adjustScrollViewSubviewsFrames();
    pageMoveTarget_ = target;
    QPointer<ScrollView> pager = scrollView_;
    pageMove_ = Animation::run(this, kPageMoveDuration, AnimationCurve::EaseInOut, [pager, from, to](double p) {
        if (pager)
            pager->setContentOffset(from + (to - from) * p);
    });
}

void QZRootController::clickBackAppointmentBarButtonItemAction() { movePage(kMenuPage, +1); }

void QZRootController::clickMenuBarButtonItemAction() { movePage(kAppointmentPage, -1); }

void QZRootController::clickCurrentOrderBarButtonItemAction() { movePage(kAppointmentPage, +1); }

void QZRootController::clickAppointmentBarButtonItemAction() { movePage(kCurrentOrderPage, -1); }

void QZRootController::navigationControllerWillShowViewController(NavigationController *navigationController,
                                                                  ViewController *viewController, bool)
{
    if (!scrollView_ || !dockView_)
        return;
    const double x = scrollView_->contentOffset().x();
    const bool withinFirstTwoPages = x >= 0 && x <= width();
    QPointer<QZDockView> dock = dockView_;
    if (viewController == navigationController->viewControllers().value(0)) {
        scrollView_->setScrollEnabled(true);
        if (withinFirstTwoPages) {
            dock->show();
        } else {
            const QRect frame(0, int(screenHeight() - kDockHeight), int(screenWidth()), int(kDockHeight));
            Animation::animateChanges(this, 0.001, AnimationCurve::EaseInOut, [dock, frame] {
                if (!dock)
                    return;
                dock->show();
                dock->setFrame(frame);
            });
        }
    } else {
        scrollView_->setScrollEnabled(false);
        if (withinFirstTwoPages) {
            dock->hide();
        } else {
            const QRect frame(0, int(screenHeight()), int(screenWidth()), int(kDockHeight));
            Animation::animateChanges(this, 0.001, AnimationCurve::EaseInOut, [dock, frame] {
                if (!dock)
                    return;
                dock->hide();
                dock->setFrame(frame);
            });
        }
    }
}

void QZRootController::setLoginPassword()
{
    presentViewController(new QZBaseNavigationController(new QZSetLoginPasswordController()), true);
}

void QZRootController::updatedata()
{
    const QString mobile = user_info_.mobile;
    const QString token = user_info_.login_token;
    const QString deviceId = Public::getCurrentDeviceUUID();
    const QString sign = Public::getSign({mobile, token, deviceId});
    const QString storedDeviceToken = UserDefaults::standard().string(QStringLiteral("iOS_DeviceToken"));
    const QVariantMap parameters{{QStringLiteral("mobile"), mobile},
                                 {QStringLiteral("token"), token},
                                 {QStringLiteral("device_id"), deviceId},
                                 {QStringLiteral("apns_token"),
                                  Public::checkEmptyWithString(storedDeviceToken) ? QString("") : storedDeviceToken},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    QPointer<QZRootController> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/tokenLogin")), parameters,
        [self](const QByteArray &body, const HttpResponse &) {
            if (self)
                self->handleTokenLoginReply(body);
        },
        [](const RequestError &error, const HttpResponse &) {
            // The root stays as built, with the stored driver.
            qCInfo(lcRoot) << "token login not answered:" << error.message;
        },
        true, QStringLiteral("正在检测登录，请稍候..."));
}

void QZRootController::handleTokenLoginReply(const QByteArray &body)
{
    // A logout that came while the reply was on its way wins: with the driver the request was made
    // for no longer stored (logged in elsewhere, the exit, another login), the reply stores nothing
    // and shows nothing.
    const QZUserInformationModel *stored = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    if (!stored || stored->user_id != user_info_.user_id || stored->login_token != user_info_.login_token) {
        qCInfo(lcRoot) << "token login reply dropped: the driver it was sent for is no longer logged in";
        return;
    }
    const QVariant parsed = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
    // An error page or any other body that is no JSON object says nothing about the login: the
    // stored driver stays as it is.
    if (parsed.metaType().id() != QMetaType::QVariantMap) {
        qCWarning(lcRoot) << "token login reply is not a JSON object";
        return;
    }
    const QVariantMap reply = parsed.toMap();
    switch (const int error = ValueText::intValue(reply.value(QStringLiteral("error")))) {
    case 0: {
        Public::handingPersonalInformationSource(reply);
        const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
        const QString haspwd = driver ? driver->haspwd : QString();
        if (Public::checkEmptyWithString(haspwd) || ValueText::intValue(haspwd) != 1)
            setLoginPassword();
        UpdateTools::checkUpdateState();
        break;
    }
    case 1:
    case 2:
    case 1000:
        // Posted after this reply's handling has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReloginNotification));
            },
            Qt::QueuedConnection);
        break;
    case 3:
        setLoginPassword();
        break;
    default:
        qCInfo(lcRoot) << "token login refused with error" << error;
        Public::showErrorMessage(reply.value(QStringLiteral("errormsg")).toString());
        break;
    }
}
