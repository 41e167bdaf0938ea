/*
 * Tests the dock shown by itself at the foot of a plain screen. Most tests first write a settings
 * entry for driver "57" through the RootTest helpers and then build the dock with showDock. They
 * check what the dock shows and the duty code in UserModelInRun. They also check the speaker
 * helper's sound state, the speech speed parameter and the entry the settings file holds
 * afterwards. init gives every test a fresh home, clock, run-time model, speaker helper and stored
 * driver, and cleanup removes them again, window first.
 */
#include "RootTestSupport.h"

#include "Clock.h"
#include "KJIFlySpeekerHelper.h"
#include "PhoneWindow.h"
#include "QZDockView.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserModelInRun.h"
#include "ViewController.h"

#include <QLabel>
#include <QtTest>

// The dock on its own in a window: what it restores from the stored settings, what each control
// changes in the run-time duty code, the settings file and the speech queue.
class DockTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void restoresTheStoredState_data();
    void restoresTheStoredState();
    void controlsChangeTheDutyCode_data();
    void controlsChangeTheDutyCode();
    void soundSwitchTakesTheReadingSpeedStoredNow();
    void frameIsScreenWideAndNinetySixHigh();

private:
    QZDockView *showDock();
    // The current speed parameter of the shared synthesizer, as a string such as "60".
    QString speechSpeed() const
    {
        return SpeechSynthesizer::sharedInstance().parameter(QLatin1String(SpeechSynthesizer::kSpeed));
    }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
};

void DockTest::initTestCase()
{
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
}

// Each test begins with no duty state in the run-time model, a fresh speaker helper and driver
// "57" stored again.
void DockTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    UserModelInRun::SharedModel().reset();
    KJIFlySpeekerHelper::resetSharedInstance();
    RootTest::storeDriver("57");
}

// The reverse of init, window first so the dock is destroyed before the clock and home it depends
// on.
void DockTest::cleanup()
{
    window_.reset();
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

// The dock sits 96 high and 375 wide at y = 667 − 96 = 571, the foot of a 375 × 667 window, on a
// plain screen. The clock is advanced by one circle animation so every check sees the circle at
// rest.
QZDockView *DockTest::showDock()
{
    window_ = std::make_unique<PhoneWindow>();
    auto *screen = new ViewController;
    window_->setRootViewController(screen);
    UiTest::showWindow(window_.get());
    auto *dock = new QZDockView(QRect(0, 667 - 96, 375, 96), screen);
    dock->show();
    (*clock_)->advance(QZDockView::kCircleAnimationDuration);
    return dock;
}

// An empty stored map writes nothing, so the driver has no entry. storedAfter is what the file
// holds once the dock has restored its state. A missing entry is written with the defaults
// "1"/"1". A partial entry is completed with the defaults while its soundState is kept. Duty code
// "9" is replaced by "1" while the order type "1" is kept. Speed type "1" gives speed "80"; "0" or
// a missing type gives "60".
void DockTest::restoresTheStoredState_data()
{
    QTest::addColumn<QVariantMap>("stored"); // empty: no entry for the driver
    QTest::addColumn<QString>("circleTitle");
    QTest::addColumn<bool>("occupiedSelected");
    QTest::addColumn<bool>("soundSelected");
    QTest::addColumn<int>("dutyCode");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QVariantMap>("storedAfter");

    using RootTest::settings;
    QTest::newRow("on duty, empty car") << settings("1", "1") << "上班中" << false << false << 1 << "60"
                                        << settings("1", "1");
    QTest::newRow("on duty, occupied") << settings("2", "1") << "上班中" << true << false << 2 << "60"
                                       << settings("2", "1");
    QTest::newRow("off duty, empty, muted")
        << settings("3", "0") << "出车" << false << true << 3 << "60" << settings("3", "0");
    QTest::newRow("off duty, occupied, fast reading") << settings("4", "1", "2", "3", "1") << "出车" << true << false
                                                      << 4 << "80" << settings("4", "1", "2", "3", "1");
    QTest::newRow("no entry: the defaults")
        << QVariantMap() << "上班中" << false << false << 1 << "60" << settings("1", "1");
    QTest::newRow("entry without most keys is completed")
        << QVariantMap{{"soundState", "0"}} << "上班中" << false << true << 1 << "60" << settings("1", "0");
    QTest::newRow("damaged duty code counts as the default")
        << settings("9", "1", "1") << "上班中" << false << false << 1 << "60" << settings("1", "1", "1");
}

void DockTest::restoresTheStoredState()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, circleTitle);
    QFETCH(bool, occupiedSelected);
    QFETCH(bool, soundSelected);
    QFETCH(int, dutyCode);
    QFETCH(QString, speed);
    QFETCH(QVariantMap, storedAfter);
    if (!stored.isEmpty())
        RootTest::writeSettings(stored);

    QZDockView *dock = showDock();

    QCOMPARE(dock->circleTitleLabel()->text(), circleTitle);
    // Codes 1 and 2 show the on-duty title, 3 and 4 the off-duty one. Off duty, the selected
    // background stays faintly present at alpha 0.001 and scale 0.0001 rather than at zero.
    const bool onDuty = circleTitle == QStringLiteral("上班中");
    QCOMPARE(dock->isWork(), onDuty);
    QCOMPARE(dock->circleTitleLabel()->font().pixelSize(), onDuty ? 20 : 25);
    QCOMPARE(dock->selectedBackgroundView()->alpha(), onDuty ? 1.0 : 0.001);
    QCOMPARE(dock->selectedBackgroundView()->horizontalScale(), onDuty ? 1.0 : 0.0001);
    // A selected occupied button means the car is not empty. A selected sound button means muted,
    // and the speaker helper then holds sound state "0" instead of "1".
    QCOMPARE(dock->emptyCarButton()->isSelected(), occupiedSelected);
    QCOMPARE(dock->isEmptyCar(), !occupiedSelected);
    QCOMPARE(dock->playSoundButton()->isSelected(), soundSelected);
    QCOMPARE(dock->isPlaySound(), !soundSelected);
    QCOMPARE(int(UserModelInRun::SharedModel().driverState()), dutyCode);
    QCOMPARE(KJIFlySpeekerHelper::sharedInstance().soundState(), soundSelected ? QString("0") : QString("1"));
    QCOMPARE(speechSpeed(), speed);
    QCOMPARE(RootTest::storedSettings(), storedAfter);
}

// The expected code after one touch. The circle switches between 1 and 3 and between 4 and 2. The
// occupied switch takes 1 to 2, 2 to 1 and 3 to 4. The sound switch leaves the code and sets sound
// state "0".
void DockTest::controlsChangeTheDutyCode_data()
{
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("control"); // the object name of what is touched
    QTest::addColumn<int>("dutyCode");
    QTest::addColumn<QString>("soundState");

    QTest::newRow("on duty, empty: circle goes off duty") << "1"
                                                          << "circleBackgroundView" << 3 << "1";
    QTest::newRow("off duty, empty: circle goes on duty") << "3"
                                                          << "circleBackgroundView" << 1 << "1";
    QTest::newRow("off duty, occupied: circle goes on duty") << "4"
                                                             << "circleBackgroundView" << 2 << "1";
    QTest::newRow("on duty, empty: occupied switch") << "1"
                                                     << "emptyCarButton" << 2 << "1";
    QTest::newRow("on duty, occupied: occupied switch") << "2"
                                                        << "emptyCarButton" << 1 << "1";
    QTest::newRow("off duty, empty: occupied switch") << "3"
                                                      << "emptyCarButton" << 4 << "1";
    QTest::newRow("sound switch mutes, duty unchanged") << "2"
                                                        << "playSoundButton" << 2 << "0";
}

// Every row stores the filter values "2", "3", "1". After a touch, the file must hold the new code
// and sound state with those values unchanged. A second touch must bring back both the stored code
// and sound state "1".
void DockTest::controlsChangeTheDutyCode()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, control);
    QFETCH(int, dutyCode);
    QFETCH(QString, soundState);
    // The order filter settings must come through every write untouched.
    RootTest::writeSettings(RootTest::settings(storedCode, "1", "2", "3", "1"));
    QZDockView *dock = showDock();

    QVERIFY(UiTest::click(UiTest::find(dock, control)));
    (*clock_)->advance(QZDockView::kCircleAnimationDuration);

    QCOMPARE(int(UserModelInRun::SharedModel().driverState()), dutyCode);
    QCOMPARE(RootTest::storedSettings(), RootTest::settings(QString::number(dutyCode), soundState, "2", "3", "1"));
    QCOMPARE(KJIFlySpeekerHelper::sharedInstance().soundState(), soundState);
    // Codes 1 and 2 are the on-duty ones.
    const bool onDuty = dutyCode <= 2;
    QCOMPARE(dock->circleTitleLabel()->text(), onDuty ? QString("上班中") : QString("出车"));
    QCOMPARE(dock->selectedBackgroundView()->alpha(), onDuty ? 1.0 : 0.001);

    // The same control again goes back to the stored state.
    QVERIFY(UiTest::click(UiTest::find(dock, control)));
    (*clock_)->advance(QZDockView::kCircleAnimationDuration);
    QCOMPARE(int(UserModelInRun::SharedModel().driverState()), storedCode.toInt());
    QCOMPARE(RootTest::storedSettings(), RootTest::settings(storedCode, "1", "2", "3", "1"));
}

// The dock must read the reading speed from the file at the moment the sound switch is touched,
// not at start. Speed type "0" first gives "60". After type "1" is written behind the dock, one
// touch gives "80", even though that touch mutes.
void DockTest::soundSwitchTakesTheReadingSpeedStoredNow()
{
    RootTest::writeSettings(RootTest::settings("1", "1", "0", "0", "0"));
    QZDockView *dock = showDock();
    QCOMPARE(speechSpeed(), QString("60"));

    // The settings screen changes the reading speed while the dock lives.
    QVariantMap changed = RootTest::storedSettings();
    changed["receiveOrderReadSpeedType"] = "1";
    RootTest::writeSettings(changed);

    QVERIFY(UiTest::click(dock->playSoundButton()));
    QCOMPARE(KJIFlySpeekerHelper::sharedInstance().soundState(), QString("0"));
    QCOMPARE(speechSpeed(), QString("80"));
    // The file keeps the speed type written behind the dock's back, next to the new sound state
    // "0".
    QCOMPARE(RootTest::storedSettings(), RootTest::settings("1", "0", "0", "0", "1"));
}

// The frame keeps its origin but always becomes 375 wide and 96 high; for example, (7, 300, 20,
// 500) gives (7, 300, 375, 96).
void DockTest::frameIsScreenWideAndNinetySixHigh()
{
    QZDockView dock(QRect(0, 0, 10, 10));
    QCOMPARE(dock.geometry(), QRect(0, 0, 375, 96));
    dock.setFrame(QRect(7, 300, 20, 500));
    QCOMPARE(dock.geometry(), QRect(7, 300, 375, 96));
}

QTEST_MAIN(DockTest)
#include "tst_dock.moc"
