/*
 * Opens the order-receiving settings screen on top of a navigation stack in a phone window and
 * checks its six rows against the settings stored for driver "57". Settings are written and read
 * through RootTest helpers. A row's choice is read from which of its option buttons is selected,
 * and taps go through UiTest clicks. After each tap the tests compare the stored entry, the whole
 * settings file and the speech synthesizer, and they check the table's layout on several screen
 * sizes set through PhoneScreen; cleanup restores the default screen.
 */
#include "RootTestSupport.h"

#include "Clock.h"
#include "HandingButton.h"
#include "KJIFlySpeekerHelper.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZSettingController.h"
#include "QZSettingNormalCell.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QtTest>

// The order-receiving settings screen pushed onto a stack: its six rows against the stored
// settings, and what each choice writes to "receiveOrederSetting.plist" and the speech queue.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsShowTheStoredSettings_data();
    void rowsShowTheStoredSettings();
    void everyChoiceIsStoredAtOnceWithAllFiveSettings();
    void fastReadingGoesToTheSpeechQueueAtOnce();
    void entryLackingKeysIsWrittenWhole();
    void touchingTheChosenOptionStoresAgain();
    void tableScrollsOnlyOnShortScreens_data();
    void tableScrollsOnlyOnShortScreens();
    void optionsFitBesideEachOther_data();
    void optionsFitBesideEachOther();

private:
    QZSettingController *openSettings();
    TableViewCell *row(int index) const { return settings_->tableView()->cellForRowAtIndexPath(IndexPath(0, index)); }
    // Null for a cell that is not an option row.
    QZSettingOptionCell *optionRow(int index) const { return qobject_cast<QZSettingOptionCell *>(row(index)); }
    // The index of the selected button of an option row (-1 for none, -2 for more than one).
    int chosen(int rowIndex) const;
    bool tap(int rowIndex, int option);
    static QVariantMap wholeFile()
    {
        // Reads the whole property list at the settings tool's path, which holds every driver's
        // entry keyed by driver.
        return PropertyList::readFile(ReceiveOrederSettingTool::instance().getFilePath()).toMap();
    }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    QPointer<QZSettingController> settings_;
};

void SettingsTest::initTestCase()
{
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
}

void SettingsTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    KJIFlySpeekerHelper::resetSharedInstance();
    RootTest::storeDriver("57");
}

void SettingsTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    // Screen tests replace the main screen; a default-constructed PhoneScreen puts it back for the
    // next test.
    PhoneScreen::setMain(PhoneScreen());
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

QZSettingController *SettingsTest::openSettings()
{
    // The window is made here rather than in init, so screen-size tests can set the main screen
    // first.
    window_ = std::make_unique<PhoneWindow>();
    UiTest::showWindow(window_.get());
    auto *nav = new QZBaseNavigationController(RootTest::titledScreen("菜单"));
    window_->setRootViewController(nav);
    settings_ = new QZSettingController;
    // Pushed without animation, so the settings screen is on top as soon as this returns.
    nav->pushViewController(settings_, false);
    return settings_;
}

int SettingsTest::chosen(int rowIndex) const
{
    int index = -1;
    const auto buttons = optionRow(rowIndex)->optionButtons();
    // The first selected button sets its index and any later one turns it into -2: selections at 0
    // and 2 give 0, then -2.
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isSelected())
            index = index == -1 ? i : -2;
    }
    return index;
}

bool SettingsTest::tap(int rowIndex, int option)
{
    // value() yields null for an option index past the row's buttons.
    return UiTest::click(optionRow(rowIndex)->optionButtons().value(option));
}

void SettingsTest::rowsShowTheStoredSettings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("typeButton");
    QTest::addColumn<int>("distanceButton");
    QTest::addColumn<int>("speedButton");
    QTest::addColumn<bool>("collapsed");

    using RootTest::settings;
    // The last three texts of settings(...) pick the type, distance and speed buttons by index, so
    // "1", "3", "1" selects 1, 3 and 1; type "3" collapses the distance rows.
    QTest::newRow("defaults") << settings("1", "1") << 0 << 0 << 0 << false;
    QTest::newRow("immediate within 3 km, fast") << settings("1", "1", "1", "3", "1") << 1 << 3 << 1 << false;
    QTest::newRow("appointment only: distance rows collapsed")
        << settings("3", "0", "2", "4", "0") << 2 << 4 << 0 << true;
    QTest::newRow("empty distance shows unlimited") << settings("1", "1", "1", "", "0") << 1 << 0 << 0 << false;
    // A value with no matching option leaves every button in its row unselected.
    QTest::newRow("unknown values select nothing") << settings("1", "1", "7", "9", "x") << -1 << -1 << -1 << false;
}

void SettingsTest::rowsShowTheStoredSettings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, typeButton);
    QFETCH(int, distanceButton);
    QFETCH(int, speedButton);
    QFETCH(bool, collapsed);
    RootTest::writeSettings(stored);
    openSettings();

    QCOMPARE(settings_->title(), QString("设置"));
    QCOMPARE(settings_->tableView()->numberOfRowsInSection(0), 6);
    // Only indices 0, 2 and 4 are read; the empty texts sit at the option rows' positions.
    const QStringList titles{"接收订单类型", "", "接收半径(km)", "", "播报速度"};
    for (int i : {0, 2, 4}) {
        auto *cell = qobject_cast<QZSettingNormalCell *>(row(i));
        QVERIFY(cell);
        QCOMPARE(cell->theTitleLabel()->text(), titles.at(i));
        // Collapsing hides only the distance title in row 2.
        QCOMPARE(cell->theTitleLabel()->isHidden(), collapsed && i == 2);
    }
    QVERIFY(qobject_cast<QZSettingOrderTypeCell *>(row(1)));
    QVERIFY(qobject_cast<QZSettingOrderDistanceCell *>(row(3)));
    QVERIFY(qobject_cast<QZSettingOrderReadingSpeedCell *>(row(5)));
    QCOMPARE(optionRow(1)->optionButtons().size(), 3);
    QCOMPARE(optionRow(3)->optionButtons().size(), 5);
    QCOMPARE(optionRow(5)->optionButtons().size(), 2);

    QCOMPARE(chosen(1), typeButton);
    QCOMPARE(chosen(3), distanceButton);
    QCOMPARE(chosen(5), speedButton);
    for (HandingButton *button : optionRow(3)->optionButtons())
        QCOMPARE(button->isHidden(), collapsed);
    for (int i = 0; i < 6; ++i) {
        // Collapsed rows get a height of 0.001 rather than 0; every other row is 64.
        const double expected = collapsed && (i == 2 || i == 3) ? 0.001 : 64.0;
        QCOMPARE(settings_->tableView()->rectForRowAtIndexPath(IndexPath(0, i)).height(), expected);
        QCOMPARE(row(i)->selectionStyle(), TableViewCell::SelectionStyle::None);
    }
    // Showing the screen stores nothing.
    QCOMPARE(RootTest::storedSettings(), stored);
}

void SettingsTest::everyChoiceIsStoredAtOnceWithAllFiveSettings()
{
    using RootTest::settings;
    RootTest::writeSettings(settings("3", "0", "1", "3", "0"));
    // A second driver, "58", is stored so the test can check that taps change only the current
    // driver's entry.
    RootTest::writeSettings(settings("2", "1", "2", "1", "1"), "58");
    openSettings();

    QVERIFY(tap(1, 2)); // appointment orders only
    // Each tap writes the option's index as text into its field and copies the other values, so
    // tapping type 2 turns "3","0","1","3","0" into "3","0","2","3","0".
    QCOMPARE(RootTest::storedSettings(), settings("3", "0", "2", "3", "0"));
    QCOMPARE(settings_->tableView()->rectForRowAtIndexPath(IndexPath(0, 3)).height(), 0.001);
    QVERIFY(optionRow(3)->optionButtons().first()->isHidden());

    QVERIFY(tap(1, 1)); // immediate: the stored distance shows again
    QCOMPARE(RootTest::storedSettings(), settings("3", "0", "1", "3", "0"));
    QCOMPARE(settings_->tableView()->rectForRowAtIndexPath(IndexPath(0, 3)).height(), 64.0);
    // The distance stayed "3" in the entry while collapsed, so it reappears selected.
    QCOMPARE(chosen(3), 3);

    QVERIFY(tap(3, 1)); // 1 km
    QCOMPARE(chosen(3), 1);
    QVERIFY(tap(3, 0)); // unlimited
    QCOMPARE(RootTest::storedSettings(), settings("3", "0", "1", "0", "0"));
    QVERIFY(tap(1, 0)); // all orders
    QCOMPARE(chosen(1), 0);

    // The file holds every driver's entry; only this driver's changed.
    QCOMPARE(wholeFile(),
             (QVariantMap{{"57", settings("3", "0", "0", "0", "0")}, {"58", settings("2", "1", "2", "1", "1")}}));
}

void SettingsTest::fastReadingGoesToTheSpeechQueueAtOnce()
{
    RootTest::writeSettings(RootTest::settings("1", "0", "0", "2", "0"));
    openSettings();

    QVERIFY(tap(5, 1));
    // The fast speed sets the synthesizer's speed parameter to "80" at the moment of the tap; the
    // normal speed sets "60".
    QCOMPARE(SpeechSynthesizer::sharedInstance().parameter(QLatin1String(SpeechSynthesizer::kSpeed)), QString("80"));
    QCOMPARE(KJIFlySpeekerHelper::sharedInstance().soundState(), QString("0"));
    QCOMPARE(RootTest::storedSettings(), RootTest::settings("1", "0", "0", "2", "1"));
    QCOMPARE(chosen(5), 1);

    QVERIFY(tap(5, 0));
    QCOMPARE(SpeechSynthesizer::sharedInstance().parameter(QLatin1String(SpeechSynthesizer::kSpeed)), QString("60"));
    QCOMPARE(RootTest::storedSettings(), RootTest::settings("1", "0", "0", "2", "0"));
}

void SettingsTest::entryLackingKeysIsWrittenWhole()
{
    RootTest::writeSettings({{"receiveOrderType", "1"}});
    openSettings();
    // An entry holding only receiveOrderType still shows type button 1 selected.
    QCOMPARE(chosen(1), 1);

    QVERIFY(tap(3, 2));
    // The tap writes all five values back, so the entry ends up complete.
    QCOMPARE(RootTest::storedSettings(), RootTest::settings("1", "1", "1", "2", "0"));
}

void SettingsTest::touchingTheChosenOptionStoresAgain()
{
    RootTest::writeSettings(RootTest::settings("2", "1", "1", "4", "1"));
    openSettings();
    // Something else overwrote the entry meanwhile.
    RootTest::writeSettings({{"soundState", "0"}});

    // Tapping the option already chosen still writes, and the write uses the values the screen
    // loaded, which replaces the overwritten entry.
    QVERIFY(tap(3, 4));
    QCOMPARE(RootTest::storedSettings(), RootTest::settings("2", "1", "1", "4", "1"));
    QCOMPARE(chosen(3), 4);
}

void SettingsTest::tableScrollsOnlyOnShortScreens_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("scrolls");

    // The scrolling threshold lies between screens 360 and 384 points high; six rows of 64 make
    // 384.
    QTest::newRow("375 x 667") << "375x667@2" << false;
    QTest::newRow("320 x 480") << "320x480@2" << false;
    QTest::newRow("384 points high") << "320x384@1" << false;
    QTest::newRow("360 points high") << "320x360@1" << true;
}

void SettingsTest::tableScrollsOnlyOnShortScreens()
{
    QFETCH(QString, screen);
    QFETCH(bool, scrolls);
    // The screen text takes the width x height form that the row names show.
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    openSettings();
    QCOMPARE(settings_->tableView()->isScrollEnabled(), scrolls);
}

void SettingsTest::optionsFitBesideEachOther_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("320 x 480") << "320x480@2";
    QTest::newRow("375 x 667") << "375x667@2";
    QTest::newRow("414 x 736") << "414x736@3";
}

// Each option's caption ends before the next option's image, and the last one clear of the edge.
void SettingsTest::optionsFitBesideEachOther()
{
    QFETCH(QString, screen);
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    openSettings();
    (**clock_).advance(0.5);
    for (int rowIndex : {1, 3, 5}) {
        QZSettingOptionCell *cell = optionRow(rowIndex);
        QVERIFY(cell);
        const auto buttons = cell->optionButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            HandingButton *button = buttons.at(i);
            const QString caption = button->titleForState(Button::Normal);
            const double captionEnd =
                button->x() + HandingButton::kTitleLeft + QFontMetricsF(button->font()).horizontalAdvance(caption);
            // The limit is the next button's x, or, for the last button, 10 points short of the
            // content view's right edge.
            const double limit = i + 1 < buttons.size() ? buttons.at(i + 1)->x() : cell->contentView()->width() - 10;
            QVERIFY2(captionEnd <= limit, qPrintable(QStringLiteral("%1 ends at %2, room to %3").arg(caption).arg(captionEnd).arg(limit)));
            // The captions must fit without a font smaller than 11 pixels.
            QVERIFY(button->font().pixelSize() >= 11);
        }
    }
    // The screenshot is named by the window width; its result is not checked.
    UiTest::saveScreenshot(window_.get(), QStringLiteral("settings-%1").arg(window_->width()));
}

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
