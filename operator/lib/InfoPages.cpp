/*
 * Builds the driver information pages as UTF-8 HTML: a question list, one page per answer, the
 * service agreement, and one driver's statistics. Every page goes through page(), which fills the
 * shared head with the escaped title and the font family, then appends the body and closes the
 * document. The question list and the answer pages read the same static list, so link n on the
 * list opens entry n-1. The statistics are read from the store on each call, from that driver's
 * orders in state 100 or 101, with days and months taken from the given time.
 */
#include "InfoPages.h"

#include "OperatorStore.h"
#include "PageStyle.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QStringList>

namespace OuxunOperator {

namespace {
// The head takes two arguments: %1 the title and %2 the font family. Its style covers every page
// kind here: lists, text, cards and notes.
const char kHead[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%1</title>
<style>
body { margin: 0; font-family: %2; background: #f2f2f2; color: #333; font-size: 15px; }
h1 { font-size: 18px; margin: 0; padding: 16px; background: #fff; border-bottom: 1px solid #e2e2e2; }
ul { list-style: none; margin: 10px 0; padding: 0; background: #fff; }
li { border-bottom: 1px solid #eee; }
li a { display: block; padding: 14px 16px; color: #333; text-decoration: none; }
li a:after { content: "\203A"; float: right; color: #bbb; }
.text { background: #fff; padding: 4px 16px 16px; line-height: 1.7; }
.text h2 { font-size: 16px; margin: 16px 0 4px; }
.back { display: block; margin: 16px; padding: 12px 0; text-align: center; border-radius: 6px;
  background: #f4b92d; color: #fff; text-decoration: none; }
.cards { display: flex; flex-wrap: wrap; gap: 10px; padding: 10px; }
.card { flex: 1 1 40%; background: #fff; border-radius: 8px; padding: 14px; }
.card .value { font-size: 24px; color: #227cba; margin-top: 6px; }
.card .label { color: #888; font-size: 13px; }
.note { color: #999; font-size: 12px; padding: 0 16px 16px; }
</style></head>
<body>
)";

QString page(const QString &title, const QString &body)
{
    // The title is escaped here, so callers pass plain text. The body is appended as given, so
    // callers escape what they put in it. Both arguments go in one arg() call, so a '%1' inside
    // the title is not replaced again.
    return QString::fromUtf8(kHead).arg(title.toHtmlEscaped(), QLatin1String(kPageFontFamily)) + body + QStringLiteral("</body></html>\n");
}

const QList<QPair<QString, QString>> &questions()
{
    // Built once, on the first call, and shared by every page. The order fixes the numbers: the
    // first pair is question 1.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("如何开始接单？"),
         QStringLiteral("登录后在首页底部点击“出车”，状态变为“上班中”即可接收附近的即时订单；预约订单不论是否出车都会推送。")},
        {QStringLiteral("为什么收不到订单？"),
         QStringLiteral("请确认已出车且为空车，并检查“设置”中的接单类型和接单距离；信号不好时订单可能延迟到达。")},
        {QStringLiteral("乘客取消了订单怎么办？"),
         QStringLiteral("订单被取消时会语音提示，订单界面自动关闭，无需任何操作。多次被取消的订单可以通过意见反馈告诉我们。")},
        {QStringLiteral("如何确认现金收款？"),
         QStringLiteral("行程结束后输入打表金额，乘客选择现金支付时，收到现金后点击“确认收到乘客付款”。")},
        {QStringLiteral("余额什么时候可以提现？"),
         QStringLiteral("线上支付的车费进入钱包余额，绑定银行卡或支付宝后即可申请提现，一般一至三个工作日到账。")},
    };
    return list;
}
} // namespace

QByteArray InfoPages::questionsPage()
{
    QString items;
    // Links are 1-based: with five questions they run from /answer/1.html to /answer/5.html, the
    // numbers answerPage takes.
    for (int i = 0; i < questions().size(); ++i)
        items += QStringLiteral("<li><a class=\"question\" href=\"/answer/%1.html\">%2</a></li>\n")
                     .arg(i + 1)
                     .arg(questions().at(i).first.toHtmlEscaped());
    return page(QStringLiteral("常见问题"), QStringLiteral("<h1>常见问题</h1>\n<ul>\n%1</ul>\n"
                                                           "<p class=\"note\">没有找到答案？请在“其他”中选择“意见反馈”告诉我们。</p>\n")
                                                .arg(items))
        .toUtf8();
}

std::optional<QByteArray> InfoPages::answerPage(int number)
{
    // With five questions, 0 or 6 gives nullopt, so the caller can answer that no such page
    // exists.
    if (number < 1 || number > questions().size())
        return std::nullopt;
    const auto &qa = questions().at(number - 1);
    return page(qa.first, QStringLiteral("<h1>%1</h1>\n<div class=\"text\"><p>%2</p></div>\n"
                                         "<a class=\"back\" href=\"/answer/index.html\">查看全部问题</a>\n")
                              .arg(qa.first.toHtmlEscaped(), qa.second.toHtmlEscaped()))
        .toUtf8();
}

QByteArray InfoPages::agreementPage()
{
    const QStringList sections = {
        QStringLiteral("一、服务内容|鸥迅为持有合法营运资格的出租车司机提供订单信息、导航和收款服务。司机通过鸥迅司机接收乘客的用车需求，并自行决定是否承接。"),
        QStringLiteral("二、司机义务|司机应如实填写身份、车辆和所属公司信息，遵守道路交通和出租车营运的法律法规，按约定地点接送乘客，不得拒载、绕路或加价。"),
        QStringLiteral("三、费用与结算|车费以计价器金额为准，另加乘客同意的附加费。线上支付的款项进入司机钱包，可按平台规则提现。"),
        QStringLiteral("四、信息保护|鸥迅仅在提供服务所需的范围内使用司机和乘客的位置与联系方式，不向无关第三方提供。"),
        QStringLiteral("五、协议变更|本协议如有变更将在应用内公布；继续使用即视为同意变更后的协议。"),
    };
    QString text;
    for (const QString &section : sections) {
        // Each entry is its heading and its text, split at '|'. parts.at(1) needs a '|' in every
        // entry, and the text must hold no second one.
        const QStringList parts = section.split(QLatin1Char('|'));
        text += QStringLiteral("<h2>%1</h2><p>%2</p>\n").arg(parts.at(0).toHtmlEscaped(), parts.at(1).toHtmlEscaped());
    }
    return page(QStringLiteral("鸥迅司机服务协议"),
                QStringLiteral("<h1>鸥迅司机服务协议</h1>\n<div class=\"text\">\n%1</div>\n").arg(text))
        .toUtf8();
}

std::optional<QByteArray> InfoPages::statisticsPage(const OperatorStore &store, qint64 driverId, qint64 nowMs)
{
    // An empty row means the store has no driver with this id. Otherwise its name goes into the
    // heading.
    const QVariantMap driver = store.row(QStringLiteral("SELECT name FROM drivers WHERE id = ?"), {driverId});
    if (driver.isEmpty())
        return std::nullopt;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    // Today is matched against the first 10 characters of create_time and the month against the
    // first 7, so create_time must begin in this same yyyy-MM-dd form.
    const QString today = now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString month = now.toString(QStringLiteral("yyyy-MM"));
    // Finished orders (paid, rated or not) and what they brought: fare, extra fee and dispatch fee.
    const QString finished = QStringLiteral("FROM orders WHERE tcer_id = ? AND state IN (100, 101)");
    // The filter is appended to the shared FROM clause. The values start with driverId for
    // tcer_id, followed by the filter's own values.
    auto count = [&](const QString &where, const QVariantList &values) {
        return store.scalar(QStringLiteral("SELECT COUNT(*) ") + finished + where, values).toLongLong();
    };
    // Each order adds pay and extra_price (NULL counted as 0) and money: pay 30, no extra and
    // money 2 give 32. An order whose money is NULL gives a NULL sum, which SUM skips. The outer
    // COALESCE gives 0 when no order matches.
    auto takings = [&](const QString &where, const QVariantList &values) {
        return store
            .scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(pay, 0) + COALESCE(extra_price, 0) + money), 0) ")
                        + finished + where,
                    values)
            .toDouble();
    };
    const qint64 all = count(QString(), {driverId});
    const qint64 ofToday = count(QStringLiteral(" AND substr(create_time, 1, 10) = ?"), {driverId, today});
    const qint64 ofMonth = count(QStringLiteral(" AND substr(create_time, 1, 7) = ?"), {driverId, month});
    const double takingsToday = takings(QStringLiteral(" AND substr(create_time, 1, 10) = ?"), {driverId, today});
    const double takingsMonth = takings(QStringLiteral(" AND substr(create_time, 1, 7) = ?"), {driverId, month});
    // Scores that are NULL or 0 are left out. With no scored order AVG is NULL, which is shown as
    // 暂无.
    const QVariant score = store.scalar(
        QStringLiteral("SELECT AVG(tcer_score) FROM orders WHERE tcer_id = ? AND tcer_score IS NOT NULL AND tcer_score > 0"),
        {driverId});
    const QString rating = score.isNull() ? QStringLiteral("暂无") : QString::number(score.toDouble(), 'f', 1);
    // Only the value is escaped, not the label, so labels must be literal text.
    auto card = [](const QString &label, const QString &value) {
        return QStringLiteral("<div class=\"card\"><div class=\"label\">%1</div><div class=\"value\">%2</div></div>\n")
            .arg(label, value.toHtmlEscaped());
    };
    const QString body = QStringLiteral("<h1>%1的统计信息</h1>\n<div class=\"cards\">\n").arg(driver.value("name").toString().toHtmlEscaped())
        + card(QStringLiteral("今日完成订单"), QString::number(ofToday))
        + card(QStringLiteral("今日流水（元）"), QString::number(takingsToday, 'f', 2))
        + card(QStringLiteral("本月完成订单"), QString::number(ofMonth))
        + card(QStringLiteral("本月流水（元）"), QString::number(takingsMonth, 'f', 2))
        + card(QStringLiteral("累计完成订单"), QString::number(all)) + card(QStringLiteral("乘客评分"), rating)
        + QStringLiteral("</div>\n<p class=\"note\">统计截至 %1，按订单创建时间计算。</p>\n")
              .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return page(QStringLiteral("统计信息"), body).toUtf8();
}

} // namespace OuxunOperator
