/*
 * Pairs the shared status overlay's loading message with an optional network-activity mark. Both
 * are tracked by showing_, so a hide without a show does nothing.
 */
#include "WebLoadingOverlay.h"

#include "Application.h"
#include "PhoneWindow.h"
#include "StatusOverlay.h"

void WebLoadingOverlay::show()
{
    showing_ = true;
    StatusOverlay::shared().showLoading(loadingText());
    if (networkActivity_)
        Application::shared().setNetworkActivityIndicatorVisible(true);
}

void WebLoadingOverlay::hide()
{
    if (!showing_)
        return;
    showing_ = false;
    if (networkActivity_)
        Application::shared().setNetworkActivityIndicatorVisible(false);
    StatusOverlay::shared().dismissLoading(loadingText());
}
