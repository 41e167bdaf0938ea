/*
 * Exercises QZVcodeCountdown on a manual clock that only moves when advanced. Each test creates a
 * plain QObject as the screen that owns the countdown, along with a Button and sometimes a locked
 * field. It then calls start and steps the clock. A running countdown keeps the button and locked
 * widgets disabled, counts down from 60 once per whole second, and retitles the button on each
 * tick. At zero it restores the idle title, re-enables everything, emits finished and leaves no
 * pending timers.
 */
#include "Button.h"
#include "Clock.h"
#include "QZVcodeCountdown.h"
#include "TestHome.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// The resend countdown of the send-code buttons, on the manual clock.
class CountdownTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void titlesOverSixtySeconds_data();
    void titlesOverSixtySeconds();
    void onlyOneCountdownRuns();
    void buttonOutOfSightKeepsCounting();
    void countdownDiesWithItsScreen();

private:
    // Valid only between init and cleanup, while clock_ holds a ScopedManualClock.
    ManualClock &clock() { return **clock_; }
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
};

void CountdownTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
}

void CountdownTest::cleanup()
{
    // Torn down in the reverse order of creation: the clock first, then the home.
    clock_.reset();
    home_.reset();
}

void CountdownTest::titlesOverSixtySeconds_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("idle");
    QTest::addColumn<QString>("atOne");
    QTest::addColumn<QString>("atFiftyNine");
    QTest::newRow("login and reset") << QZVcodeCountdown::loginCountingFormat() << QZVcodeCountdown::loginIdleTitle()
                                     << "重新发送(59)" << "重新发送(1)";
    QTest::newRow("forms") << QZVcodeCountdown::formCountingFormat() << QZVcodeCountdown::formIdleTitle()
                           << "重新发送(59s)" << "重新发送(1s)";
}

void CountdownTest::titlesOverSixtySeconds()
{
    QFETCH(QString, format);
    QFETCH(QString, idle);
    QFETCH(QString, atOne);
    QFETCH(QString, atFiftyNine);
    QObject screen;
    Button button;
    button.setTitle("first title");
    QLineEdit phone;
    QZVcodeCountdown countdown(format, idle, &screen);
    countdown.setButton(&button);
    countdown.setLockedWidgets({&phone});
    QSignalSpy finished(&countdown, &QZVcodeCountdown::finished);

    QVERIFY(countdown.start());
    // Disabled from the successful reply on, the title changes at the first tick.
    QVERIFY(!button.isEnabled());
    QVERIFY(!phone.isEnabled());
    // Right after start the button is already disabled, but time reads 60 and the title is
    // unchanged until the first tick.
    QCOMPARE(countdown.time(), 60);
    QCOMPARE(button.titleForState(Button::Normal), "first title");
    // At 0.99 s no whole second has passed, so time stays at 60.
    clock().advance(0.99);
    QCOMPARE(countdown.time(), 60);
    // At 1.01 s the first tick gives a time of 59 and the atOne title.
    clock().advance(0.02);
    QCOMPARE(button.titleForState(Button::Normal), atOne);
    QCOMPARE(countdown.time(), 59);
    QVERIFY(countdown.isBeingSentVcode());
    // At 59.01 s the time is 1, and the button and phone field are still disabled.
    clock().advance(58);
    QCOMPARE(button.titleForState(Button::Normal), atFiftyNine);
    QVERIFY(!button.isEnabled());
    QVERIFY(!phone.isEnabled());
    QCOMPARE(finished.count(), 0);
    // At 60.01 s the countdown ends, with the idle title, everything enabled, time back at 60, and
    // finished emitted once.
    clock().advance(1);
    QCOMPARE(button.titleForState(Button::Normal), idle);
    QVERIFY(button.isEnabled());
    QVERIFY(phone.isEnabled());
    QCOMPARE(countdown.time(), 60);
    QVERIFY(!countdown.isBeingSentVcode());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(clock().pendingTimers(), 0);
}

void CountdownTest::onlyOneCountdownRuns()
{
    QObject screen;
    Button button;
    QZVcodeCountdown countdown(QZVcodeCountdown::loginCountingFormat(), QZVcodeCountdown::loginIdleTitle(), &screen);
    countdown.setButton(&button);
    QSignalSpy ticks(&countdown, &QZVcodeCountdown::ticked);
    QVERIFY(countdown.start());
    clock().advance(10);
    // A start while running returns false and does not restart the count, so the time stays at 50.
    QVERIFY(!countdown.start());
    QCOMPARE(countdown.time(), 50);
    clock().advance(1);
    QCOMPARE(countdown.time(), 49);
    // 11 ticks in 11 seconds, one per second; the refused start emits none.
    QCOMPARE(ticks.count(), 11);
    clock().advance(49);
    QVERIFY(button.isEnabled());
    // Once idle it starts again, from 60.
    QVERIFY(countdown.start());
    clock().advance(1);
    QCOMPARE(countdown.time(), 59);
}

void CountdownTest::buttonOutOfSightKeepsCounting()
{
    QObject screen;
    Button shown;
    bool inSight = true;
    QZVcodeCountdown countdown(QZVcodeCountdown::formCountingFormat(), QZVcodeCountdown::formIdleTitle(), &screen);
    // The provider returns nullptr while the row is scrolled away, as when a table cell is not in
    // view.
    countdown.setButtonProvider([&] { return inSight ? &shown : nullptr; });
    countdown.start();
    clock().advance(5);
    inSight = false;
    clock().advance(10);
    QCOMPARE(countdown.time(), 45);
    // Keeps the last title set while it was in sight, 5 seconds in.
    QCOMPARE(shown.titleForState(Button::Normal), "重新发送(55s)");
    // The row comes back: a fresh cell shows the seconds left and stays disabled.
    Button refilled;
    refilled.setTitle(QZVcodeCountdown::formIdleTitle());
    // applyTo writes the current state onto a new button: 45 seconds left and disabled.
    countdown.applyTo(&refilled);
    QCOMPARE(refilled.titleForState(Button::Normal), "重新发送(45s)");
    QVERIFY(!refilled.isEnabled());
    // It ends out of sight: the cell the row shows next is idle and enabled again.
    clock().advance(45);
    QVERIFY(!countdown.isBeingSentVcode());
    countdown.applyTo(&refilled);
    QCOMPARE(refilled.titleForState(Button::Normal), QZVcodeCountdown::formIdleTitle());
    QVERIFY(refilled.isEnabled());
}

void CountdownTest::countdownDiesWithItsScreen()
{
    auto *screen = new QObject;
    Button button;
    auto *countdown = new QZVcodeCountdown(QZVcodeCountdown::loginCountingFormat(),
                                           QZVcodeCountdown::loginIdleTitle(), screen);
    countdown->setButton(&button);
    countdown->start();
    clock().advance(3);
    // Deleting the parent deletes the countdown with it, so nothing ticks afterwards.
    delete screen;
    clock().advance(60);
    QCOMPARE(clock().pendingTimers(), 0);
    // The title stays frozen at 3 seconds in.
    QCOMPARE(button.titleForState(Button::Normal), "重新发送(57)");
}

QTEST_MAIN(CountdownTest)
#include "tst_countdown.moc"
