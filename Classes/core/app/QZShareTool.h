#pragma once

#include "ShareService.h"

#include <QMap>
#include <QString>

class QObject;

// The share routine of the app's web pages: a page's share data (from its "app_share" or
// "show_share" link) goes to WeChat chat, WeChat moments, a QQ friend or the QQ zone through the
// sharing service, and the outcome reaches the driver.
class QZShareTool {
public:
    using Params = QMap<QString, QString>;

    struct Target {
        int platform = ShareService::PlatformWechatSession;
        enum Kind { WeChat, QQ, Unknown } kind = Unknown;
    };
    // "1" WeChat chat, "2" WeChat moments, "3" QQ friend, "4" QQ zone; anything else WeChat chat
    // with nothing to share.
    static Target targetForType(const QString &type);

    // What goes out when the page gives no image, link, title or description.
    static QString defaultShareImage();
    static QString defaultShareLink();
    static QString defaultShareText() { return QStringLiteral("鸥迅打车"); }
    // Where "前往" takes a driver without WeChat.
    static QString wechatDownloadAddress();

    // The content shared for these parameters and target.
    static ShareService::Content contentFor(const Params &params, const Target &target);

    // The text with every percent escape decoded as UTF-8; a null text when they are no UTF-8.
    static QString decodeString(const QString &text);
    // The parameters of a command link's decoded query, e.g. {type:'2',title:'A'}.
    static Params getParams(const QString &text);

    // Shares (shareWithData:andShareType:). The outcome's alerts and overlays are dropped when
    // `context` is gone before the service answers, and never shown without `reportOutcome`.
    static void shareWithData(const Params &params, const QString &type, QObject *context,
                              bool reportOutcome = true);
};
