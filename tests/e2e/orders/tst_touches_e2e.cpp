// Taps and drags against ouxun-operator, at the phone sizes: a finger that moves more than a few
// points over a history row, the payment code that takes taps or a button is dragging, and opens
// nothing; a tap opens exactly one screen. The touches come as the screen view sends them: the
// pointer's own events to the window, at the finger's pace on the manual clock.
#include "AlertController.h"
#include "AppDelegate.h"
#include "Button.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "FacePayTypeView.h"
#include "FaceToFacePayViewController.h"
#include "NavigationController.h"
#include "OrderHistoryViewController.h"
#include "OrderListTableView.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZHighlightButton.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QLabel>
#include <QMouseEvent>
#include <QtTest>

using namespace OuxunOperator;

namespace {
enum class Target { HistoryRow, PaymentCode, HelpButton };
} // namespace
Q_DECLARE_METATYPE(Target)

class TouchesEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void dragOverATapTargetOpensNothing_data();
    void dragOverATapTargetOpensNothing();
    void tapOpensExactlyOneScreen_data();
    void tapOpensExactlyOneScreen();

private:
    // Opens the screen of the target at that size; the target's centre, in the window.
    QPoint open(const QString &screen, Target target);
    // What the target opened, counted: screens pushed over it and sheets presented.
    int opened() const;
    // The finger along the path, `secondsPerMove` apart, sent to the window as the screen view does.
    void touch(const QList<QPoint> &path, double secondsPerMove);

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    QPointer<NavigationController> stack_;
    QPointer<ViewController> screen_;
    qint64 driver_ = 0;
};

void TouchesEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start(), qPrintable(e2e_.error()));
    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000001");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("tok-2");
    seed.cityId = 131;
    driver_ = e2e_.op().seedDriver(seed);
    QVERIFY(driver_ > 0);
    for (int i = 0; i < 3; ++i) {
        OrderSpec spec;
        spec.type = OrderSpec::Appointment;
        spec.dispatch = false;
        spec.useTime = QDateTime::currentDateTime().addDays(-1);
        const qint64 id = e2e_.op().makeOrder(spec);
        QVERIFY(id && e2e_.op().placeOrderWithDriver(id, driver_, 101, 30));
    }
}

void TouchesEndToEnd::cleanup()
{
    QVERIFY(E2e::closeApp(app_, window_));
    PhoneScreen::setMain(PhoneScreen());
}

void TouchesEndToEnd::cleanupTestCase() { e2e_.stop(); }

QPoint TouchesEndToEnd::open(const QString &screen, Target target)
{
    e2e_.beginTest();
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    E2e::storeAppDriver(driver_, QStringLiteral("13800000001"), QStringLiteral("tok-2"));
    UserModelInRun::SharedModel().setAlipay_qr(QStringLiteral("upload/qr/none-such.jpg"));
    UserModelInRun::SharedModel().setWx_qr(QVariant());
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    if (!app_)
        return {};
    if (target == Target::HistoryRow)
        screen_ = new OrderHistoryViewController;
    else
        screen_ = new FaceToFacePayViewController;
    stack_ = new QZBaseNavigationController(screen_);
    window_->setRootViewController(stack_);
    e2e_.settle();
    QWidget *widget = nullptr;
    if (auto *history = qobject_cast<OrderHistoryViewController *>(screen_.data())) {
        // The first row, at the height the driver's finger went: 100 points below the bar.
        const QPoint inTable(100, 96);
        if (history->tableView()->indexPathForRowAtPoint(inTable) != IndexPath(0, 0))
            return {};
        return history->tableView()->mapTo(window_.get(), inTable);
    }
    auto *pay = qobject_cast<FaceToFacePayViewController *>(screen_.data());
    widget = target == Target::PaymentCode ? static_cast<QWidget *>(pay->alipayView()->codeImageView())
                                           : pay->alipayView()->helpButton();
    return widget->isVisible() ? widget->mapTo(window_.get(), widget->rect().center()) : QPoint();
}

int TouchesEndToEnd::opened() const
{
    if (!stack_ || !screen_)
        return -1;
    return int(stack_->viewControllers().size()) - 1 + (screen_->presentedViewController() ? 1 : 0);
}

void TouchesEndToEnd::touch(const QList<QPoint> &path, double secondsPerMove)
{
    QWindow *handle = window_->windowHandle();
    auto send = [handle](QEvent::Type type, const QPoint &point, Qt::MouseButtons held) {
        const QPointF local(point);
        QMouseEvent event(type, local, local, handle->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, path.first(), Qt::LeftButton);
    for (qsizetype i = 1; i < path.size(); ++i) {
        e2e_.clock().advance(secondsPerMove);
        send(QEvent::MouseMove, path.at(i), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, path.last(), Qt::NoButton);
}

void TouchesEndToEnd::dragOverATapTargetOpensNothing_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QPoint>("direction");
    QTest::addColumn<double>("seconds");  // for the whole drag
    const QList<std::pair<const char *, Target>> targets{{"history row", Target::HistoryRow},
                                                         {"payment code", Target::PaymentCode},
                                                         {"button", Target::HelpButton}};
    const QList<std::pair<const char *, QPoint>> directions{
        {"left", QPoint(-1, 0)}, {"right", QPoint(1, 0)}, {"up", QPoint(0, -1)}, {"down", QPoint(0, 1)}};
    for (const char *screen : {"320x480@2", "375x667@2", "414x736@3"})
        for (const auto &[name, target] : targets)
            for (const auto &[way, direction] : directions)
                for (const auto &[pace, seconds] : {std::pair{"slow", 0.45}, std::pair{"fast", 0.03}})
                    QTest::addRow("%s %s %s %s", QByteArray(screen).left(7).constData(), name, way, pace)
                        << screen << target << direction << seconds;
}

void TouchesEndToEnd::dragOverATapTargetOpensNothing()
{
    QFETCH(QString, screen);
    QFETCH(Target, target);
    QFETCH(QPoint, direction);
    QFETCH(double, seconds);
    const QPoint at = open(screen, target);
    QVERIFY(!at.isNull());
    // 15 points in three moves, the finger wavering a point across its way: ends on the target.
    const QPoint across(direction.y(), direction.x());
    touch({at, at + direction * 5 + across, at + direction * 10, at + direction * 15 + across}, seconds / 3);
    e2e_.settle();
    QCOMPARE(opened(), 0);
}

void TouchesEndToEnd::tapOpensExactlyOneScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Target>("target");
    for (const char *screen : {"320x480@2", "375x667@2", "414x736@3"}) {
        QTest::addRow("%s history row", QByteArray(screen).left(7).constData()) << screen << Target::HistoryRow;
        QTest::addRow("%s payment code", QByteArray(screen).left(7).constData()) << screen << Target::PaymentCode;
        QTest::addRow("%s button", QByteArray(screen).left(7).constData()) << screen << Target::HelpButton;
    }
}

void TouchesEndToEnd::tapOpensExactlyOneScreen()
{
    QFETCH(QString, screen);
    QFETCH(Target, target);
    const QPoint at = open(screen, target);
    QVERIFY(!at.isNull());
    // A finger is never quite still: it moves a few points before it lifts.
    touch({at, at + QPoint(2, 1), at + QPoint(3, -1)}, 0.05);
    e2e_.settle();
    QCOMPARE(opened(), 1);
}

QTEST_MAIN(TouchesEndToEnd)
#include "tst_touches_e2e.moc"
