// Text from outside (passengers' addresses and words, wallet rows, the operator's messages) on every
// kind of screen that shows it: drawn exactly as received, never read as markup, and kept to the
// lines its row or box has.
#include "AlertController.h"
#include "AppointmentOrderCell.h"
#include "Label.h"
#include "OrderHistoryTableViewCell.h"
#include "OrderRecord.h"
#include "OrderScreenTest.h"
#include "QZBaseNavigationController.h"
#include "QZMyWalletCell.h"
#include "QZOrderStatusView.h"
#include "QZReminderController.h"
#include "SystemFont.h"
#include "TableView.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

using namespace OuxunOperator;

namespace {
constexpr QChar kEllipsis(0x2026);

// What a label draws: the text of the document a rich label makes of its text, else the lines a
// plain label shows (a cut one ending in "…").
QString drawnText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    if (auto *plain = qobject_cast<const Label *>(label))
        return plain->shownText();
    return label->text();
}

// The label draws `received` as it is: whole, or its beginning up to a "…" where the row ends.
bool drawsAsReceived(const QLabel *label, const QString &received, QString *why)
{
    // A box that wraps breaks its lines at blanks, which it leaves out.
    const auto unwrapped = [label](QString s) {
        return label->wordWrap() ? s.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')) : s;
    };
    const QString drawn = unwrapped(drawnText(label));
    const QString wanted = unwrapped(received);
    if (drawn == wanted || (drawn.endsWith(kEllipsis) && drawn.size() > 1 && wanted.startsWith(drawn.chopped(1))))
        return true;
    *why = QStringLiteral("%1 draws \"%2\" for \"%3\"").arg(label->objectName(), drawn, received);
    return false;
}

// Every line a label shows lies within its width, and the lines within its height.
bool linesFit(const QLabel *label, QString *why)
{
    const auto *plain = qobject_cast<const Label *>(label);
    if (!plain) {
        *why = label->objectName() + QStringLiteral(" is not a plain label");
        return false;
    }
    const QFontMetricsF metrics(label->font());
    const QStringList lines = plain->shownText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (metrics.horizontalAdvance(line) > label->contentsRect().width() + 0.5) {
            *why = QStringLiteral("%1: \"%2\" is wider than %3").arg(label->objectName(), line.left(40)).arg(label->width());
            return false;
        }
    }
    if (lines.size() > 1 && lines.size() * metrics.height() > label->height() + metrics.height() / 2) {
        *why = QStringLiteral("%1: %2 lines in %3 points").arg(label->objectName()).arg(lines.size()).arg(label->height());
        return false;
    }
    return true;
}
} // namespace

class OutsideTextTest : public OrderScreenTest {
    Q_OBJECT
private slots:
    void init() { setUpScreenTest(); }
    void cleanup() { tearDownScreenTest(); }

    void everyScreenDrawsTheTextAsReceived_data();
    void everyScreenDrawsTheTextAsReceived();
    void longAndBrokenTextsKeepToTheirRows_data();
    void longAndBrokenTextsKeepToTheirRows();

private:
    // The labels that show `order`'s outside text on the pop-up, the order card, a hall card, a
    // history card and the trip end, each screen shown in the window in its turn.
    QList<QLabel *> popupLabels(const QVariantMap &order);
    TripEndingAndPayWayController *openTripEnd(const QVariantMap &order);
    QVariantMap record(qint64 id, const QString &start, const QString &end, const QString &words) const;
};

QVariantMap OutsideTextTest::record(qint64 id, const QString &start, const QString &end, const QString &words) const
{
    return {{"order_id", id},         {"id", id}, {"sound_type", 1}, {"order_type", 1},      {"state", 100},         {"start_addr", start},
            {"end_addr", end},        {"passenger_words", words}, {"start_lat", 39915119}, {"start_lng", 116403963},
            {"use_time", "2016-11-24 23:06:40"}, {"money", 5}, {"tcer_id", driverId_}};
}

QList<QLabel *> OutsideTextTest::popupLabels(const QVariantMap &order)
{
    auto *popup = new QZReminderController;
    popup->setOrderDataSource(order);
    popup->setAssign(QStringLiteral("1"));
    window_->rootViewController()->presentViewController(new QZBaseNavigationController(popup), false);
    clock().advance(QZReminderController::kContentFillDelay + 0.1);
    return {popup->findChild<QLabel *>(QStringLiteral("startAddressLabel")),
            popup->findChild<QLabel *>(QStringLiteral("endAddressLabel")),
            popup->findChild<QLabel *>(QStringLiteral("wordsLabel"))};
}

TripEndingAndPayWayController *OutsideTextTest::openTripEnd(const QVariantMap &order)
{
    auto *screen = new TripEndingAndPayWayController();
    screen->orderDataDictionary = order;
    rootStack()->pushViewController(screen, false);
    settle();
    return screen;
}

void OutsideTextTest::everyScreenDrawsTheTextAsReceived_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bold tag") << QStringLiteral("国贸<B>座");
    QTest::newRow("closed bold") << QStringLiteral("<b>粗</b>体");
    QTest::newRow("giant span") << QStringLiteral("<span style=\"font-size:60px\">大</span>");
    QTest::newRow("image") << QStringLiteral("<img width=300 height=300>");
    QTest::newRow("entity") << QStringLiteral("A&amp;B");
    QTest::newRow("line break tag") << QStringLiteral("上<br>下");
    QTest::newRow("lone angle") << QStringLiteral("3 < 5 门");
    QTest::newRow("html document") << QStringLiteral("<html><i>斜</i>");
}

// The same hostile text as pickup, destination, passenger's words, wallet row, a list row, an
// alert's title and message and an error from the operator.
void OutsideTextTest::everyScreenDrawsTheTextAsReceived()
{
    QFETCH(QString, text);
    OrderSpec spec;
    spec.startAddr = text;
    spec.endAddr = text;
    spec.passengerWords = text;
    const qint64 id = orderInState(100, spec);
    QVERIFY(id > 0);
    const QVariantMap order = record(id, text, text, text);
    QString why;

    // New-order pop-up.
    const QList<QLabel *> popup = popupLabels(order);
    for (QLabel *label : popup) {
        QVERIFY(label && label->isVisible());
        QVERIFY2(drawsAsReceived(label, text, &why), qPrintable(QStringLiteral("pop-up: ") + why));
    }
    window_->rootViewController()->dismissViewController(false);
    clock().advance(0.5);

    // The order screen's card.
    QZOrderStatusView card;
    card.resize(window_->width(), 217);
    card.showOrderDetailWithDatasource(order);
    for (QLabel *label : {card.startPlaceLabel(), card.endPlaceLabel()})
        QVERIFY2(drawsAsReceived(label, text, &why), qPrintable(QStringLiteral("order card: ") + why));

    // Hall / current-order card and history card.
    AppointmentOrderCell hall;
    OrderHistoryTableViewCell history;
    for (OrderRowCell *cell : std::initializer_list<OrderRowCell *>{&hall, &history}) {
        cell->resize(window_->width(), int(OrderRowCell::kHeightWithFee));
        cell->showAddressesVoiceAndFee(OrderRecord(order), {}, Qt::white);
        for (QLabel *label : {cell->startPlaceLabel(), cell->endPlaceLabel()})
            QVERIFY2(drawsAsReceived(label, text, &why), qPrintable(QStringLiteral("list card: ") + why));
    }

    // Trip end, as the operator sends the order back.
    TripEndingAndPayWayController *tripEnd = openTripEnd(order);
    for (QLabel *label : {tripEnd->startPlaceLabel(), tripEnd->endPlaceLabel()}) {
        QCOMPARE(label->text(), text);
        QVERIFY2(drawsAsReceived(label, text, &why), qPrintable(QStringLiteral("trip end: ") + why));
    }

    // A wallet log row.
    QZMyWalletCell wallet;
    wallet.resize(window_->width(), 80);
    QZMyWalletCell::showMyWalletCell(&wallet, IndexPath(0, 0), {{"account_des", text}, {"money", "12.00"}, {"state", 1}});
    QVERIFY2(drawsAsReceived(wallet.theTitleLabel(), text, &why), qPrintable(QStringLiteral("wallet: ") + why));

    // A list row (company names, bank names) with its detail.
    TableViewCell row(QStringLiteral("row"), TableViewCell::Style::Value1);
    row.textLabel()->setText(text);
    row.detailTextLabel()->setText(text);
    row.resize(window_->width(), 44);
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show(); // lays its labels out
    for (QLabel *label : {row.textLabel(), row.detailTextLabel()})
        QVERIFY2(drawsAsReceived(label, text, &why), qPrintable(QStringLiteral("list row: ") + why));

    // An alert with an outside title and message (an operator's refusal).
    auto *alert = new AlertController(text, text);
    alert->addAction(QStringLiteral("确定"));
    QVERIFY(alert->show());
    clock().advance(0.5);
    for (const char *name : {"alertTitle", "alertMessage"})
        QVERIFY2(drawsAsReceived(UiTest::find<QLabel>(alert, QLatin1String(name)), text, &why),
                 qPrintable(QStringLiteral("alert: ") + why));
    alert->tapAction(0);
    clock().advance(0.5);
}

void OutsideTextTest::longAndBrokenTextsKeepToTheirRows_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    const QString noBlanks = QString(QLatin1Char('W')).repeated(3000);
    const QString broken = QStringLiteral("朝阳区建国门外大街\n国贸三座\tB1层\r\n东门");
    const QString fourLines = QStringLiteral("国贸三座东门\n向南二十米\n公交站旁边\n蓝色雨棚下");
    for (const QSize &size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        QTest::newRow("3,000 letters without a blank " + at) << size << noBlanks << noBlanks;
        QTest::newRow("line breaks and tabs " + at) << size << broken << broken;
        QTest::newRow("four lines " + at) << size << fourLines << QStringLiteral("首都机场3号航站楼国际出发层东侧出口").repeated(3);
        QTest::newRow("markup " + at) << size << QStringLiteral("国贸<B>座 <span style=\"font-size:60px\">东门</span>")
                                      << QStringLiteral("我在<B>座门口等<img width=300 height=300><br>&amp;");
    }
}

// A one-line row shows one line ending in "…" when it is too long; a box that wraps breaks a word
// too long for a line and stays within its width.
void OutsideTextTest::longAndBrokenTextsKeepToTheirRows()
{
    QFETCH(QSize, screen);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QVERIFY(showOnScreen(screen));
    OrderSpec spec;
    spec.startAddr = start;
    spec.endAddr = end;
    const qint64 id = orderInState(100, spec);
    QVERIFY(id > 0);
    const QVariantMap order = record(id, start, end, end);
    const QByteArray tag = QByteArray(QTest::currentDataTag()).replace(' ', '-').replace(',', "");
    QString why;

    // The pop-up's boxes grow with their wrapped lines, each within the box.
    const QList<QLabel *> popup = popupLabels(order);
    for (QLabel *label : popup) {
        QVERIFY2(linesFit(label, &why), qPrintable(QStringLiteral("pop-up: ") + why));
        QVERIFY2(!drawnText(label).contains(kEllipsis), qPrintable(label->objectName()));
        const QRect inContent = QRect(label->mapTo(label->window(), QPoint(0, 0)), label->size());
        QVERIFY(inContent.left() >= 0 && inContent.right() < screen.width());
    }
    UiTest::saveScreenshot(window_.get(), QStringLiteral("outside-popup-") + QString::fromLatin1(tag));
    window_->rootViewController()->dismissViewController(false);
    clock().advance(0.5);

    // One-line rows: the order card, hall and history cards, trip end, a wallet row.
    QZOrderStatusView card;
    card.resize(screen.width(), 217);
    card.showOrderDetailWithDatasource(order);
    AppointmentOrderCell hall;
    OrderHistoryTableViewCell history;
    QList<QLabel *> rows{card.startPlaceLabel(), card.endPlaceLabel()};
    for (OrderRowCell *cell : std::initializer_list<OrderRowCell *>{&hall, &history}) {
        cell->resize(screen.width(), int(OrderRowCell::kHeightWithFee));
        cell->showAddressesVoiceAndFee(OrderRecord(order), {}, Qt::white);
        rows << cell->startPlaceLabel() << cell->endPlaceLabel();
    }
    history.showStamp(QStringLiteral("order_complete"));
    QZMyWalletCell wallet;
    wallet.resize(screen.width(), 80);
    QZMyWalletCell::showMyWalletCell(&wallet, IndexPath(0, 0), {{"account_des", start}, {"money", "12.00"}, {"state", 1}});
    rows << wallet.theTitleLabel();
    TripEndingAndPayWayController *tripEnd = openTripEnd(order);
    rows << tripEnd->startPlaceLabel() << tripEnd->endPlaceLabel();
    for (QLabel *label : std::as_const(rows)) {
        const QString drawn = drawnText(label);
        QVERIFY2(!drawn.contains(QLatin1Char('\n')) && !drawn.contains(QLatin1Char('\t')) && !drawn.contains(QLatin1Char('\r')),
                 qPrintable(label->objectName() + QStringLiteral(" shows more than one line")));
        QVERIFY2(linesFit(label, &why), qPrintable(why));
        QVERIFY2(drawn.endsWith(kEllipsis) || drawn.size() == oneLineText(label->text()).size(), qPrintable(drawn));
    }
    // The history's destination ends before its "已完成" stamp, not under it.
    QVERIFY(history.endPlaceLabel()->geometry().right() < history.isCompletedImageView()->x());
    UiTest::saveScreenshot(window_.get(), QStringLiteral("outside-tripend-") + QString::fromLatin1(tag));
    QDir().mkpath(UiTest::screenshotFolder());
    for (QWidget *w : std::initializer_list<QWidget *>{&card, &hall, &history, &wallet}) {
        w->grab().save(QDir(UiTest::screenshotFolder())
                           .filePath(QStringLiteral("outside-%1-%2.png").arg(QString::fromLatin1(w->metaObject()->className()),
                                                                            QString::fromLatin1(tag))));
    }
}

QTEST_MAIN(OutsideTextTest)
#include "tst_outsidetext.moc"
