/*
 * Shows the launch image for this screen and, after kDecisionDelay, decides once where the app
 * goes. With no stored driver it posts the relogin notification. Otherwise it shows the
 * advertisement when that is live, has a page link and has not been shown under today's key; in
 * every other case it shows the root screen. It emits firstFramePainted once, after the background
 * image's first paint.
 */
#include "QZConfigController.h"

#include "AdAccountTool.h"
#include "Clock.h"
#include "Images.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZAdvertisementController.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "ServerMessageDispatch.h"
#include "UserDefaults.h"

#include <QEvent>
#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLaunch, "ouxun.launch", QtInfoMsg)

QZConfigController::QZConfigController() = default;

QString QZConfigController::launchImageNameForScreen(const PhoneScreen &screen)
{
    // The 640x1136 class and an unknown screen both get the default image.
    switch (screen.sizeClass()) {
    case ScreenSizeClass::Pixels640x960:
        return QStringLiteral("iPhone4s_new");
    case ScreenSizeClass::Pixels750x1334:
        return QStringLiteral("iPhone6_new");
    case ScreenSizeClass::Pixels1242x2208:
        return QStringLiteral("iPhone6plus_new");
    case ScreenSizeClass::Pixels640x1136:
    case ScreenSizeClass::None:
        break;
    }
    return QStringLiteral("iPhone5s_new");
}

QString QZConfigController::advertisementKey(const QString &currentTime, const QString &version)
{
    // The first ten characters of the time text, a dash, then the version: version "3" gives
    // "<first ten characters>-3". The advertisement shows again only when either part changes.
    return QStringLiteral("%1-%2").arg(currentTime.left(10), version);
}

void QZConfigController::initializeAppearance()
{
    // The page is all image: no screen background of the base look.
    setTitle(QStringLiteral("配置页面"));
    // The driver is copied now; the later decision reads this copy, not the stored record.
    if (const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
        user_info_ = *driver;

    theBackgroundImageView_ = new Label(this);
    theBackgroundImageView_->setObjectName(QStringLiteral("theBackgroundImageView"));
    theBackgroundImageView_->setScaledContents(true);
    const PhoneWindow *window = phoneWindow();
    const PhoneScreen &screen = window ? window->screen() : PhoneScreen::main();
    theBackgroundImageView_->setPixmap(imageWithContentsOfName(launchImageNameForScreen(screen)));
    theBackgroundImageView_->setGeometry(rect());
    theBackgroundImageView_->installEventFilter(this);

    // The decision waits kDecisionDelay, and `decided_` keeps it to a single run.
    after(kDecisionDelay, this, [this] { checkLoginStatus(); });
}

void QZConfigController::resizeEvent(QResizeEvent *event)
{
    QZBaseViewController::resizeEvent(event);
    if (theBackgroundImageView_)
        theBackgroundImageView_->setGeometry(rect());
}

bool QZConfigController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == theBackgroundImageView_ && event->type() == QEvent::Paint && !painted_) {
        // `painted_` makes the signal go out only once, on the first paint of the background.
        painted_ = true;
        // Told once the frame is drawn, not while it is being drawn.
        QMetaObject::invokeMethod(
            this,
            [this] {
                qCInfo(lcLaunch) << "launch page: first frame painted";
                emit firstFramePainted();
            },
            Qt::QueuedConnection);
    }
    return QZBaseViewController::eventFilter(watched, event);
}

void QZConfigController::viewWillAppear(bool animated)
{
    QZBaseViewController::viewWillAppear(animated);
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    setNeedsStatusBarAppearanceUpdate();
}

void QZConfigController::viewWillDisappear(bool animated)
{
    QZBaseViewController::viewWillDisappear(animated);
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
}

void QZConfigController::checkLoginStatus()
{
    if (decided_)
        return;
    decided_ = true;

    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    // Checked before the window, so a missing driver always posts the notification, and nothing
    // here replaces the root.
    if (!user_info_) {
        qCInfo(lcLaunch) << "launch page: no driver stored, asking for a login";
        NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReloginNotification));
        return;
    }
    if (!window) {
        qCWarning(lcLaunch) << "launch page: not in a window";
        return;
    }

    const AdAccount *ad = AdAccountTool::shareAdAccountTool().currentAdInfo();
    if (ad) {
        const QString key = advertisementKey(Public::getCurrentTime(), ad->version);
        auto &defaults = UserDefaults::standard();
        // As the code reads the sign, a negative difference means the start time is already past
        // and a positive one means the end time is still ahead.
        const bool started = Public::getDifferenceBetweenNowToLaterTime(ad->start_time) < 0;
        const bool notEnded = Public::getDifferenceBetweenNowToLaterTime(ad->end_time) > 0;
        // A link of fewer than eight characters does not count as a page link.
        const bool hasPage = ad->url.size() >= 8;
        const QString shown = defaults.string(QLatin1String(kRecordAdvertisementInformationKey));
        if (started && notEnded && hasPage && shown != key) {
            defaults.setValue(QLatin1String(kRecordAdvertisementInformationKey), key);
            // The key is stored and written out before the switch, so a later launch with the same
            // key skips the advertisement.
            defaults.synchronize();
            qCInfo(lcLaunch).noquote() << "launch page: showing the advertisement" << key;
            window->setRootViewController(new QZAdvertisementController);
            return;
        }
        qCInfo(lcLaunch).noquote() << "launch page: advertisement" << key << "not due";
    }
    qCInfo(lcLaunch) << "launch page: going to the root screen";
    window->setRootViewController(new QZRootController);
}
