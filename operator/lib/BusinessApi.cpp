/*
 * Serves the driver-app operations that are not accounts, orders or wallet: it dispatches decoded
 * requests to an Operation's handler or page, and itself answers feedback, invitation links and
 * pages, the app-version check and launch advertisements. The store's settings "max_version",
 * "version_note" and "version_url" are shared between setAppVersion, appVersion and
 * downloadPageHtml, and the "catalogue" setting marks that seedCatalogue has written its one-time
 * defaults. Advertisements are kept as one row per city in the ads table; city 0 holds the one
 * shown in every city. setAdvertisement writes that row and draws its picture into the media
 * library, and advertisement and advertisements read it back as reply objects.
 */
#include "BusinessApi.h"

#include "AccountService.h"
#include "Characters.h"
#include "InfoPages.h"
#include "MediaLibrary.h"
#include "OperatorClock.h"
#include "OperatorStore.h"
#include "OrderBook.h"
#include "Operations.h"

#include <QJsonArray>
#include <QUrl>

namespace OuxunOperator {

BusinessApi::BusinessApi(OperatorStore &store, OperatorClock &clock, AccountService &accounts, OrderBook &orders,
                         WalletService &wallet, MediaLibrary &media, QObject *parent)
    : QObject(parent), store_(store), clock_(clock), accounts_(accounts), orders_(orders), wallet_(wallet), media_(media)
{
}

QJsonDocument BusinessApi::handle(const Operation *operation, const DecodedForm &form, const QString &host,
                                  const QString &peer)
{
    // An unknown operation, or one without a JSON handler, gets error 404 rather than a null call.
    if (!operation || !operation->handler)
        return QJsonDocument(AccountService::error(404, QStringLiteral("接口不存在")));
    // Overlong fields are refused before the handler runs, so no handler sees them.
    if (const QJsonObject refusal = Operations::refusalOfOverlongField(form); !refusal.isEmpty())
        return QJsonDocument(refusal);
    // Every service is bundled into the call so one handler signature serves all operations; a
    // handler answering an array becomes a JSON array document, and any other value goes through
    // toObject.
    const QJsonValue reply = operation->handler(OperationCall{form, host, peer, *this, accounts_, orders_, wallet_});
    return reply.isArray() ? QJsonDocument(reply.toArray()) : QJsonDocument(reply.toObject());
}

QByteArray BusinessApi::handlePage(const Operation *operation, const DecodedForm &form, const QString &host,
                                   const QString &peer)
{
    // Operations without a page give an empty body, which callers can treat as no page.
    if (!operation || !operation->page)
        return {};
    return operation->page(OperationCall{form, host, peer, *this, accounts_, orders_, wallet_});
}

QByteArray BusinessApi::statisticsPage(const QString &driverId) const
{
    bool ok = false;
    const qint64 id = driverId.toLongLong(&ok);
    // A non-numeric id gives an empty body instead of reaching the store with 0.
    if (!ok)
        return {};
    // A driver without statistics also gets an empty body, by value_or.
    return InfoPages::statisticsPage(store_, id, clock_.nowMs()).value_or(QByteArray());
}

QJsonObject BusinessApi::feedback(const QString &mobile, const QString &deviceType, const QString &content,
                                  const QString &cityId)
{
    // Whitespace-only content counts as empty, error 1.
    if (content.trimmed().isEmpty())
        return AccountService::error(1, QStringLiteral("反馈内容不能为空"));
    // The 2000 limit is on Characters::count, not on QString's UTF-16 length, so error 2 means
    // more than 2000 as that function counts them.
    if (Characters::count(content) > 2000)
        return AccountService::error(2, QStringLiteral("反馈内容过长"));
    store_.exec(QStringLiteral("INSERT INTO feedback(mobile, device_type, city_id, content, created_ms) VALUES(?, ?, ?, ?, ?)"),
                {mobile, deviceType, cityId, content, clock_.nowMs()});
    return AccountService::ok();
}

QList<QVariantMap> BusinessApi::feedbackReceived() const
{
    // Ordered by id, so rows come back in the order the table numbered them.
    return store_.rows(QStringLiteral("SELECT mobile, device_type, city_id, content, created_ms FROM feedback ORDER BY id"));
}

QJsonObject BusinessApi::shareData(const QString &driverId, const QString &cityId, const QString &popCode,
                                   const QString &host) const
{
    // The link is the same for every driver; only the city and the invitation code shape it.
    Q_UNUSED(driverId);
    const qint64 city = cityId.toLongLong();
    // A non-numeric cityId converts to 0 and is refused here like a negative one, error 1.
    if (city <= 0)
        return AccountService::error(1, QStringLiteral("城市不存在"));
    QUrl page(QStringLiteral("http://%1/taxi/share/%2.html").arg(host).arg(city));
    // The code is percent-encoded so an "&" or "=" inside it cannot split the query; for city 131
    // the path is taxi/share/131.html on the request's host.
    page.setQuery(QStringLiteral("pop_code=") + QString::fromLatin1(QUrl::toPercentEncoding(popCode)));
    return AccountService::ok({{QStringLiteral("title"), QStringLiteral("邀请司机 赢取奖励")},
                               {QStringLiteral("url_from"), page.toString(QUrl::FullyEncoded)}});
}

QByteArray BusinessApi::sharePageHtml(qint64 cityId, const QString &popCode, const QString &host) const
{
    // No page for a city id of 0 or below, matching shareData's refusal.
    if (cityId <= 0)
        return {};
    QString invitation = QStringLiteral("http://%1/taxi/download.html").arg(host);
    // Without a code the download link carries no query at all.
    if (!popCode.isEmpty())
        invitation += QStringLiteral("?pop_code=") + QString::fromLatin1(QUrl::toPercentEncoding(popCode));
    return MediaLibrary::sharePage(QStringLiteral("邀请司机 赢取奖励"),
                                   QStringLiteral("用鸥迅司机接单，订单多、到账快。邀请身边的出租车司机加入，好友完成首单后双方都有奖励。"),
                                   invitation, QStringLiteral("http://%1/taxi_admin/share_logo.png").arg(host), popCode);
}

// Must run at every start: the company inserts are repeated each time, while the version and
// advertisement below are written only once per store.
void BusinessApi::seedCatalogue()
{
    // Companies in every city the app's plate-area picker offers, and two cities beyond them. Added
    // at every start when missing, so that a file made by an older build gains the new cities too.
    const struct {
        const char *code, *simple, *full;
        int city;
    } companies[] = {
        {"BJ0001", "东城出租", "北京东城出租汽车服务有限公司", 131},
        {"BJ0002", "北苑客运", "北京北苑客运有限公司", 131},
        {"BJ0003", "白塔出租", "北京白塔出租汽车有限公司", 131},
        {"BJ0004", "西山运输", "北京西山运输有限公司", 131},
        {"BJ0005", "安达出租", "北京安达出租汽车有限公司", 131},
        {"CQ0001", "山城出租", "重庆山城出租汽车有限公司", 132},
        {"CQ0002", "渝江客运", "重庆渝江客运有限公司", 132},
        {"CQ0003", "两江出租", "重庆两江出租汽车有限公司", 132},
        {"SZ0001", "鹏程出租", "深圳鹏程出租汽车有限公司", 340},
        {"SZ0002", "南山客运", "深圳南山客运有限公司", 340},
        {"SZ0003", "湾区出租", "深圳湾区出租汽车有限公司", 340},
        {"CD0001", "锦城出租", "成都锦城出租汽车有限公司", 75},
        {"CD0002", "天府客运", "成都天府客运有限公司", 75},
        {"JL0001", "松江出租", "吉林松江出租汽车有限公司", 53},
        {"JL0002", "北山客运", "吉林北山客运有限公司", 53},
        {"NN0001", "邕城出租", "南宁邕城出租汽车有限公司", 261},
        {"NN0002", "绿城客运", "南宁绿城客运有限公司", 261},
        {"SH0001", "浦江出租", "上海浦江出租汽车有限公司", 289},
        {"SH0002", "申城客运", "上海申城客运有限公司", 289},
        {"GZ0001", "珠江出租", "广州珠江出租汽车有限公司", 257},
    };
    for (const auto &c : companies) {
        // OR IGNORE makes a repeated insert that conflicts with a stored row leave that row as it
        // is.
        store_.exec(QStringLiteral("INSERT OR IGNORE INTO companies(tc_name, simple_name, name, city_id) VALUES(?, ?, ?, ?)"),
                    {QString::fromUtf8(c.code), QString::fromUtf8(c.simple), QString::fromUtf8(c.full), c.city});
    }
    // Once the flag is set, later starts keep whatever version and advertisement the operator has
    // set since.
    if (store_.setting(QStringLiteral("catalogue")) == QLatin1String("1"))
        return;
    // The empty url makes appVersion and the share links fall back to the download page on the
    // asking host.
    setAppVersion(kDefaultAppVersion, QStringLiteral("1. 新增预约订单大厅\n2. 优化接单提醒\n3. 修复已知问题"), QString());
    const QDateTime now = clock_.now();
    // City 0 is the advertisement for every city; starting a day back makes it live at once, and
    // it runs for a year.
    setAdvertisement(0, {{QStringLiteral("id"), 1},
                         {QStringLiteral("version"), 1},
                         {QStringLiteral("duration"), 5},
                         {QStringLiteral("start_time"), OperatorClock::text(now.addDays(-1))},
                         {QStringLiteral("end_time"), OperatorClock::text(now.addDays(365))},
                         {QStringLiteral("name"), QStringLiteral("鸥迅司机招募")},
                         {QStringLiteral("title"), QStringLiteral("接单更轻松，收入更稳定")},
                         {QStringLiteral("content"), QStringLiteral("推荐司机加入鸥迅，每成功推荐一位奖励50元。")}});
    // The flag is written last, after both defaults are stored.
    store_.setSetting(QStringLiteral("catalogue"), QStringLiteral("1"));
}

void BusinessApi::setAppVersion(int maxVersion, const QString &note, const QString &url)
{
    store_.setSetting(QStringLiteral("max_version"), QString::number(maxVersion));
    store_.setSetting(QStringLiteral("version_note"), note);
    store_.setSetting(QStringLiteral("version_url"), url);
}

QJsonObject BusinessApi::appVersion(const QString &host) const
{
    // An empty stored url is answered with the download page on the host that asked.
    QString url = store_.setting(QStringLiteral("version_url"));
    if (url.isEmpty())
        url = QStringLiteral("http://%1/taxi/download.html").arg(host);
    // A missing max_version setting converts to 0.
    return AccountService::ok({{QStringLiteral("max_version"), store_.setting(QStringLiteral("max_version")).toInt()},
                               {QStringLiteral("bz"), store_.setting(QStringLiteral("version_note"))},
                               {QStringLiteral("url"), url}});
}

QByteArray BusinessApi::downloadPageHtml() const
{
    return MediaLibrary::downloadPage(store_.setting(QStringLiteral("max_version")).toInt(),
                                      store_.setting(QStringLiteral("version_note")));
}

qint64 BusinessApi::setAdvertisement(qint64 cityId, const QJsonObject &fields)
{
    // A missing or zero "id" is chosen below.
    qint64 id = fields.value(QStringLiteral("id")).toInteger();
    const QVariantMap existing =
        store_.row(QStringLiteral("SELECT * FROM ads WHERE city_id = ? ORDER BY id DESC LIMIT 1"), {cityId});
    // Without an id the city's newest advertisement keeps its id; with none, the next id after the
    // table's largest is used, so an empty table (MAX null, read as 0) gives id 1.
    if (!id)
        id = existing.isEmpty() ? qMax<qint64>(store_.scalar(QStringLiteral("SELECT MAX(id) FROM ads")).toLongLong(), 0) + 1
                                : existing.value(QStringLiteral("id")).toLongLong();
    // A value comes from fields when present and not null, else from the stored row, else from the
    // fallback, so a partial update keeps the other columns.
    auto pick = [&](const char *key, const QVariant &fallback) -> QVariant {
        const QJsonValue value = fields.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value.toVariant();
        return existing.contains(QLatin1String(key)) ? existing.value(QLatin1String(key)) : fallback;
    };
    const QDateTime now = clock_.now();
    const QString name = pick("name", QStringLiteral("鸥迅打车")).toString();
    // The title defaults to the name, which itself defaults to the stored name or the fixed text.
    const QString title = pick("title", name).toString();
    const QString content = pick("content", QString()).toString();
    QString picture = pick("pic_url", QString()).toString();
    // The picture is redrawn whenever fields gives no non-empty pic_url, even if the stored row
    // has one; for id 3 at version 2 the file is ad/launch_3_v2.png, so a new version gets a new
    // file name.
    if (picture.isEmpty() || !fields.contains(QStringLiteral("pic_url"))) {
        // The operator draws the picture itself, named after the advertisement and its version.
        picture = QStringLiteral("ad/launch_%1_v%2.png").arg(id).arg(pick("version", 1).toLongLong());
        media_.put(QStringLiteral("taxi_admin"), picture, "image/png", MediaLibrary::renderAdvertisement(title, content));
    }
    // Deleting the city's rows first leaves at most this one advertisement per city.
    store_.exec(QStringLiteral("DELETE FROM ads WHERE city_id = ?"), {cityId});
    store_.exec(QStringLiteral("INSERT OR REPLACE INTO ads(id, city_id, state, start_time, end_time, content, name,"
                               " obj_type, pic_url, pos_type, title, url, duration, version)"
                               " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, cityId, pick("state", 1).toLongLong(),
                 pick("start_time", OperatorClock::text(now.addDays(-1))).toString(),
                 pick("end_time", OperatorClock::text(now.addDays(365))).toString(), content, name,
                 pick("obj_type", QStringLiteral("2")).toString(), picture, pick("pos_type", 0).toLongLong(), title,
                 pick("url", QString()).toString(), pick("duration", 5).toLongLong(), pick("version", 1).toLongLong()});
    return id;
}

QJsonObject BusinessApi::advertisement(qint64 id, const QString &host) const
{
    // An unknown id answers an empty object.
    const QVariantMap ad = store_.row(QStringLiteral("SELECT * FROM ads WHERE id = ?"), {id});
    if (ad.isEmpty())
        return {};
    auto text = [&](const char *key) { return ad.value(QLatin1String(key)).toString(); };
    auto integer = [&](const char *key) { return ad.value(QLatin1String(key)).toLongLong(); };
    QString url = text("url");
    // Without a stored url the advertisement links to its own page on the asking host, e.g.
    // taxi/ad/7.html for id 7.
    if (url.isEmpty())
        url = QStringLiteral("http://%1/taxi/ad/%2.html").arg(host).arg(id);
    return {{QStringLiteral("id"), integer("id")},         {QStringLiteral("state"), integer("state")},
            {QStringLiteral("start_time"), text("start_time")}, {QStringLiteral("end_time"), text("end_time")},
            {QStringLiteral("city_id"), integer("city_id")}, {QStringLiteral("content"), text("content")},
            {QStringLiteral("name"), text("name")},           {QStringLiteral("obj_type"), text("obj_type")},
            {QStringLiteral("pic_url"), text("pic_url")},     {QStringLiteral("pos_type"), integer("pos_type")},
            {QStringLiteral("title"), text("title")},         {QStringLiteral("url"), url},
            {QStringLiteral("duration"), integer("duration")}, {QStringLiteral("version"), integer("version")}};
}

QJsonArray BusinessApi::advertisements(const QString &cityId, const QString &posType, const QString &objType,
                                       const QString &host) const
{
    // Only state 1 rows match; ordering by city_id descending puts a city's own row, with its
    // positive id, before city 0's, and a non-numeric cityId converts to 0 and so lists only the
    // every-city ones.
    QJsonArray list;
    // The city's own advertisement first, then the one for every city.
    for (const QVariantMap &ad : store_.rows(
             QStringLiteral("SELECT id FROM ads WHERE (city_id = ? OR city_id = 0) AND state = 1 AND pos_type = ?"
                            " AND obj_type = ? ORDER BY city_id DESC, id"),
             {cityId.toLongLong(), posType.toLongLong(), objType}))
        list.append(advertisement(ad.value(QStringLiteral("id")).toLongLong(), host));
    // Each row is read again by advertisement, so entries take its url fallback and field types.
    return list;
}

} // namespace OuxunOperator
