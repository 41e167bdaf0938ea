/*
 * Asks the API for the driver's share page and shows it. initializeAppearance sends the request,
 * with city, object type and type signed together. The reply sets the bar title and, when it names
 * an http or https address, loads that page. Links the page opens to the host app_share are not
 * loaded: their decoded query becomes the share parameters, which are handed to the share tool on
 * a later pass of the event loop.
 */
#include "ShareViewController.h"

#include "Public.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "StatusOverlay.h"
#include "ValueText.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSharePage, "ouxun.sharepage", QtInfoMsg)

ShareViewController::ShareViewController() : QZWebPageController(false)
{
    setObjectName(QStringLiteral("shareController"));
}

void ShareViewController::initializeAppearance()
{
    QZWebPageController::initializeAppearance();
    setTitle(QStringLiteral("分享"));
    requestShareData();
}

void ShareViewController::requestShareData()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    const QString cityId = driver ? driver->city_id : QString();
    const QString objType = QStringLiteral("2");
    const QString type = QStringLiteral("1");
    // The sign covers city id, object type and type, in that order, and the same values go into
    // the parameters.
    const QString sign = Public::getSign({cityId, objType, type});
    const QVariantMap params{{QStringLiteral("driver_id"), driver ? driver->user_id : QString()},
                             {QStringLiteral("obj_type"), objType},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("city_id"), cityId},
                             {QStringLiteral("pop_code"), driver ? driver->pop_code : QString()},
                             {QStringLiteral("sign"), sign},
                             {QStringLiteral("timestamp"), Public::getTimestamp()}};
    QPointer<ShareViewController> screen(this);
    // Both callbacks act only while the guard still reports the screen, and the success callback
    // then uses the QPointer to reach it.
    const ScreenGuard self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Share/shareForCity")), params,
        [screen, self](const QByteArray &body, const HttpResponse &) {
            if (self)
                screen->showShareData(body);
        },
        [self](const RequestError &, const HttpResponse &) {
            if (self)
                StatusOverlay::shared().showError(QStringLiteral("请求分享数据失败！"));
        },
        true, QStringLiteral("正在请求分享数据"));
}

bool ShareViewController::isPageAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ShareViewController::showShareData(const QByteArray &body)
{
    const QVariant parsed = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
    // A body that is not a JSON object leaves the page unloaded and keeps the title set earlier.
    if (parsed.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap reply = parsed.toMap();
    // The reply names the title, an empty one included; a title that is no text or number (missing,
    // null, a list) leaves the bar without one.
    const QVariant title = reply.value(QStringLiteral("title"));
    setTitle(ValueText::isText(title) || ValueText::isNumber(title) ? ValueText::describe(title) : QString());
    const QVariant address = reply.value(QStringLiteral("url_from"));
    if (Public::checkEmptyWithString(address))
        return;
    // Strict parsing turns a malformed address into an invalid URL, which isPageAddress then
    // rejects.
    const QUrl url(ValueText::describe(address), QUrl::StrictMode);
    // The server names a web page; any other address (a file, a script, an app's scheme) stays unloaded.
    if (!isPageAddress(url)) {
        qCWarning(lcSharePage).noquote() << "share page: not a web address:" << ValueText::describe(address).left(100);
        return;
    }
    loadPage(url);
}

bool ShareViewController::webViewShouldStartLoad(WebView *, const QUrl &url, WebNavigationType,
                                                 bool isMainFrame)
{
    const QString query = url.query(QUrl::FullyEncoded);
    // Every navigation to another host loads normally and is logged with its query.
    if (url.host() != QLatin1String("app_share")) {
        qCInfo(lcSharePage).noquote() << QStringLiteral("host = %1  query = %2 ").arg(url.host(), query);
        return true;
    }
    // Shares are asked for by the page itself, never by a frame embedded in it.
    if (!isMainFrame)
        return false;
    const Params params = getParams(QZShareTool::decodeString(query));
    QString type = params.value(QStringLiteral("type"));
    // A link without a type shares as type 1.
    if (type.isEmpty())
        type = QStringLiteral("1");
    QPointer<ShareViewController> self(this);
    // After the engine has its answer.
    QMetaObject::invokeMethod(
        this, [self, params, type] { if (self) self->shareWithParams(params, type); }, Qt::QueuedConnection);
    return false;
}

void ShareViewController::shareWithParams(const Params &params, const QString &type)
{
    QZShareTool::shareWithData(params, type, this, false);
}
