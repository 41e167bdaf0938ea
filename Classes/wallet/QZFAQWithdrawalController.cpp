/*
 * Shows a help page in a web view that fills the controller. Each load start raises the shared
 * loading overlay and arms a one-shot limit timer. A finish or failure cancels that timer and
 * takes the overlay down. If the timer fires while the page is still loading, it marks the load as
 * timed out and stops it, so the failure that follows shows an error instead of passing silently
 * as a cancel. `showsLoading_` lets the overlay be dismissed only by this controller, whether the
 * load ends, the screen disappears or the controller is destroyed.
 */
#include "QZFAQWithdrawalController.h"

#include "AppSettings.h"
#include "Clock.h"
#include "LookValues.h"
#include "StatusOverlay.h"
#include "ViewHelpers.h"

#include <utility>

QZFAQWithdrawalController::QZFAQWithdrawalController() = default;

// A controller destroyed mid-load still takes its overlay down; otherwise this does nothing.
QZFAQWithdrawalController::~QZFAQWithdrawalController() { dismissLoading(); }

QUrl QZFAQWithdrawalController::pageURL()
{
    return QUrl(QStringLiteral("http://%1/help/union_draw_help.html").arg(AppSettings::helpHost()));
}

void QZFAQWithdrawalController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("银联提现问题"));
    theWebView_ = new WebView(this);
    theWebView_->setObjectName(QStringLiteral("theWebView"));
    View::setBackgroundColor(theWebView_, Look::screenBackground());
    theWebView_->setDelegate(this);
    // The web view is created after any earlier layout pass, so it is sized once here before
    // loading; later layouts keep it filling `rect()`.
    viewDidLayoutSubviews();
    theWebView_->loadURL(pageURL());
}

void QZFAQWithdrawalController::viewDidLayoutSubviews()
{
    if (theWebView_)
        theWebView_->setGeometry(rect());
}

void QZFAQWithdrawalController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    dismissLoading();
}

void QZFAQWithdrawalController::dismissLoading()
{
    // This makes repeated calls (finish, then disappear, then destruction) harmless, and never
    // dismisses an overlay this controller did not raise.
    if (!showsLoading_)
        return;
    showsLoading_ = false;
    StatusOverlay::shared().dismissLoading();
}

void QZFAQWithdrawalController::endLoadLimit()
{
    if (loadLimit_)
        loadLimit_->invalidate();
    // The pointer is cleared even when the timer is already gone; `QPointer` turns null by itself
    // once the Timer is destroyed.
    loadLimit_ = nullptr;
}

void QZFAQWithdrawalController::webViewDidStartLoad(WebView *)
{
    showsLoading_ = true;
    StatusOverlay::shared().showLoading(QStringLiteral("正在加载..."));
    // A host that takes the connection and never answers (or never takes it) would leave the
    // overlay, which blocks every tap, up for good.
    endLoadLimit();
    // A flag left from an earlier load must not mark this one as timed out.
    timedOut_ = false;
    loadLimit_ = after(kLoadTimeout, this, [this] {
        if (theWebView_ && theWebView_->isLoading()) {
            // The flag is set before stopping, so the failure that the stop produces is known as a
            // timeout whenever it arrives.
            timedOut_ = true;
            theWebView_->stopLoading();
        }
    });
}

void QZFAQWithdrawalController::webViewDidFinishLoad(WebView *)
{
    endLoadLimit();
    dismissLoading();
}

void QZFAQWithdrawalController::webViewDidFailLoad(WebView *, const WebLoadError &error)
{
    endLoadLimit();
    dismissLoading();
    // The flag is read and cleared in one step. A cancel the driver caused (cancelled, not timed
    // out) stays silent, while a cancel from the limit timer shows the error.
    const bool timedOut = std::exchange(timedOut_, false);
    if (error.cancelled && !timedOut)
        return;
    StatusOverlay::shared().showError(QStringLiteral("加载失败"));
}
