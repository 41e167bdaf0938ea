/*
 * Shows the stored advertisement's image over the whole screen and counts a process-wide counter
 * down once per tick; at zero, or on the skip button, it puts a new root controller into the
 * window. A tap on the banner opens the advertisement's web page with this controller as its
 * delegate and turns the automatic end off. The counter keeps ticking while the page is open but
 * cannot end the advertisement. Coming back from the page restarts the countdown in full. `ended_`
 * makes the root be installed only once, and it ignores taps and returns that come after that.
 */
#include "QZAdvertisementController.h"

#include "AdAccountTool.h"
#include "AppSettings.h"
#include "Button.h"
#include "Clock.h"
#include "ImageLoader.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "QZAdvertisementDetailController.h"
#include "QZConfigController.h"
#include "QZRootController.h"
#include "Touch.h"
#include "ValueText.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(lcAdvertisement, "ouxun.advertisement", QtInfoMsg)

namespace {
// One counter for the whole process, as the countdown has always had.
int countdownCounter = 0;
// The skip button is a 45-point square, 15 points from the right edge and 30 from the top; its
// corner radius of 22.5 is half its side, which makes it a circle.
constexpr int kJumpButtonSize = 45;
constexpr int kJumpButtonMargin = 15;
constexpr int kJumpButtonTop = 30;
} // namespace

QZAdvertisementController::QZAdvertisementController() = default;

int QZAdvertisementController::countdown() { return countdownCounter; }

QString QZAdvertisementController::imageAddress(const QString &picUrl)
{
    // `picUrl` is put after "taxi_admin/" as it is, with no encoding; with no stored advertisement
    // the path after the slash is empty.
    return QStringLiteral("http://%1/taxi_admin/%2").arg(AppSettings::apiHost(), picUrl);
}

void QZAdvertisementController::viewDidLoad()
{
    ViewController::viewDidLoad();
    initializeAppearance();
}

void QZAdvertisementController::initializeAppearance()
{
    setBackgroundColor(Qt::black);
    theBannerImage_ = new Label(this);
    theBannerImage_->setObjectName(QStringLiteral("theBannerImage"));
    theBannerImage_->setScaledContents(true);
    // This controller filters the banner's mouse events in eventFilter, which is how taps on the
    // banner reach tapBanner.
    theBannerImage_->installEventFilter(this);

    jumpButton_ = new Button(this);
    jumpButton_->setObjectName(QStringLiteral("jumpButton"));
    jumpButton_->setTitle(QStringLiteral("跳过"));
    jumpButton_->setTitleColor(Qt::white);
    jumpButton_->setFont(Look::font(14));
    jumpButton_->setBackgroundColor(QColor(0, 0, 0, 110));
    jumpButton_->setCornerRadius(22.5);
    jumpButton_->setBorder(1, Qt::transparent);
    jumpButton_->setClipsToBounds(true);
    // Hidden until the image loader's callback runs.
    jumpButton_->hide();
    connect(jumpButton_, &QAbstractButton::clicked, this, &QZAdvertisementController::clickJumpButton);
    // Places the views now, because a resize event may not come before the first paint.
    layoutViews();

    // Must be true before the countdown starts, or ticks that reach zero would not end the
    // advertisement.
    isAutomaticDismissLodingBanner_ = true;

    const PhoneWindow *window = phoneWindow();
    const PhoneScreen &screen = window ? window->screen() : PhoneScreen::main();
    // The same launch image the config page draws for this screen.
    const QPixmap placeholder = imageWithContentsOfName(QZConfigController::launchImageNameForScreen(screen));
    const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    const QUrl address(imageAddress(ad ? ad->pic_url : QString()));
    // The loader may answer after this controller is gone, so the callback holds a guarded
    // pointer.
    QPointer<QZAdvertisementController> self(this);
    ImageLoader::shared().setImage(theBannerImage_, address, placeholder,
                                   [self](const QImage &, const QString &error, ImageLoader::CacheType, const QUrl &url) {
                                       if (!error.isEmpty())
                                           qCInfo(lcAdvertisement).noquote()
                                               << "advertisement image not fetched:" << url.toString() << error;
                                       // The button shows when the fetch fails as well as when it
                                       // succeeds, so the driver can always skip.
                                       if (self && self->jumpButton_)
                                           self->jumpButton_->show();
                                   });

    automaticDismissSelf();
}

void QZAdvertisementController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutViews();
}

void QZAdvertisementController::layoutViews()
{
    if (theBannerImage_)
        theBannerImage_->setGeometry(rect());
    if (jumpButton_)
        jumpButton_->setGeometry(width() - kJumpButtonSize - kJumpButtonMargin, kJumpButtonTop, kJumpButtonSize,
                                 kJumpButtonSize);
}

bool QZAdvertisementController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == theBannerImage_) {
        if (event->type() == QEvent::MouseButtonPress) {
            pressedOnBanner_ = true;
            // The press is consumed and remembered, so a release only counts when the press was on
            // the banner too.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && pressedOnBanner_) {
            pressedOnBanner_ = false;
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (Touch::endsTapInside(theBannerImage_, mouse))
                tapBanner();
            // The release is consumed even when it ends outside the banner; only a tap that ends
            // inside opens the page.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void QZAdvertisementController::stopCountdown()
{
    if (firstTick_)
        firstTick_->invalidate();
    if (countdownTimer_)
        countdownTimer_->invalidate();
    firstTick_ = nullptr;
    // Clearing the pointers makes isCountingDown false.
    countdownTimer_ = nullptr;
}

void QZAdvertisementController::automaticDismissSelf()
{
    // Stops any earlier timers first, so that two of them never tick the shared counter.
    stopCountdown();
    countdownCounter = kDefaultCountdown;
    if (const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo()) {
        const double duration = std::trunc(ValueText::doubleValue(ad->duration));
        // The stored duration is truncated toward zero and clamped to the int range: "5.9" gives
        // 5. A duration of zero or less ends the advertisement on the first tick.
        countdownCounter = duration >= INT_MAX ? INT_MAX : duration <= INT_MIN ? INT_MIN : int(duration);
    }
    qCInfo(lcAdvertisement) << "advertisement countdown from" << countdownCounter;
    // Each tick takes one off the counter, and the first tick is immediate. From the default of 4
    // the counter goes 3, 2, 1, 0, so the fourth tick ends the advertisement.
    countdownTimer_ = Timer::start(kTickInterval, true, this, [this] { automaticDismissLodingBanner(); });
    // The first tick comes at once, on the next turn of the run loop.
    firstTick_ = after(0, this, [this] { automaticDismissLodingBanner(); });
}

void QZAdvertisementController::automaticDismissLodingBanner()
{
    // Stops the decrement at INT_MIN so it cannot overflow while the ticks go on with the
    // automatic end turned off.
    if (countdownCounter > INT_MIN)
        countdownCounter -= 1;
    if (countdownCounter <= 0 && isAutomaticDismissLodingBanner_)
        dismissAdvertisementController();
}

void QZAdvertisementController::tapBanner()
{
    if (ended_)
        return;
    // Cleared before the page opens so that the running ticks cannot end the advertisement under
    // the page.
    isAutomaticDismissLodingBanner_ = false;
    const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    const QString url = ad ? ad->url : QString();
    if (url.isEmpty()) {
        // With no page to open, the automatic end comes back and the countdown goes on.
        isAutomaticDismissLodingBanner_ = true;
        return;
    }
    auto *page = new QZAdvertisementDetailController;
    page->setWebviewTitle(ad->name);
    page->setWebviewURL(url);
    // Going back from the page reaches advertisementDetailController below.
    page->setDelegate(this);
    page->setModalTransitionStyle(TransitionStyle::CoverVertical);
    qCInfo(lcAdvertisement).noquote() << "advertisement tapped, opening" << url;
    presentViewController(page, true);
}

void QZAdvertisementController::clickJumpButton()
{
    qCInfo(lcAdvertisement) << "advertisement skipped";
    dismissAdvertisementController();
}

void QZAdvertisementController::dismissAdvertisementController()
{
    // Skip and the last tick may both come in one turn: the root is installed once.
    if (ended_)
        return;
    // Set before anything else, so that a later tap, tick or return from the page does nothing.
    ended_ = true;
    stopCountdown();
    // When no window is found the countdown stays stopped and `ended_` stays true, so nothing
    // further happens.
    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    if (!window)
        return;
    qCInfo(lcAdvertisement) << "advertisement ends, going to the root screen";
    window->setRootViewController(new QZRootController);
}

void QZAdvertisementController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
    stopCountdown();
    // After this, countdown() reports 0 until a countdown starts again.
    countdownCounter = 0;
}

void QZAdvertisementController::advertisementDetailController(QZAdvertisementDetailController *, QAbstractButton *)
{
    // Once the root screen has taken over, coming back from the page does not start a new
    // countdown.
    if (ended_)
        return;
    isAutomaticDismissLodingBanner_ = true;
    // The restart reads the stored duration again, so the counter starts from its full value.
    automaticDismissSelf();
}
