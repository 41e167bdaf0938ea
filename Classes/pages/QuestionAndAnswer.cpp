/*
 * A web screen whose page address is built from the configured API host. initializeAppearance
 * loads it with a 20-second limit once the base has made the web view.
 */
#include "QuestionAndAnswer.h"

#include "AppSettings.h"


QuestionAndAnswer::QuestionAndAnswer() : QZWebPageController(true) { setObjectName(QStringLiteral("questionAndAnswer")); }

QUrl QuestionAndAnswer::pageURL() { return QUrl(QStringLiteral("http://%1/answer/index.html").arg(AppSettings::apiHost())); }

void QuestionAndAnswer::initializeAppearance()
{
    QZWebPageController::initializeAppearance();
    setTitle(QStringLiteral("常见问题"));
    loadPage(pageURL(), 20);
}

void QuestionAndAnswer::clickBackBtn()
{
    if (webView() && webView()->canGoBack()) {
        webView()->goBack();
        return;
    }
    QZWebPageController::clickBackBtn();
}
