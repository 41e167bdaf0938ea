/*
 * Turns a share request, given as loose parameter text, into a ShareService call. getParams parses
 * a "{key:value,...}" text into Params. targetForType maps type codes 1 to 4 to a platform and a
 * WeChat or QQ kind. contentFor builds web-page content and fills each empty field from defaults
 * built on the API host. shareWithData first offers the WeChat download when a WeChat target has
 * no usable app, then logs and shares. When outcomes are reported, a failure shows an alert and
 * success shows a message only for the WeChat timeline.
 */
#include "QZShareTool.h"

#include "AlertController.h"
#include "AppSettings.h"
#include "Public.h"
#include "ValueText.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcShare, "ouxun.share", QtInfoMsg)

QString QZShareTool::decodeString(const QString &text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // Invalid UTF-8 gives a null QString, while a valid empty result gives a non-null "", so
    // callers can tell the two apart.
    if (decoder.hasError())
        return QString();
    return decoded.isNull() ? QStringLiteral("") : decoded;
}

QZShareTool::Params QZShareTool::getParams(const QString &text)
{
    Params params;
    if (text.isNull())
        return params;
    QString s = text;
    // Braces are stripped only when the text starts with '{', and then every brace goes, including
    // any inside values. Every quote is removed below as well.
    if (s.startsWith(QLatin1Char('{'))) {
        s.remove(QLatin1Char('{'));
        if (s.endsWith(QLatin1Char('}')))
            s.remove(QLatin1Char('}'));
    }
    s.remove(QLatin1Char('\''));
    // Values cannot contain commas. The split is at the first colon only, so "{'a':'b:c'}" gives a
    // → "b:c".
    for (const QString &piece : Public::stringComponentsSeparatedByString(QStringLiteral(","), s)) {
        const qsizetype colon = piece.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue; // a piece without a key: nothing to take
        params.insert(piece.left(colon), piece.mid(colon + 1));
    }
    return params;
}

QZShareTool::Target QZShareTool::targetForType(const QString &type)
{
    // Any other code, including one that cannot be read as 1 to 4, gives Unknown, for which
    // contentFor returns empty content.
    switch (ValueText::intValue(type)) {
    case 1:
        return {ShareService::PlatformWechatSession, Target::WeChat};
    case 2:
        return {ShareService::PlatformWechatTimeline, Target::WeChat};
    case 3:
        return {ShareService::PlatformQQFriend, Target::QQ};
    case 4:
        return {ShareService::PlatformQZone, Target::QQ};
    default:
        return {ShareService::PlatformWechatSession, Target::Unknown};
    }
}

QString QZShareTool::defaultShareImage()
{
    return QStringLiteral("http://%1/taxi_admin/share_logo.png").arg(AppSettings::apiHost());
}

QString QZShareTool::defaultShareLink()
{
    return QStringLiteral("http://%1/taxi/download.html").arg(AppSettings::apiHost());
}

QString QZShareTool::wechatDownloadAddress() { return QStringLiteral("https://weixin.qq.com/"); }

ShareService::Content QZShareTool::contentFor(const Params &params, const Target &target)
{
    ShareService::Content content;
    if (target.kind == Target::Unknown)
        return content;
    auto field = [&params](const char *key, const QString &fallback) {
        const QString value = params.value(QLatin1String(key));
        // A "<null>" or "(null)" value falls back to the default, just as an empty one does.
        return Public::checkEmptyWithString(value) ? fallback : value;
    };
    const QString image = field("img", defaultShareImage());
    content.text = field("content", defaultShareText());
    content.title = field("title", defaultShareText());
    content.url = QUrl(field("url", defaultShareLink()));
    content.thumbImage = image;
    content.image = image;
    content.type = ShareService::ContentType::WebPage;
    return content;
}

void QZShareTool::shareWithData(const Params &params, const QString &type, QObject *context, bool reportOutcome)
{
    const Target target = targetForType(type);
    ShareService &service = ShareService::shared();
    // Only WeChat targets are checked; QQ targets share without an install check.
    if (target.kind == Target::WeChat && (!service.isWXAppInstalled() || !service.isWXAppSupportApi())) {
        auto *alert = new AlertController(QStringLiteral("提示"), QStringLiteral("您还未安装微信应用，不能进行分享，是否前往下载？"));
        alert->addAction(QStringLiteral("取消"), AlertAction::Style::Cancel);
        alert->addAction(QStringLiteral("前往"), AlertAction::Style::Default,
                         [] { QDesktopServices::openUrl(QUrl(wechatDownloadAddress())); });
        // If the alert cannot be shown, it is deleted so nothing is left behind.
        if (!alert->show())
            alert->deleteLater();
        return;
    }
    const ShareService::Content content = contentFor(params, target);
    const int platform = target.platform;
    qCInfo(lcShare).noquote() << "sharing to" << ShareService::platformName(platform) << content.url.toString();
    if (!reportOutcome) {
        // When no outcome is reported, the share goes out with an empty callback.
        service.share(platform, content, context, {});
        return;
    }
    service.share(platform, content, context, [platform](ShareService::State state, const QString &error) {
        if (state == ShareService::State::Fail) {
            Public::showAlertVIewWithTitle(QStringLiteral("分享失败"), QStringLiteral("请稍后重试%1").arg(error));
        } else if (state == ShareService::State::Success && platform == ShareService::PlatformWechatTimeline) {
            Public::showSuccessMessage(QStringLiteral("分享成功"));
        }
    });
}
