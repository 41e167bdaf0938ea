/*
 * Drives the three order-list screens (the hall of untaken orders, the driver's current orders and
 * the order history) inside a real window, against a loopback HTTP server and a manual clock. init
 * gives each test a TestHome, a clock fixed at 1765700000 s, a server answering "[]", an API host
 * pointing at that server, and a saved driver 57 in city 131. cleanup tears these down in reverse
 * order once every request has settled. Tests set server_->reply before show() mounts a screen.
 * They then read what was sent through requestsTo and lastFormTo, and what is shown through the
 * screen's table and cells. With server_->answers false the server holds requests until
 * answerHeldAt releases one, which is how late and out-of-order replies are staged.
 */
#include "AppSettings.h"
#include "AppointmentOrderCell.h"
#include "Clock.h"
#include "Images.h"
#include "KJVioceView.h"
#include "Label.h"
#include "LoopbackHttpServer.h"
#include "NotificationCenter.h"
#include "OrderHistoryTableViewCell.h"
#include "OrderHistoryViewController.h"
#include "OrderListTableView.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZAppointmentController.h"
#include "QZBaseNavigationController.h"
#include "QZCurrentOrderController.h"
#include "QZGrabOrderDetailController.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "TestHome.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>
#include <memory>

namespace {
// The defaults make an appointment order (order_type 2, state "0") with no fee, clip or rating,
// and fields overrides them key by key. The addresses derive from the id: order 7 gives "朝阳门外大街7号"
// and, since 7 % 3 + 1 = 2, "首都机场T2". The id is written as a string.
QJsonObject order(qint64 id, const QJsonObject &fields = {})
{
    QJsonObject o{{"id", QString::number(id)},
                  {"order_type", 2},
                  {"state", "0"},
                  {"start_addr", QStringLiteral("朝阳门外大街%1号").arg(id)},
                  {"end_addr", QStringLiteral("首都机场T%1").arg(id % 3 + 1)},
                  {"use_time", "2026-12-14 18:30:00"},
                  {"money", "0"},
                  {"sound_url", ""},
                  {"tcer_score", "0"}};
    // insert replaces an existing key, so the caller's values win over the defaults.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Ids descend from from: page(40, 10) yields 40 down to 31, newest first, which is the order the
// history's min_id paging expects.
QByteArray page(qint64 from, int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(order(from - i));
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Turns a list into its id texts so that order can be compared as a QStringList.
QStringList ids(const QList<OrderRecord> &orders)
{
    QStringList out;
    for (const OrderRecord &o : orders)
        out << o.idText();
    return out;
}
} // namespace

// The hall, the current orders and the history: what a row shows, what each list asks the business
// API for, and how replies (late, malformed or missing) change the list.
class OrderListsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowShowsTheOrder_data();
    void rowShowsTheOrder();
    void historyRowsKeepClipAndStampApart_data();
    void historyRowsKeepClipAndStampApart();
    void currentOrdersAreSortedByUseTime();
    void hallSendsItsPositionInHundredThousandths();
    void hallReloadsOnEachOfItsNotifications_data();
    void hallReloadsOnEachOfItsNotifications();
    void hallKeepsOneLoadOutAndTakesOnlyTheLatest();
    void historyPagesByMinId();
    void historyPullDownDuringPullUpKeepsOnlyTheFirstPage();
    void replyThatIsNotAnArrayKeepsTheList_data();
    void replyThatIsNotAnArrayKeepsTheList();
    void rowTapOpensItsScreen_data();
    void rowTapOpensItsScreen();
    void firstImmediateOrderOpensOnce_data();
    void firstImmediateOrderOpensOnce();
    void historyStartsOverWhenItsOrderScreenAsks();

private:
    // Dereferences both the unique_ptr and the ScopedManualClock to reach the ManualClock. It is
    // usable only between init and cleanup.
    ManualClock &clock() { return **clock_; }
    template <class Screen>
    Screen *show(Screen *screen);
    // Counts requests whose path ends with the operation; each match adds 1 through the bool
    // conversion.
    int requestsTo(const QString &operation) const;
    // Walks backwards so the newest matching request wins. With no match the empty map makes
    // value() return an empty string.
    QMap<QString, QString> lastFormTo(const QString &operation) const;
    void pullDown(TableView *table);
    void pullUp(TableView *table);
    void tapRow(TableView *table, int section);

    // Created in init in this member order and reset in cleanup in reverse, apart from the window,
    // which goes first.
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<PhoneWindow> window_;
};

void OrderListsTest::init()
{
    home_ = std::make_unique<TestHome>();
    // The hall test expects its requests to be stamped "1765700000000", this start time in
    // milliseconds.
    clock_ = std::make_unique<ScopedManualClock>(1765700000.0);
    server_ = std::make_unique<LoopbackHttpServer>();
    // An empty array, so any load a test does not set up finds no orders.
    server_->reply = "[]";
    // Set before any screen exists, so every request goes to the loopback server.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    QZUserInformationModel driver;
    // Every field is blanked first, so the saved account carries only the id and city set below.
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = QStringLiteral("57");
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    UserModelInRun::SharedModel().reset();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
}

void OrderListsTest::cleanup()
{
    // The window goes first, so screens and their loads are torn down while the server and clock
    // still exist.
    window_.reset();
    // Restores the default screen, which historyRowsKeepClipAndStampApart replaces.
    PhoneScreen::setMain(PhoneScreen());
    UiTest::processDeferredDeletes();
    // Waits for every request to finish before the server is destroyed.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    server_.reset();
    clock_.reset();
    home_.reset();
}

template <class Screen>
Screen *OrderListsTest::show(Screen *screen)
{
    // A fresh navigation controller becomes the root so that row taps have a stack to push onto.
    // The clock then moves on half a second.
    window_->setRootViewController(new QZBaseNavigationController(screen));
    clock().advance(0.5);
    return screen;
}

int OrderListsTest::requestsTo(const QString &operation) const
{
    int n = 0;
    for (const auto &r : server_->requests)
        n += r.path.endsWith(operation);
    return n;
}

QMap<QString, QString> OrderListsTest::lastFormTo(const QString &operation) const
{
    for (auto it = server_->requests.crbegin(); it != server_->requests.crend(); ++it)
        if (it->path.endsWith(operation))
            return it->form;
    return {};
}

void OrderListsTest::pullDown(TableView *table)
{
    // Starts 100 px into the table and drags 220 px down in 10 steps, far enough to pull the
    // refresh header, then gives it a second.
    const QPoint from = table->mapTo(window_.get(), QPoint(180, 100));
    UiTest::drag(window_.get(), from, from + QPoint(0, 220), 10);
    clock().advance(1);
}

void OrderListsTest::pullUp(TableView *table)
{
    // Scrolls to the bottom first, so the upward drag pulls the footer instead of just scrolling
    // the list.
    table->setContentOffset(QPointF(0, table->maximumContentOffset().y()));
    const QPoint from = table->mapTo(window_.get(), QPoint(180, 450));
    UiTest::drag(window_.get(), from, from - QPoint(0, 220), 10);
    clock().advance(1);
}

void OrderListsTest::tapRow(TableView *table, int section)
{
    // The row rect is in content coordinates; subtracting contentOffset gives its point in the
    // visible table before it is mapped to the window.
    const QPoint centre = table->rectForRowAtIndexPath(IndexPath(section, 0)).center().toPoint() -
                          table->contentOffset().toPoint();
    UiTest::clickAt(window_.get(), table->mapTo(window_.get(), centre));
    clock().advance(1);
}

void OrderListsTest::rowShowsTheOrder_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QJsonObject>("fields");
    // Row height is 141 without a fee line and 161 with one, so the fee line adds 20.
    QTest::addColumn<double>("height");
    QTest::addColumn<QString>("fee");        // the amount on the fee line; empty: no fee line
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stamp");      // history: "cancel", "complete" or ""
    QTest::addColumn<QString>("evaluate");   // history: the visible waiting label, "" when hidden
    QTest::addColumn<QString>("stars");      // history: the rating shown next to the star, "" for none

    const QJsonObject noFee{{"money", "0"}};
    QTest::newRow("hall: no fee, no clip") << "hall" << noFee << 141.0 << "" << false << "预约订单" << "12-14 18:30"
                                           << "" << "" << "";
    QTest::newRow("hall: fee 5 in red") << "hall" << QJsonObject{{"money", 5}} << 161.0 << "5.0" << false << "预约订单"
                                        << "12-14 18:30" << "" << "" << "";
    // In the hall every order reads "预约订单", even order_type 1. A non-empty sound_url shows the
    // clip in place of the destination marker.
    QTest::newRow("hall: an immediate order reads as appointment")
        << "hall" << QJsonObject{{"order_type", 1}, {"sound_url", "upload/voice/1.amr"}} << 141.0 << "" << true
        << "预约订单" << "12-14 18:30" << "" << "" << "";
    // A null sound_url counts as no clip.
    QTest::newRow("hall: null clip shows the marker") << "hall" << QJsonObject{{"sound_url", QJsonValue()}} << 141.0 << ""
                                                      << false << "预约订单" << "12-14 18:30" << "" << "" << "";
    QTest::newRow("current: immediate, fee 2.5") << "current" << QJsonObject{{"order_type", "1"}, {"money", "2.5"}}
                                                  << 161.0 << "2.5" << false << "即时订单" << "12-14 18:30" << "" << ""
                                                  << "";
    // The fee is printed with one decimal, rounding half to even, so 12.25 becomes "12.2".
    QTest::newRow("current: fee 12.25 prints to even") << "current" << QJsonObject{{"money", 12.25}} << 161.0 << "12.2"
                                                      << false << "预约订单" << "12-14 18:30" << "" << "" << "";
    // The text "0.00" counts as no fee, so the row keeps the 141 height.
    QTest::newRow("current: fee text 0.00 is no fee") << "current" << QJsonObject{{"money", "0.00"}} << 141.0 << ""
                                                      << false << "预约订单" << "12-14 18:30" << "" << "" << "";
    // History rows prefix the time with "用车时间 ". States 97 and 98 get the cancel stamp, 100 and
    // 101 the complete stamp, and 2 no stamp. An unrated cancelled order shows "已取消", any rating
    // hides that label and shows the stars, and unrated finished or under-way orders show "待评价".
    QTest::newRow("history: cancelled without rating")
        << "history" << QJsonObject{{"state", 98}, {"order_type", 1}} << 141.0 << "" << false << "即时订单"
        << "用车时间 12-14 18:30" << "cancel" << "已取消" << "";
    QTest::newRow("history: finished and rated 5")
        << "history" << QJsonObject{{"state", "101"}, {"tcer_score", "5"}, {"money", "10"}} << 161.0 << "10.0" << false
        << "预约订单" << "用车时间 12-14 18:30" << "complete" << "" << "5";
    QTest::newRow("history: cancelled but rated keeps the label hidden")
        << "history" << QJsonObject{{"state", 97}, {"tcer_score", 4}} << 141.0 << "" << false << "预约订单"
        << "用车时间 12-14 18:30" << "cancel" << "" << "4";
    QTest::newRow("history: finished, not yet rated")
        << "history" << QJsonObject{{"state", 100}, {"sound_url", "upload/voice/9.amr"}} << 141.0 << "" << true
        << "预约订单" << "用车时间 12-14 18:30" << "complete" << "待评价" << "";
    QTest::newRow("history: under way, no stamp") << "history" << QJsonObject{{"state", 2}} << 141.0 << "" << false
                                                  << "预约订单" << "用车时间 12-14 18:30" << "" << "待评价" << "";
}

void OrderListsTest::rowShowsTheOrder()
{
    QFETCH(QString, list);
    QFETCH(QJsonObject, fields);
    QFETCH(double, height);
    QFETCH(QString, fee);
    QFETCH(bool, voice);
    QFETCH(QString, type);
    QFETCH(QString, time);
    QFETCH(QString, stamp);
    QFETCH(QString, evaluate);
    QFETCH(QString, stars);

    // A single order, id 7, merged with the row's fields.
    server_->reply = QJsonDocument(QJsonArray{order(7, fields)}).toJson(QJsonDocument::Compact);
    OrderListTableView *table = nullptr;
    if (list == "hall")
        table = show(new QZAppointmentController)->tableView();
    else if (list == "current")
        table = show(new QZCurrentOrderController)->tableView();
    else
        table = show(new OrderHistoryViewController)->tableView();
    // Waits for the reply to fill one section, then gives layout a second.
    QTRY_COMPARE(table->numberOfSections(), 1);
    clock().advance(1);
    QCOMPARE(table->rectForRowAtIndexPath(IndexPath(0, 0)).height(), height);
    auto *cell = qobject_cast<OrderRowCell *>(table->cellForRowAtIndexPath(IndexPath(0, 0)));
    QVERIFY(cell);
    QCOMPARE(cell->tipFeeLabel()->isVisibleTo(cell), !fee.isEmpty());
    if (!fee.isEmpty()) {
        // The text must equal tipFeeText built with grey (153,153,153) in the history and white
        // elsewhere, and the amount must sit in a red 15px span.
        QCOMPARE(cell->tipFeeLabel()->text(), OrderRowCell::tipFeeText(fee, list == "history" ? QColor(153, 153, 153) : Qt::white));
        QVERIFY(cell->tipFeeLabel()->text().contains(QStringLiteral("color:#e63c32; font-size:15px\">%1<").arg(fee)));
    }
    // The clip view and the destination marker are never both shown.
    QCOMPARE(cell->voicePlayView()->isVisibleTo(cell), voice);
    QCOMPARE(cell->endPlaceImageView()->isVisibleTo(cell), !voice);
    // The pickup marker, and the destination marker where no clip takes its place, are drawn.
    QVERIFY(!cell->findChild<QLabel *>(QStringLiteral("startPlaceImageView"))->pixmap().isNull());
    QVERIFY(!cell->endPlaceImageView()->pixmap().isNull());
    QCOMPARE(cell->orderTypeLabel()->text(), type);
    QVERIFY(UiTest::imageFits(cell->orderTypeImageView()));
    QCOMPARE(cell->useTaxiTimeLabel()->text(), time);
    QCOMPARE(cell->startPlaceLabel()->text(), QStringLiteral("朝阳门外大街7号"));
    QCOMPARE(cell->endPlaceLabel()->text(), QStringLiteral("首都机场T2"));
    // The waiting-for-payment label shows only on rows of the current list.
    if (auto *row = qobject_cast<AppointmentOrderCell *>(cell))
        QCOMPARE(row->waitingPayLabel()->isVisibleTo(row), list == "current");
    auto *history = qobject_cast<OrderHistoryTableViewCell *>(cell);
    if (!history)
        return;
    // The stamp is compared pixel by pixel with the image "order_cancel" or "order_complete".
    const QPixmap shown = history->isCompletedImageView()->pixmap();
    if (stamp.isEmpty())
        QVERIFY(shown.isNull());
    else
        QCOMPARE(shown.toImage(), imageNamed(QStringLiteral("order_") + stamp).toImage());
    QCOMPARE(history->waitingEvaluateLabel()->isVisibleTo(history), !evaluate.isEmpty());
    if (!evaluate.isEmpty())
        QCOMPARE(history->waitingEvaluateLabel()->text(), evaluate);
    // The star shows only with a rating, and the label text is the rating or empty.
    QCOMPARE(history->starImageView()->isVisibleTo(history), !stars.isEmpty());
    QCOMPARE(history->averageStarNumLabel()->text(), stars);
}

void OrderListsTest::historyRowsKeepClipAndStampApart_data()
{
    QTest::addColumn<QString>("screen");
    // The screen text is width x height @ scale.
    QTest::newRow("320 x 480") << "320x480@2";
    QTest::newRow("375 x 667") << "375x667@2";
    QTest::newRow("414 x 736") << "414x736@3";
}

// A finished or cancelled order's stamp and its voice clip both sit at the right of the row: the
// clip stands clear of the stamp, and the destination clear of the clip; the use time shows whole,
// and an address too long for its row ends in "…" instead of being cut mid-character.
void OrderListsTest::historyRowsKeepClipAndStampApart()
{
    QFETCH(QString, screen);
    // The window is rebuilt after setMain so that it takes the chosen size; the one from init
    // keeps the default size.
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    const QString clip = QStringLiteral("upload/voice/9.amr");
    const QString longAddress = QStringLiteral("首都机场3号航站楼国际出发层东侧出口");
    // Order 9 is finished, with a clip and long addresses (its start address doubled). Order 8 is
    // cancelled, with a clip and a fee. Order 7 is finished and rated, with no clip. The rows show
    // in reply order 9, 8, 7.
    server_->reply = QJsonDocument(QJsonArray{order(9, {{"state", 100}, {"sound_url", clip}, {"end_addr", longAddress},
                                                        {"start_addr", longAddress + longAddress}}),
                                              order(8, {{"state", 98}, {"sound_url", clip}, {"money", "5"}}),
                                              order(7, {{"state", 101}, {"tcer_score", "5"}})})
                         .toJson(QJsonDocument::Compact);
    OrderListTableView *table = show(new OrderHistoryViewController)->tableView();
    QTRY_COMPARE(table->numberOfSections(), 3);
    clock().advance(1);
    // Only the first two rows carry a clip.
    for (int section = 0; section < 2; ++section) {
        auto *row = qobject_cast<OrderHistoryTableViewCell *>(table->cellForRowAtIndexPath(IndexPath(section, 0)));
        QVERIFY(row);
        const QRect voice = row->voicePlayView()->geometry();
        QVERIFY(row->voicePlayView()->isVisibleTo(row));
        QVERIFY(!row->isCompletedImageView()->pixmap().isNull());
        QVERIFY2(!voice.intersects(row->isCompletedImageView()->geometry()), qPrintable(screen));
        QVERIFY(voice.left() >= row->endPlaceLabel()->geometry().right());
        QVERIFY(voice.left() > row->startPlaceLabel()->x());
        for (QLabel *address : {row->startPlaceLabel(), row->endPlaceLabel()}) {
            auto *label = qobject_cast<Label *>(address);
            QVERIFY(label);
            const QString shown = label->shownText();
            QVERIFY2(QFontMetricsF(label->font()).horizontalAdvance(shown) <= label->width(), qPrintable(shown));
            // In row 0 both addresses are too long, so the shown text must differ from the full
            // text and end in "…". Row 1's short addresses, "朝阳门外大街8号" and "首都机场T3", must show
            // whole.
            QVERIFY2(shown == label->text() ? section != 0 : shown.endsWith(QChar(0x2026)), qPrintable(shown));
        }
    }
    // The use time shows whole between the order type and the rating.
    for (int section = 0; section < 3; ++section) {
        auto *row = qobject_cast<OrderHistoryTableViewCell *>(table->cellForRowAtIndexPath(IndexPath(section, 0)));
        QLabel *time = row->useTaxiTimeLabel();
        QVERIFY(time->text().endsWith(QStringLiteral("18:30")));
        QVERIFY2(time->fontMetrics().horizontalAdvance(time->text()) <= time->width(), qPrintable(screen));
        QLabel *type = row->orderTypeLabel();
        // The right edge of the type text must lie left of the time label.
        QVERIFY(type->x() + type->fontMetrics().horizontalAdvance(type->text()) < time->x());
    }
    // The file name carries the window width, for example "history-rows-375".
    UiTest::saveScreenshot(window_.get(), QStringLiteral("history-rows-%1").arg(window_->width()));
}

void OrderListsTest::currentOrdersAreSortedByUseTime()
{
    // Order 4's "明天早上" is not a readable date-time.
    QJsonArray reply{order(1, {{"use_time", "2026-12-14 10:00:00"}}), order(2, {{"use_time", "2026-12-14 08:00:00"}}),
                     order(3, {{"use_time", "2026-12-14 09:00:00"}}), order(4, {{"use_time", "明天早上"}})};
    server_->reply = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    auto *current = show(new QZCurrentOrderController);
    QTRY_COMPARE(current->currentOrderArray().size(), 4);
    // A time that does not read counts as the earliest.
    QCOMPARE(ids(current->currentOrderArray()), (QStringList{"4", "2", "3", "1"}));
    QCOMPARE(lastFormTo("Order/getCurrentOrderByTcer").value("tcer_id"), QStringLiteral("57"));
    // A state change reloads it once.
    const int before = requestsTo("Order/getCurrentOrderByTcer");
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kShouldRefreshCurrentOrder));
    QTRY_COMPARE(requestsTo("Order/getCurrentOrderByTcer"), before + 1);
}

void OrderListsTest::hallSendsItsPositionInHundredThousandths()
{
    // Coordinates are sent multiplied by 100000 with six decimals: 116.5 becomes "11650000.000000"
    // and 39.90123 becomes "3990123.000000".
    UserModelInRun::SharedModel().setLongitude(116.5);
    UserModelInRun::SharedModel().setLatitude(39.90123);
    show(new QZAppointmentController);
    QTRY_COMPARE(requestsTo("Order/getNoTakeOrderByTcer"), 1);
    const auto form = lastFormTo("Order/getNoTakeOrderByTcer");
    QCOMPARE(form.value("lng"), QStringLiteral("11650000.000000"));
    QCOMPARE(form.value("lat"), QStringLiteral("3990123.000000"));
    QCOMPARE(form.value("city_id"), QStringLiteral("131"));
    QCOMPARE(form.value("timestamp"), QStringLiteral("1765700000000"));
    // The sign is the MD5 of lng, lat, timestamp and salt joined together. city_id is sent but not
    // signed.
    QCOMPARE(form.value("sign"), Public::md5String(QStringLiteral("11650000.000000") + "3990123.000000" +
                                                   "1765700000000" + AppSettings::signSalt()));
}

void OrderListsTest::hallReloadsOnEachOfItsNotifications_data()
{
    QTest::addColumn<QString>("notification");
    QTest::newRow("added") << ServerMessageDispatch::kAddObjInAppointment;
    QTest::newRow("withdrawn") << ServerMessageDispatch::kDeleteObjInAppointment;
    QTest::newRow("taken by another driver") << ServerMessageDispatch::kOrderHasBeenSeized;
}

void OrderListsTest::hallReloadsOnEachOfItsNotifications()
{
    QFETCH(QString, notification);
    auto *hall = show(new QZAppointmentController);
    QTRY_COMPARE(requestsTo("Order/getNoTakeOrderByTcer"), 1);
    // Waits until the first load has fully settled, so the notice starts a load of its own instead
    // of arriving while one is out.
    QTRY_VERIFY(!hall->refreshHeader()->isRefreshing() && RequestClass::pendingRequests() == 0);
    NotificationCenter::defaultCenter().post(notification, nullptr, {{"order_id", "12"}});
    QTRY_COMPARE(requestsTo("Order/getNoTakeOrderByTcer"), 2);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    // After things settle the count is still exactly two: one notice gives one reload.
    QCOMPARE(requestsTo("Order/getNoTakeOrderByTcer"), 2);
    // And a pull-down, once more.
    pullDown(hall->tableView());
    QTRY_COMPARE(requestsTo("Order/getNoTakeOrderByTcer"), 3);
}

void OrderListsTest::hallKeepsOneLoadOutAndTakesOnlyTheLatest()
{
    // From here the server holds every request until answerHeldAt releases it.
    server_->answers = false;
    auto *hall = show(new QZAppointmentController);
    QTRY_COMPARE(server_->requests.size(), 1);
    // Three notices while the first load is out: one more load, after it.
    for (const char *name : {ServerMessageDispatch::kAddObjInAppointment, ServerMessageDispatch::kDeleteObjInAppointment,
                             ServerMessageDispatch::kOrderHasBeenSeized})
        NotificationCenter::defaultCenter().post(QLatin1String(name));
    clock().advance(1);
    // None of the three notices sends anything while the first load is held.
    QCOMPARE(server_->requests.size(), 1);
    // The reply is read when a held request is answered, so this page answers the first load.
    server_->reply = page(30, 2);
    QVERIFY(server_->answerHeldAt(0));
    // Only after that does one follow-up load go out, covering all three notices.
    QTRY_COMPARE(server_->requests.size(), 2);
    QTRY_COMPARE(ids(hall->appointmentOrderArray()), (QStringList{"30", "29"}));
    server_->reply = page(50, 1);
    // The follow-up is now the only held request, so it is at index 0.
    QVERIFY(server_->answerHeldAt(0));
    QTRY_COMPARE(ids(hall->appointmentOrderArray()), (QStringList{"50"}));
    clock().advance(1);
    // No further load follows the two.
    QCOMPARE(server_->requests.size(), 2);
}

void OrderListsTest::historyPagesByMinId()
{
    server_->reply = page(40, 10); // 40 .. 31
    auto *history = show(new OrderHistoryViewController);
    QTRY_COMPARE(history->itemArray().size(), 10);
    QCOMPARE(requestsTo("Order/getHistoryOrderByTcer"), 1);
    auto form = lastFormTo("Order/getHistoryOrderByTcer");
    // The first page asks with the largest qint64 as min_id.
    QCOMPARE(form.value("min_id"), QStringLiteral("9223372036854775807"));
    QCOMPARE(form.value("tcer_id"), QStringLiteral("57"));
    // The sign is the MD5 of tcer_id, min_id, timestamp and salt joined together.
    QCOMPARE(form.value("sign"), Public::md5String(QStringLiteral("57") + "9223372036854775807" + form.value("timestamp") +
                                                   AppSettings::signSalt()));
    // The cursor becomes the smallest id in the page, 31.
    QCOMPARE(history->min_id(), quint64(31));

    server_->reply = page(30, 10); // 30 .. 21
    pullUp(history->tableView());
    QTRY_COMPARE(history->itemArray().size(), 20);
    // The next page asks below 31, and 30..21 is appended. Items 8 to 11 show the join, 32, 31,
    // 30, 29, with no repeat.
    QCOMPARE(lastFormTo("Order/getHistoryOrderByTcer").value("min_id"), QStringLiteral("31"));
    QCOMPARE(ids(history->itemArray()).mid(8, 4), (QStringList{"32", "31", "30", "29"}));
    QTRY_VERIFY(!history->refreshFooter()->isRefreshing());

    // An empty page: the cursor goes to 0 and further pulls add nothing.
    server_->reply = "[]";
    pullUp(history->tableView());
    QTRY_COMPARE(history->min_id(), quint64(0));
    QTRY_VERIFY(!history->refreshFooter()->isRefreshing());
    pullUp(history->tableView());
    // Another pull still sends 0, the footer lets go, and no rows are added.
    QTRY_COMPARE(lastFormTo("Order/getHistoryOrderByTcer").value("min_id"), QStringLiteral("0"));
    QTRY_VERIFY(!history->refreshFooter()->isRefreshing());
    QCOMPARE(history->itemArray().size(), 20);

    // A pull-down starts over with the first page alone.
    server_->reply = page(40, 10);
    // Back at the top, so the drag pulls the header.
    history->tableView()->setContentOffset(QPointF(0, 0));
    pullDown(history->tableView());
    QTRY_COMPARE(lastFormTo("Order/getHistoryOrderByTcer").value("min_id"), QStringLiteral("9223372036854775807"));
    QTRY_COMPARE(history->itemArray().size(), 10);
    QCOMPARE(ids(history->itemArray()).first(), QStringLiteral("40"));
    // The first page replaces the list instead of being appended, and the cursor is 31 again.
    QCOMPARE(history->min_id(), quint64(31));
}

void OrderListsTest::historyPullDownDuringPullUpKeepsOnlyTheFirstPage()
{
    server_->reply = page(40, 10);
    auto *history = show(new OrderHistoryViewController);
    QTRY_COMPARE(history->itemArray().size(), 10);
    server_->answers = false;
    pullUp(history->tableView());
    // The pull-up's request, asking below 31, goes out and is held.
    QTRY_COMPARE(server_->requests.size(), 2);
    QVERIFY(history->refreshFooter()->isRefreshing());
    // Another pull-up while that page is out sends nothing.
    history->refreshFooter()->endRefreshing();
    history->refreshFooter()->beginRefreshing();
    QVERIFY(!history->refreshFooter()->isRefreshing());
    // A pull-down during the pull-up: the first page goes out and the footer lets go.
    history->refreshFooter()->beginRefreshing();
    history->refreshHeader()->beginRefreshing();
    QVERIFY(!history->refreshFooter()->isRefreshing());
    QTRY_COMPARE(server_->requests.size(), 3);
    QCOMPARE(server_->requests.at(1).form.value("min_id"), QStringLiteral("31"));
    QCOMPARE(server_->requests.at(2).form.value("min_id"), QStringLiteral("9223372036854775807"));
    // The first-page request is held at index 1 and is released with 45..36.
    server_->reply = page(45, 10);
    QVERIFY(server_->answerHeldAt(1));
    QTRY_VERIFY(!history->refreshHeader()->isRefreshing());
    QCOMPARE(ids(history->itemArray()).first(), QStringLiteral("45"));
    // The older page arrives after the new first page: it is dropped.
    server_->reply = page(30, 10);
    QVERIFY(server_->answerHeldAt(0));
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock().advance(1);
    QCOMPARE(history->itemArray().size(), 10);
    QCOMPARE(ids(history->itemArray()).last(), QStringLiteral("36"));
    QCOMPARE(history->min_id(), quint64(36));
}

void OrderListsTest::replyThatIsNotAnArrayKeepsTheList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("reply");
    // Three bad replies for each of the three lists, nine rows in all.
    for (const char *list : {"hall", "current", "history"}) {
        QTest::addRow("%s: an error object", list) << list << QByteArray(R"({"error":1,"errormsg":"系统繁忙"})");
        QTest::addRow("%s: not JSON", list) << list << QByteArray("<html>502 Bad Gateway</html>");
        QTest::addRow("%s: a bare number", list) << list << QByteArray("0");
    }
}

void OrderListsTest::replyThatIsNotAnArrayKeepsTheList()
{
    QFETCH(QString, list);
    QFETCH(QByteArray, reply);
    // First a good page of three orders, 40, 39, 38.
    server_->reply = page(40, 3);
    OrderListTableView *table = nullptr;
    RefreshHeader *header = nullptr;
    if (list == "hall") {
        auto *s = show(new QZAppointmentController);
        table = s->tableView();
        header = s->refreshHeader();
    } else if (list == "current") {
        auto *s = show(new QZCurrentOrderController);
        table = s->tableView();
        header = s->refreshHeader();
    } else {
        auto *s = show(new OrderHistoryViewController);
        table = s->tableView();
        header = s->refreshHeader();
    }
    QTRY_COMPARE(table->orders().size(), 3);
    QTRY_VERIFY(!header->isRefreshing());
    server_->reply = reply;
    const int before = int(server_->requests.size());
    // beginRefreshing sends exactly one more request, whose bad reply must leave the list as it
    // was.
    header->beginRefreshing();
    QTRY_COMPARE(int(server_->requests.size()), before + 1);
    QTRY_VERIFY(!header->isRefreshing());
    QCOMPARE(ids(table->orders()), (QStringList{"40", "39", "38"}));
    QCOMPARE(table->numberOfSections(), 3);
}

void OrderListsTest::rowTapOpensItsScreen_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("tripEnd");
    QTest::newRow("hall") << "hall" << 0 << false;
    QTest::newRow("current, on the way") << "current" << 1 << false;
    // The trip-end screen opens for a current order in state 3 and for history states 100 and 101;
    // the other rows open the order screen.
    QTest::newRow("current, waiting for payment") << "current" << 3 << true;
    QTest::newRow("history, paid") << "history" << 100 << true;
    QTest::newRow("history, finished") << "history" << 101 << true;
    QTest::newRow("history, cancelled") << "history" << 98 << false;
}

// A tap pushes the trip-end screen or the order screen onto the list's own stack, never presents.
void OrderListsTest::rowTapOpensItsScreen()
{
    QFETCH(QString, list);
    QFETCH(int, state);
    QFETCH(bool, tripEnd);
    // Appointment orders only, so the current orders' start-up check opens nothing by itself.
    server_->reply = QJsonDocument(QJsonArray{order(7001, {{"state", QString::number(state)}}),
                                              order(7002, {{"state", QString::number(state)}})})
                         .toJson(QJsonDocument::Compact);
    ViewController *listScreen = nullptr;
    OrderListTableView *table = nullptr;
    if (list == "hall") {
        auto *s = show(new QZAppointmentController);
        listScreen = s;
        table = s->tableView();
    } else if (list == "current") {
        auto *s = show(new QZCurrentOrderController);
        listScreen = s;
        table = s->tableView();
    } else {
        auto *s = show(new OrderHistoryViewController);
        listScreen = s;
        table = s->tableView();
    }
    QTRY_COMPARE(table->orders().size(), 2);
    // Row 1 is order 7002.
    tapRow(table, 1);
    NavigationController *nav = listScreen->navigationController();
    // The screen is pushed: the stack holds the list and the new screen, and nothing is presented.
    QCOMPARE(nav->viewControllers().size(), 2);
    QVERIFY(!window_->rootViewController()->presentedViewController());
    if (tripEnd) {
        auto *screen = qobject_cast<TripEndingAndPayWayController *>(nav->topViewController());
        QVERIFY(screen);
        QCOMPARE(OrderRecord(screen->orderDataDictionary).id(), 7002);
        QVERIFY(!screen->isPresented);
    } else {
        auto *screen = qobject_cast<QZGrabOrderDetailController *>(nav->topViewController());
        QVERIFY(screen);
        QCOMPARE(screen->order_id, QString("7002"));
        QVERIFY(!screen->isDialogEnter);
        // Only the history sets the order screen's delegate, which
        // historyStartsOverWhenItsOrderScreenAsks uses.
        QCOMPARE(screen->delegate != nullptr, list == "history");
    }
}

void OrderListsTest::firstImmediateOrderOpensOnce_data()
{
    QTest::addColumn<int>("topType");
    QTest::addColumn<int>("topState");
    QTest::addColumn<QString>("opens");
    QTest::newRow("immediate, on the way") << 1 << 2 << "order";
    QTest::newRow("immediate, waiting for payment") << 1 << 3 << "tripEnd";
    QTest::newRow("appointment on top") << 2 << 2 << "";
}

// The first time the current orders show rows, an immediate order at the top opens by itself,
// presented over the root; a reload never opens it again.
void OrderListsTest::firstImmediateOrderOpensOnce()
{
    QFETCH(int, topType);
    QFETCH(int, topState);
    QFETCH(QString, opens);
    // Order 11 is immediate at 20:00, and order 12 at 08:00 sorts to the top. With topType 2
    // nothing opens, even though order 11 is immediate.
    server_->reply = QJsonDocument(QJsonArray{order(11, {{"order_type", 1}, {"use_time", "2026-12-14 20:00:00"}}),
                                              order(12, {{"order_type", topType},
                                                         {"state", QString::number(topState)},
                                                         {"use_time", "2026-12-14 08:00:00"}})})
                         .toJson(QJsonDocument::Compact);
    auto *current = show(new QZCurrentOrderController);
    QTRY_COMPARE(current->currentOrderArray().size(), 2);
    clock().advance(1);
    // An order that opens by itself is presented over the root in its own navigation controller.
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    if (opens.isEmpty()) {
        QVERIFY(!stack);
        return;
    }
    QVERIFY(stack);
    if (opens == "tripEnd") {
        auto *screen = qobject_cast<TripEndingAndPayWayController *>(stack->topViewController());
        QVERIFY(screen && screen->isPresented);
        QCOMPARE(OrderRecord(screen->orderDataDictionary).id(), 12);
    } else {
        auto *screen = qobject_cast<QZGrabOrderDetailController *>(stack->topViewController());
        QVERIFY(screen && screen->isDialogEnter);
        QCOMPARE(screen->order_id, QString("12"));
    }
    // Dismisses and deletes it, then reloads the current orders.
    window_->rootViewController()->dismissViewController(false);
    UiTest::processDeferredDeletes();
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kShouldRefreshCurrentOrder));
    clock().advance(1);
    QTRY_COMPARE(requestsTo("Order/getCurrentOrderByTcer"), 2);
    clock().advance(1);
    // After the second load nothing is presented again.
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void OrderListsTest::historyStartsOverWhenItsOrderScreenAsks()
{
    server_->reply = page(90, 2);
    auto *history = show(new OrderHistoryViewController);
    QTRY_COMPARE(history->itemArray().size(), 2);
    QTRY_VERIFY(!history->refreshHeader()->isRefreshing());
    const int before = requestsTo("Order/getHistoryOrderByTcer");
    tapRow(history->tableView(), 0);
    auto *screen = qobject_cast<QZGrabOrderDetailController *>(history->navigationController()->topViewController());
    QVERIFY(screen);
    // Calling the delegate with true makes the history reload.
    screen->delegate->grabOrderDetailController(screen, true);
    QTRY_COMPARE(requestsTo("Order/getHistoryOrderByTcer"), before + 1);
    // The reload starts over from the first page, with the largest qint64 as min_id.
    QCOMPARE(lastFormTo("Order/getHistoryOrderByTcer").value("min_id"), QStringLiteral("9223372036854775807"));
}

// QTEST_MAIN creates a full application, which the widget screens need.
QTEST_MAIN(OrderListsTest)
#include "tst_orderlists.moc"
