/*
 * Checks, records and answers shares to WeChat and QQ targets. registerApp stores the app key and
 * one configuration per active connector; refusal tests a share against them, the install state
 * and the content. share appends a Record with the outcome, logs and signals it, then reports
 * Begin and the outcome to the handler from a zero-delay timer. The install state follows a
 * setting until a setter overrides it.
 */
#include "ShareService.h"

#include "AppConfig.h"
#include "Clock.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {
// Anything but "0" after trimming counts as installed, including a missing setting, which reads as
// "1".
bool installedBySetting(const char *name)
{
    return AppConfig::text(QString::fromLatin1(name), QStringLiteral("1")).trimmed() != QLatin1String("0");
}
} // namespace

bool ShareService::Content::isEmpty() const
{
    return text.isEmpty() && title.isEmpty() && url.isEmpty() && thumbImage.isEmpty() && image.isEmpty();
}

ShareService &ShareService::shared()
{
    static ShareService *service = new ShareService; // lives as long as the process
    return *service;
}

void ShareService::registerApp(const QString &appKey, const QList<int> &activePlatforms, const Configure &configure)
{
    appKey_ = appKey;
    platforms_ = activePlatforms;
    // Earlier configurations are dropped, so a connector left out of the new list loses its
    // app_id.
    configs_.clear();
    for (int platform : activePlatforms) {
        QVariantMap config;
        if (configure)
            configure(platform, config);
        configs_.insert(platform, config);
    }
}

int ShareService::connectorOf(int platform)
{
    switch (platform) {
    case PlatformWechatSession:
    case PlatformWechatTimeline:
        return PlatformWechat;
    case PlatformQQFriend:
    case PlatformQZone:
        return PlatformQQ;
    default:
        return 0;
    }
}

QString ShareService::platformName(int platform)
{
    switch (platform) {
    case PlatformWechatSession:
        return QStringLiteral("微信好友");
    case PlatformWechatTimeline:
        return QStringLiteral("微信朋友圈");
    case PlatformQQFriend:
        return QStringLiteral("QQ好友");
    case PlatformQZone:
        return QStringLiteral("QQ空间");
    default:
        return QString::number(platform);
    }
}

bool ShareService::isWXAppInstalled() const
{
    // -1 means no setter has run; after setWeChatInstalled(false) this is false whatever the
    // setting says.
    return wechatInstalled_ < 0 ? installedBySetting("WECHAT_INSTALLED") : wechatInstalled_ == 1;
}

bool ShareService::isQQInstalled() const
{
    return qqInstalled_ < 0 ? installedBySetting("QQ_INSTALLED") : qqInstalled_ == 1;
}

// Why the service turns a share down, or an empty text when it goes through.
QString ShareService::refusal(int platform, const Content &content) const
{
    // The order fixes which reason wins: an empty share to QZone before registration reads as
    // unregistered, not as empty content.
    const int connector = connectorOf(platform);
    if (connector == 0)
        return QStringLiteral("不支持的分享平台");
    if (!isRegistered())
        return QStringLiteral("分享服务尚未注册");
    // The configuration is looked up by connector, not by target, and must carry a non-empty
    // app_id.
    if (!platforms_.contains(connector) || configs_.value(connector).value(QStringLiteral("app_id")).toString().isEmpty())
        return QStringLiteral("分享平台尚未配置");
    if (connector == PlatformWechat && !isWXAppInstalled())
        return QStringLiteral("尚未安装微信客户端");
    if (connector == PlatformQQ && !isQQInstalled())
        return QStringLiteral("尚未安装QQ客户端");
    if (content.isEmpty())
        return QStringLiteral("分享内容为空");
    // Only WebPage shares need a URL, and it must be valid, with a host and an http or https
    // scheme compared case-insensitively.
    if (content.type == ContentType::WebPage) {
        const QString scheme = content.url.scheme().toLower();
        if (!content.url.isValid() || content.url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return QStringLiteral("分享链接无效");
    }
    return {};
}

void ShareService::share(int platform, const Content &content, QObject *context, StateHandler handler)
{
    Record record;
    record.platform = platform;
    record.content = content;
    record.time = Clock::nowSeconds();
    record.error = refusal(platform, content);
    record.state = record.error.isEmpty() ? State::Success : State::Fail;
    shares_.append(record);
    qInfo().noquote() << "Share to" << platformName(platform) << ':' << content.title << content.url.toString()
                      << (record.state == State::Success ? QStringLiteral("shared") : QStringLiteral("failed: ") + record.error);
    emit shareRecorded(record);

    // The client answers later, on the main thread; a screen that has gone hears nothing.
    const bool bound = context != nullptr;
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, this, [bound, guard, handler, record] {
        if (!handler || (bound && !guard))
            return;
        handler(State::Begin, QString());
        // Checked again because the Begin call may itself destroy the context.
        if (bound && !guard)
            return;
        handler(record.state, record.error);
    });
}
