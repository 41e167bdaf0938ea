#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QVector>
#include <functional>

// The social sharing service with its WeChat and QQ connectors. A desktop has neither client, so
// each share is checked as the service would check it (registered and configured platform, client
// installed, something to share), recorded, logged, and answered with a state on the event loop.
// Whether each client counts as installed is a setting (WECHAT_INSTALLED, QQ_INSTALLED; "1" by
// default, "0" for not installed).
class ShareService : public QObject {
    Q_OBJECT
public:
    // The service's platform numbers: the two connectors and the four share targets.
    enum Platform {
        PlatformQZone = 6,
        PlatformWechatSession = 22,
        PlatformWechatTimeline = 23,
        PlatformQQFriend = 24,
        PlatformWechat = 997,
        PlatformQQ = 998,
    };
    enum class State { Begin = 0, Success = 1, Fail = 2, Cancel = 3 };
    enum class ContentType { Auto = 0, Text = 1, Image = 2, WebPage = 3 };

    // A shared web page. Every field may be empty: an empty set is answered with a failure.
    struct Content {
        QString text;
        QString title;
        QUrl url;
        QString thumbImage;
        QString image;
        ContentType type = ContentType::Auto;
        bool isEmpty() const;
    };

    struct Record {
        int platform = 0;
        Content content;
        State state = State::Begin;
        QString error;
        double time = 0; // Clock seconds
    };

    // (state, error description): Begin at once, then Success or Fail with a description.
    using StateHandler = std::function<void(State state, const QString &error)>;
    // Fills the configuration of one active connector: "app_id" and "app_secret" for WeChat,
    // "app_id", "app_key" and "auth_type" for QQ.
    using Configure = std::function<void(int platform, QVariantMap &config)>;

    static ShareService &shared();

    // Registers the service with its app key and connectors; a later call replaces the earlier one.
    void registerApp(const QString &appKey, const QList<int> &activePlatforms, const Configure &configure);
    bool isRegistered() const { return !appKey_.isEmpty(); }
    QString appKey() const { return appKey_; }
    QList<int> activePlatforms() const { return platforms_; }
    QVariantMap configuration(int platform) const { return configs_.value(platform); }

    // The connector of a share target (997 or 998), or 0 for an unknown target.
    static int connectorOf(int platform);
    static QString platformName(int platform);

    bool isWXAppInstalled() const;
    bool isWXAppSupportApi() const { return isWXAppInstalled(); }
    bool isQQInstalled() const;
    // Tests and the demo change what the settings say.
    void setWeChatInstalled(bool installed) { wechatInstalled_ = installed ? 1 : 0; }
    void setQQInstalled(bool installed) { qqInstalled_ = installed ? 1 : 0; }

    // Shares to one target. The handler runs on the event loop, never inside this call, and is
    // dropped when `context` is destroyed first.
    void share(int platform, const Content &content, QObject *context, StateHandler handler);

    QVector<Record> shares() const { return shares_; }
    void clearShares() { shares_.clear(); }

signals:
    void shareRecorded(const ShareService::Record &record);

private:
    ShareService() = default;
    QString refusal(int platform, const Content &content) const;

    QString appKey_;
    QList<int> platforms_;
    QHash<int, QVariantMap> configs_;
    int wechatInstalled_ = -1; // -1: as the setting says
    int qqInstalled_ = -1;
    QVector<Record> shares_;
};
