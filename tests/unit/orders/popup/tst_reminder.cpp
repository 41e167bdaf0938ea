/*
 * Exercises the order pop-up (a QZReminderController subclass) end to end: the content it fills
 * in, the audio it plays, its lock and countdown, the signed grab request and the replies to it,
 * and the notifications that say the order is gone. init builds a fresh world for every test: a
 * manual clock at kNow, a loopback HTTP server exported as the API host, a recording audio player
 * and speech engine, a saved driver account with id 57, a fixed driver position and a shown phone
 * window. Tests then call present() and move time only through advance(), so every delay and tick
 * happens at a known instant. cleanup waits for requests and downloads to drain before it destroys
 * the server and the clock.
 */
#include "AppDelegate.h"
#include "AppSettings.h"
#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "KJIFlySpeekerHelper.h"
#include "KJVioceView.h"
#include "LoopbackHttpServer.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZGrabOrderDetailController.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "SigleAudioPlayer.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "ScrollView.h"
#include "UiTest.h"
#include "UserModelInRun.h"
#include "VoiceClipCache.h"

#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

namespace {
// Tuesday 2026-12-15 10:00 in Shanghai (the tests run with TZ=Asia/Shanghai).
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0), QTimeZone("Asia/Shanghai"));

// An immediate order (type 1, id 812) with zero money and empty words, so the fee and words boxes
// stay hidden. Its sound_url makes the pop-up download a voice clip at load, which several tests
// count as the first server request.
QVariantMap immediateOrder()
{
    return {{"error", 0}, {"id", 812}, {"order_type", 1}, {"state", 0},
            {"start_addr", "东城区东四十条甲22号"}, {"end_addr", "北京西站"},
            {"start_lat", 39916527}, {"start_lng", 116397128}, {"end_lat", 39894900}, {"end_lng", 116321400},
            {"use_time", "2026-12-15 10:00:00"}, {"money", 0}, {"passenger_words", ""},
            {"prefix_bd", "新订单"}, {"sound_url", "upload/voice/xizhan.wav"}};
}

// An appointment order (type 2, id 813) whose use time falls on the day after kNow, so the
// use-time phrase reads as tomorrow. Its money arrives as text and its sound_url is null, so no
// clip is fetched and the end icon shows instead of the voice view.
QVariantMap appointmentOrder()
{
    return {{"error", 0}, {"id", 813}, {"order_type", 2}, {"state", 0},
            {"start_addr", "朝阳区建国门外大街1号国贸大厦A座北门"}, {"end_addr", "首都机场3号航站楼"},
            {"start_lat", 39908700}, {"start_lng", 116459800}, {"end_lat", 40053000}, {"end_lng", 116609000},
            {"use_time", "2026-12-16 08:30:00"}, {"money", "5"}, {"passenger_words", "行李比较多，麻烦师傅帮忙放一下后备箱，谢谢！"},
            {"prefix_bd", "预约单"}, {"sound_url", QVariant::fromValue(nullptr)}};
}

// Compact JSON bytes, used as the canned reply the loopback server sends back for a grab.
QByteArray json(const QVariantMap &map) { return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact); }

// Counts how often the pop-up leaves the screen, also after it is gone.
class CountingReminder : public QZReminderController {
public:
    // The counter belongs to the caller and must outlive the controller; present() points it at
    // disappearances_ and resets it to zero first.
    explicit CountingReminder(int *disappearances) : disappearances_(disappearances) {}

protected:
    void viewWillDisappear(bool animated) override
    {
        ++*disappearances_;
        QZReminderController::viewWillDisappear(animated);
    }

private:
    // Kept outside the controller so a test can still read how many times the pop-up left the
    // screen after the pop-up itself has been deleted.
    int *disappearances_;
};
} // namespace

// QtTest runs the private slots in the order declared, calling init before each one and cleanup
// after it; each *_data slot supplies the rows its namesake runs once per row.
class ReminderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void useTimePhrase_data();
    void useTimePhrase();
    void content_data();
    void content();
    void useTimeShowsWhole_data();
    void useTimeShowsWhole();
    void passengerWordsScrollIntoView_data();
    void passengerWordsScrollIntoView();
    void cueThenSentenceThenClip();
    void appointmentSentenceCarriesTheDay();
    void soundOffReadsNothingButPrefetches();
    void otherTypeReadsNothing();
    void closeWhileTheCuePlaysSilencesTheSentence();
    void lockThenCountdownThenClose();
    void countdownBelongsToEachPopup();
    void grabSendsTheSignedRequest_data();
    void grabSendsTheSignedRequest();
    void acceptedGrabOutlivesTheCountdown();
    void rejectedGrabShowsTheMessageAndClosesOnce();
    void unreadableOrLostGrabKeepsCounting_data();
    void unreadableOrLostGrabKeepsCounting();
    void orderGoneBlinksAndCloses_data();
    void orderGoneBlinksAndCloses();
    void otherOrderGoneIsIgnored();
    void screenshots();

private:
    CountingReminder *present(const QVariantMap &order, const QString &assign = "1");
    // The pop-up of `order` in a window of the given phone screen, its content filled in.
    bool presentOnScreen(QSize screen, const QVariantMap &order);
    void setSound(const QString &state);
    // Moves the manual clock installed by init; the pop-up's delays, lock, countdown and blink in
    // these tests advance only through this call.
    void advance(double seconds) { (*clock_)->advance(seconds); }
    // The grab button's title carries the lock seconds, the countdown and the order-gone text, so
    // most tests read the pop-up's state from it.
    QString title() const { return reminder_->handleOrderButton()->currentTitle(); }
    // Looks a label up by object name; yields null when no such label exists.
    QLabel *label(const char *name) const { return reminder_->findChild<QLabel *>(name); }
    // Null-safe. isVisibleTo(reminder_) judges visibility relative to the pop-up, so a child
    // counts as shown even while the pop-up itself is off screen.
    bool shown(const char *name) const
    {
        QWidget *w = reminder_->findChild<QWidget *>(name);
        return w && w->isVisibleTo(reminder_);
    }
    // True while anything is presented over the root: first the pop-up's navigation controller,
    // after a successful grab the order screen that replaces it.
    bool presented() const { return window_->rootViewController()->presentedViewController() != nullptr; }

    std::unique_ptr<TestHome> home_;
    // Created before the server and destroyed after it, so every timer the code under test starts
    // reads the manual time.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> server_;
    // Shared because SpeechSynthesizer::setEngine takes shared ownership; the test keeps its own
    // reference to read the texts handed to it.
    std::shared_ptr<RecordingSpeechEngine> engine_;
    std::unique_ptr<PhoneWindow> window_;
    // A QPointer, so it turns null once the pop-up is deleted instead of dangling.
    QPointer<CountingReminder> reminder_;
    // Only an identity for the notification center, letting cleanup remove exactly the observer
    // init added.
    QObject observer_;
    // How many ShouldRefreshCurrentOrder notifications arrived; only a successful grab should post
    // one.
    int refreshes_ = 0;
    int disappearances_ = 0;
};

void ReminderTest::init()
{
    home_ = std::make_unique<TestHome>();
    // Every phrase such as today or tomorrow, and the timestamp in the grab request, derives from
    // this starting time.
    clock_ = std::make_unique<ScopedManualClock>(kNow.toSecsSinceEpoch());
    server_ = std::make_unique<LoopbackHttpServer>();
    server_->contentType = "application/json";
    // Points every API request, and the voice clip download, at the loopback server.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    RecordingAudioPlayer::install();
    // Cues and sentences do not end by themselves; tests call finishAll or failAll to move the
    // audio chain one step at a time.
    RecordingAudioPlayer::setAutoFinish(false);
    engine_ = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(engine_);
    // Every field gets a value so the saved account is complete; only user_id matters later, where
    // it is sent as tcer_id and enters the signature.
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = "57";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    // Sound on by default; tests that want silence switch it off before presenting.
    setSound("1");
    UserModelInRun::SharedModel().reset();
    // The driver's position, sent with the grab as take_lat and take_lng scaled by a million.
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    PhoneScreen::setMain(PhoneScreen());
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    // A QVERIFY failing here fails the test that was about to run.
    QVERIFY(UiTest::showWindow(window_.get()));
    refreshes_ = 0;
    NotificationCenter::defaultCenter().addObserver(&observer_, "ShouldRefreshCurrentOrder", nullptr,
                                                    [this](const Notification &) { ++refreshes_; });
}

void ReminderTest::cleanup()
{
    // Removed first, so the lambda capturing this cannot run while the rest is torn down.
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    SigleAudioPlayer::sharedPlayer().stopPlay();
    // Destroying the window deletes the pop-up; the deferred deletes it queued run on the next
    // line.
    window_.reset();
    UiTest::processDeferredDeletes();
    // Both waits finish before server_ is reset below, so no request or download is still in
    // flight when the server goes away.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QTRY_COMPARE(VoiceClipCache::shared().pendingDownloads(), 0);
    // Dropped so the next test's helper reads that test's sound setting afresh.
    KJIFlySpeekerHelper::resetSharedInstance();
    StatusOverlay::shared().dismiss();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    RecordingAudioPlayer::uninstall();
    server_.reset();
    clock_.reset();
    home_.reset();
}

// Replaces init's window with one on a screen of the given size, presents the order with sound
// off, and waits out the fill delay so the content is laid out before the caller measures it.
// Returns false if the window does not show, which callers wrap in QVERIFY.
bool ReminderTest::presentOnScreen(QSize screen, const QVariantMap &order)
{
    PhoneScreen::setMain(PhoneScreen(screen, 2));
    window_ = std::make_unique<PhoneWindow>();
    window_->setRootViewController(new ViewController);
    if (!UiTest::showWindow(window_.get()))
        return false;
    setSound("0");
    present(order);
    advance(QZReminderController::kContentFillDelay);
    return true;
}

// Rewrites the driver's receive settings from the defaults with only soundState changed ("1" on,
// "0" off), stored under driver id 57, then resets the speaker helper so the new setting takes
// effect.
void ReminderTest::setSound(const QString &state)
{
    QVariantMap settings = ReceiveOrederSettingTool::defaultSettings();
    settings["soundState"] = state;
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource(settings, "57");
    KJIFlySpeekerHelper::resetSharedInstance();
}

// Resets the disappearance count, then hands the pop-up its order and assign before presenting it,
// so both are in place when it loads. Presents without animation inside a
// QZBaseNavigationController; reminder_ tracks it until it is deleted.
CountingReminder *ReminderTest::present(const QVariantMap &order, const QString &assign)
{
    disappearances_ = 0;
    auto *reminder = new CountingReminder(&disappearances_);
    reminder->setOrderDataSource(order);
    reminder->setAssign(assign);
    window_->rootViewController()->presentViewController(new QZBaseNavigationController(reminder), false);
    reminder_ = reminder;
    return reminder;
}

// Same day gives the today phrase and hours:minutes, the next day tomorrow, the day after that the
// day-after phrase; further or earlier days return the text unchanged. The rows crossing a month
// or a year end, and the same day one year on, also expect the unchanged text. Seconds are
// dropped, a time without seconds still parses, and single-digit parts, a bare date or an empty
// string come back as given.
void ReminderTest::useTimePhrase_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("useTime");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("today") << kNow << "2026-12-15 18:05:00" << "今天18:05";
    QTest::newRow("tomorrow") << kNow << "2026-12-16 08:30:00" << "明天08:30";
    QTest::newRow("day after") << kNow << "2026-12-17 23:59:00" << "后天23:59";
    QTest::newRow("three days") << kNow << "2026-12-18 08:30:00" << "2026-12-18 08:30:00";
    QTest::newRow("yesterday") << kNow << "2026-12-14 08:30:00" << "2026-12-14 08:30:00";
    const QDateTime monthEnd(QDate(2026, 11, 30), QTime(22, 0), QTimeZone("Asia/Shanghai"));
    QTest::newRow("tomorrow across the month end") << monthEnd << "2026-12-01 07:00:00" << "2026-12-01 07:00:00";
    const QDateTime yearEnd(QDate(2026, 12, 31), QTime(23, 50), QTimeZone("Asia/Shanghai"));
    QTest::newRow("tomorrow across the year end") << yearEnd << "2027-01-01 00:10:00" << "2027-01-01 00:10:00";
    QTest::newRow("same day, next year") << kNow << "2027-12-15 18:05:00" << "2027-12-15 18:05:00";
    QTest::newRow("late at night, today") << QDateTime(QDate(2026, 12, 15), QTime(23, 59), QTimeZone("Asia/Shanghai"))
                                          << "2026-12-15 23:59:59" << "今天23:59";
    QTest::newRow("minutes only") << kNow << "2026-12-16 08:30" << "明天08:30";
    QTest::newRow("too short for the time") << kNow << "2026-12-16 8:3" << "2026-12-16 8:3";
    QTest::newRow("date only") << kNow << "2026-12-16" << "2026-12-16";
    QTest::newRow("empty") << kNow << "" << "";
}

void ReminderTest::useTimePhrase()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, useTime);
    QFETCH(QString, phrase);
    (*clock_)->setNow(now.toSecsSinceEpoch());
    QCOMPARE(QZReminderController::compareNowTimeWihtUseCarTime(useTime), phrase);
}

// An empty expectation means the element must be hidden. The distance shows for the immediate type
// only, and the voice view exactly when sound_url is non-empty.
void ReminderTest::content_data()
{
    QTest::addColumn<QVariantMap>("order");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("distance");
    QTest::addColumn<QString>("useTime");   // empty: hidden
    QTest::addColumn<QString>("money");     // empty: hidden
    QTest::addColumn<QString>("words");     // empty: hidden
    QTest::addColumn<bool>("voice");

    QTest::newRow("immediate with a clip") << immediateOrder() << "即时订单" << true << "" << "" << "" << true;
    QTest::newRow("appointment with fee and words")
        << appointmentOrder() << "预约订单" << false << "用车时间 12-16 08:30" << "5.0"
        << "行李比较多，麻烦师傅帮忙放一下后备箱，谢谢！" << false;

    QVariantMap other = immediateOrder();
    other["order_type"] = 3;
    other["money"] = 12.25;
    other["sound_url"] = "";
    // Type 3 gets the appointment type text and a use time. The fee shows with one decimal place,
    // so 12.25 becomes "12.2", and an empty sound_url counts as having no clip.
    QTest::newRow("other type") << other << "预约订单" << true << "用车时间 12-15 10:00" << "12.2" << "" << false;

    QVariantMap noType = immediateOrder();
    noType.remove("order_type");
    noType["money"] = "0";
    noType["use_time"] = "2026-12-16";
    // Without an order_type the appointment text is used; a bare date is shown whole after the
    // prefix, and a text "0" hides the fee box just as a numeric 0 does.
    QTest::newRow("no type, short use time") << noType << "预约订单" << true << "用车时间 2026-12-16" << "" << "" << true;

    QVariantMap nullMoney = appointmentOrder();
    nullMoney["money"] = QVariant::fromValue(nullptr);
    nullMoney["passenger_words"] = "<null>";
    nullMoney.remove("use_time");
    // A null fee hides the box, and words of "<null>" count as empty. With no use_time the label
    // falls back to the clock's current month, day and time.
    QTest::newRow("null fee, no use time") << nullMoney << "预约订单" << false << "用车时间 12-15 10:00" << "" << "" << false;

    QVariantMap typeText = appointmentOrder();
    typeText["order_type"] = "1";
    typeText["money"] = "0.04";
    // order_type given as text "1" is read as immediate, which hides the use time even though the
    // order has one; a fee of "0.04" hides the box.
    QTest::newRow("type as text, tiny fee") << typeText << "即时订单" << true << "" << "" << "行李比较多，麻烦师傅帮忙放一下后备箱，谢谢！" << false;
}

void ReminderTest::content()
{
    QFETCH(QVariantMap, order);
    QFETCH(QString, type);
    QFETCH(bool, distance);
    QFETCH(QString, useTime);
    QFETCH(QString, money);
    QFETCH(QString, words);
    QFETCH(bool, voice);
    // Sound off, so nothing is read aloud and soundString must stay empty, as checked at the end.
    setSound("0");
    present(order);
    // The content is filled only after kContentFillDelay, never at presentation.
    QVERIFY(!reminder_->isFilled());
    advance(QZReminderController::kContentFillDelay);
    QVERIFY(reminder_->isFilled());

    QCOMPARE(label("orderTypeLabel")->text(), type);
    QVERIFY(UiTest::imageFits(label("orderTypeIcon")));
    QCOMPARE(shown("distanceLabel"), distance);
    const QString metres = AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(order);
    // The distance text is set even when the label is hidden, so it is compared in every row.
    QCOMPARE(label("distanceLabel")->text(), metres + "米");
    QCOMPARE(label("distancePrefixLabel")->text(), QString("距您"));
    QCOMPARE(shown("useTimeLabel"), !useTime.isEmpty());
    if (!useTime.isEmpty())
        QCOMPARE(label("useTimeLabel")->text(), useTime);
    QCOMPARE(shown("moneyBox"), !money.isEmpty());
    if (!money.isEmpty())
        QCOMPARE(label("moneyLabel")->text(), money);
    QCOMPARE(shown("wordsBox"), !words.isEmpty());
    if (!words.isEmpty())
        QCOMPARE(label("wordsLabel")->text(), words);
    // The voice view and the end icon take turns: exactly one of them shows.
    QCOMPARE(shown("voiceView"), voice);
    QCOMPARE(shown("endIcon"), !voice);
    QCOMPARE(label("startAddressLabel")->text(), order.value("start_addr").toString());
    QCOMPARE(label("endAddressLabel")->text(), order.value("end_addr").toString());
    QVERIFY(reminder_->soundString().isEmpty());
}

// Three screen sizes, each with a full use time and with a bare date.
void ReminderTest::useTimeShowsWhole_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("useTime");
    for (const QSize screen : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        const QString size = QString("%1x%2").arg(screen.width()).arg(screen.height());
        QTest::newRow(qPrintable(size + " month, day and time")) << screen << "2026-12-16 08:30:00";
        // A use time too short for its fixed places shows whole, and is the widest the label gets.
        QTest::newRow(qPrintable(size + " short use time")) << screen << "2026-12-16";
    }
}

// The use time sits right-aligned beside the order type: on a narrow screen its text must neither
// be clipped at its left end nor run into the type.
void ReminderTest::useTimeShowsWhole()
{
    QFETCH(QSize, screen);
    QFETCH(QString, useTime);
    QVariantMap order = appointmentOrder();
    order["use_time"] = useTime;
    QVERIFY(presentOnScreen(screen, order));

    QLabel *time = label("useTimeLabel");
    QLabel *type = label("orderTypeLabel");
    QVERIFY(time->isVisible());
    QVERIFY(time->text().startsWith("用车时间 "));
    // The pixels the text needs in the label's font must fit in its contents rect, or the text
    // would be clipped.
    const int textWidth = time->fontMetrics().horizontalAdvance(time->text());
    QVERIFY2(textWidth <= time->contentsRect().width(),
             qPrintable(QString("%1 wide in %2").arg(textWidth).arg(time->contentsRect().width())));
    QVERIFY(time->geometry().right() < time->parentWidget()->width());
    const int typeRight = type->x() + type->fontMetrics().horizontalAdvance(type->text());
    // The label is right-aligned, so its text starts at the right edge of the contents rect minus
    // the text width: a label at x 200 with contents right 149 and text width 120 starts its text
    // at 230.
    const int timeLeft = time->x() + time->contentsRect().right() + 1 - textWidth;
    QVERIFY2(typeRight < timeLeft, qPrintable(QString("type ends at %1, use time starts at %2").arg(typeRight).arg(timeLeft)));
    // Only use times longer than a bare date are captured as screenshots.
    if (useTime.size() > 10)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QString("reminder-appointment-%1x%2").arg(screen.width()).arg(screen.height())).isEmpty());
}

// Three screen sizes, each with words that fit in one or two lines and with words that need
// several.
void ReminderTest::passengerWordsScrollIntoView_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("words");
    const QString shortWords = QStringLiteral("行李比较多，麻烦师傅帮忙放一下后备箱，谢谢！");
    const QString longWords = QStringLiteral("我在小区北门等您，门口有一家便利店，车停在便利店对面就行。"
                                             "行李比较多，有两个大箱子和一个婴儿车，麻烦师傅帮忙放一下后备箱，谢谢！");
    for (const QSize screen : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        const QString size = QString("%1x%2").arg(screen.width()).arg(screen.height());
        QTest::newRow(qPrintable(size + " one line or two")) << screen << shortWords;
        QTest::newRow(qPrintable(size + " several lines")) << screen << longWords;
    }
}

// The passenger's words show whole in their box, and the content scrolls far enough to bring the
// whole box out from behind the grab button.
void ReminderTest::passengerWordsScrollIntoView()
{
    QFETCH(QSize, screen);
    QFETCH(QString, words);
    QVariantMap order = appointmentOrder();
    order["passenger_words"] = words;
    QVERIFY(presentOnScreen(screen, order));

    QLabel *text = label("wordsLabel");
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), words);
    // heightForWidth at the contents width is the height word wrap needs; a shorter label would
    // cut off the last lines.
    const int needed = text->heightForWidth(text->contentsRect().width());
    QVERIFY2(needed <= text->contentsRect().height(),
             qPrintable(QString("%1 high in %2").arg(needed).arg(text->contentsRect().height())));
    QWidget *box = reminder_->findChild<QWidget *>("wordsBox");
    // The text's geometry is in the box's coordinates; shifting it by the box's position puts it
    // in the box's parent, where box->geometry() lives.
    QVERIFY(box->geometry().contains(text->geometry().translated(box->pos())));
    // The driver's finger pushes the content up as far as it goes.
    auto *scroll = reminder_->findChild<ScrollView *>("reminderScrollView");
    // Three drags, each starting 20 pixels above the scroll view's bottom and pulling up by its
    // height minus 60, in 12 steps; the second after each lets the movement settle before the next
    // one.
    for (int i = 0; i < 3; ++i) {
        const QPoint from = scroll->mapTo(window_.get(), QPoint(scroll->width() / 2, scroll->height() - 20));
        UiTest::drag(window_.get(), from, from - QPoint(0, scroll->height() - 60), 12);
        advance(1.0);
    }
    QCOMPARE(scroll->contentOffset().y(), scroll->maximumContentOffset().y());
    QWidget *button = reminder_->findChild<QWidget *>("handleOrderButton");
    // The box's rectangle in the pop-up's coordinates, so its bottom can be compared with the
    // button's top.
    const QRect boxOnScreen(box->mapTo(reminder_.data(), QPoint(0, 0)), box->size());
    QVERIFY2(boxOnScreen.bottom() < button->y(),
             qPrintable(QString("box ends at %1, the button starts at %2").arg(boxOnScreen.bottom()).arg(button->y())));
    // Only the long words are captured as screenshots.
    if (words.size() > 30)
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QString("reminder-words-%1x%2").arg(screen.width()).arg(screen.height())).isEmpty());
}

// The full audio order for an immediate order with a clip: the download at load, then the cue once
// the content fills, then the spoken sentence after the cue ends, then the cached clip after the
// sentence ends. The voice view animates only while the clip plays.
void ReminderTest::cueThenSentenceThenClip()
{
    // The clip reply is served as WAV bytes.
    server_->contentType = "audio/wav";
    server_->reply = "RIFF-passenger";
    present(immediateOrder());
    // The clip is fetched at load, before anything is read.
    QTRY_COMPARE(server_->requests.size(), 1);
    QCOMPARE(server_->requests.first().path, QString("/taxi/upload/voice/xizhan.wav"));
    QTRY_VERIFY(!VoiceClipCache::cachedPath("upload/voice/xizhan.wav").isEmpty());
    QVERIFY(RecordingAudioPlayer::log().isEmpty());

    advance(QZReminderController::kContentFillDelay);
    QCOMPARE(RecordingAudioPlayer::playedCues(), QStringList{"new_now_order"});
    const QString metres = AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(immediateOrder());
    // The sentence joins prefix_bd, the distance in metres and the from-to addresses with commas.
    QCOMPARE(reminder_->soundString(), "新订单,据您" + metres + "米,从东城区东四十条甲22号到北京西站");
    QVERIFY(engine_->texts().isEmpty()); // the sentence waits for the cue

    RecordingAudioPlayer::finishAll();
    QTRY_COMPARE(engine_->texts(), QStringList{reminder_->soundString()});
    // The synthesized sentence plays as data rather than from a file, making it the second entry
    // of the log.
    QTRY_COMPARE(RecordingAudioPlayer::playedDataCount(), 1);
    QCOMPARE(RecordingAudioPlayer::log().size(), 2);
    QVERIFY(!reminder_->voiceView()->isAnimating());

    RecordingAudioPlayer::finishAll(); // the sentence ends
    QTRY_COMPARE(RecordingAudioPlayer::log().size(), 3);
    // The clip plays from the cache path, and the request count staying at 1 shows it was not
    // downloaded again.
    QCOMPARE(RecordingAudioPlayer::log().at(2).path, VoiceClipCache::cachePath("upload/voice/xizhan.wav"));
    QVERIFY(reminder_->voiceView()->isAnimating());
    QCOMPARE(server_->requests.size(), 1);
    RecordingAudioPlayer::finishAll();
    QVERIFY(!reminder_->voiceView()->isAnimating());
}

// An appointment order plays its own cue, and its sentence carries the use-time phrase in place of
// the distance.
void ReminderTest::appointmentSentenceCarriesTheDay()
{
    present(appointmentOrder());
    advance(QZReminderController::kContentFillDelay);
    QCOMPARE(RecordingAudioPlayer::playedCues(), QStringList{"new_reserva_order"});
    QCOMPARE(reminder_->soundString(), QString("预约单,明天08:30,从朝阳区建国门外大街1号国贸大厦A座北门到首都机场3号航站楼"));
    RecordingAudioPlayer::finishAll();
    QTRY_COMPARE(engine_->texts(), QStringList{reminder_->soundString()});
    QTRY_COMPARE(RecordingAudioPlayer::playedDataCount(), 1);
    RecordingAudioPlayer::finishAll();
    // Waits until the helper's queue has drained, so a late clip would already have shown up in
    // the log.
    QTRY_VERIFY(KJIFlySpeekerHelper::sharedInstance().waitingPlayArray().isEmpty());
    // No clip: nothing plays after the sentence.
    QCOMPARE(RecordingAudioPlayer::log().size(), 2);
}

// Sound off: no cue, sentence or clip plays and soundString stays empty, but the clip is still
// downloaded and cached, so tapping the voice view plays it once.
void ReminderTest::soundOffReadsNothingButPrefetches()
{
    setSound("0");
    server_->reply = "RIFF";
    present(immediateOrder());
    // One second past the fill delay, so a late cue would also have had its chance to start.
    advance(QZReminderController::kContentFillDelay + 1);
    QTRY_COMPARE(server_->requests.size(), 1);
    QVERIFY(RecordingAudioPlayer::log().isEmpty());
    QVERIFY(reminder_->soundString().isEmpty());
    QVERIFY(engine_->texts().isEmpty());
    // The driver can still play it.
    QTRY_VERIFY(!VoiceClipCache::cachedPath("upload/voice/xizhan.wav").isEmpty());
    QVERIFY(UiTest::click(reminder_->voiceView()));
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);
}

// Type 3 has no cue, so nothing plays and no sentence is built. The second half presents an
// immediate order and makes its cue fail; the sentence still reaches the speech engine.
void ReminderTest::otherTypeReadsNothing()
{
    QVariantMap order = immediateOrder();
    order["order_type"] = 3; // no cue for this type
    present(order);
    advance(QZReminderController::kContentFillDelay);
    QVERIFY(RecordingAudioPlayer::log().isEmpty());
    QVERIFY(reminder_->soundString().isEmpty());

    // A cue that cannot be decoded still hands the sentence over.
    reminder_->clickRightTopCancelButton();
    // One second for the dismissal to finish before the next pop-up is presented on the same root.
    advance(1);
    QVERIFY(!presented());
    present(immediateOrder());
    advance(QZReminderController::kContentFillDelay);
    RecordingAudioPlayer::failAll();
    QTRY_COMPARE(engine_->texts().size(), 1);
}

// Closing while the cue plays stops it at once, and the sentence waiting for that cue never
// reaches the speech engine, even after pending events run.
void ReminderTest::closeWhileTheCuePlaysSilencesTheSentence()
{
    present(immediateOrder());
    advance(QZReminderController::kContentFillDelay);
    QCOMPARE(RecordingAudioPlayer::playing().size(), 1);
    QVERIFY(UiTest::click(reminder_->findChild<QWidget *>("closeButton")));
    QVERIFY(RecordingAudioPlayer::playing().isEmpty());
    advance(1);
    QVERIFY(!presented());
    QCoreApplication::processEvents();
    QVERIFY(engine_->texts().isEmpty());
}

// For three seconds the button is disabled and shows 3', 2', 1'; isCannotGrapOrder may be true
// only during the last of them. Then 16 enabled ticks count down from 17 to 2. Leaving has already
// been counted while the title reads 1', and one more second later the pop-up is gone, with no
// request left pending.
void ReminderTest::lockThenCountdownThenClose()
{
    present(immediateOrder());
    Button *button = reminder_->handleOrderButton();
    const QStringList locked{"3'", "2'", "1'"};
    for (const QString &expected : locked) {
        QCOMPARE(title(), expected);
        QVERIFY(!button->isEnabled());
        QVERIFY(!reminder_->isCannotGrapOrder() || expected == "1'");
        advance(1);
    }
    for (int left = 17; left >= 2; --left) {
        QCOMPARE(title(), QString("接单 %1'").arg(left));
        QVERIFY(button->isEnabled());
        advance(1);
    }
    // 19 s after it appeared: the last tick closes it.
    QCOMPARE(title(), QString("接单 1'"));
    QCOMPARE(disappearances_, 1);
    advance(1);
    QVERIFY(!presented());
    QCOMPARE(RequestClass::pendingRequests(), 0);
}

// At 5.5 s the first pop-up is three seconds of lock plus two and a half of count, so 15 is shown.
// The second pop-up is only loaded through view(), not presented; its lock starts then, runs
// alongside the first countdown, and goes on unchanged after the first pop-up closes.
void ReminderTest::countdownBelongsToEachPopup()
{
    present(immediateOrder());
    QPointer<CountingReminder> first = reminder_;
    advance(5.5);
    QCOMPARE(title(), QString("接单 15'"));

    // A second pop-up made meanwhile (a new order coming in) counts on its own...
    int secondDisappearances = 0;
    // Owned here and deleted when the test ends; secondDisappearances must outlive it, which the
    // declaration order above guarantees.
    auto second = std::make_unique<CountingReminder>(&secondDisappearances);
    second->setOrderDataSource(appointmentOrder());
    second->resize(375, 667);
    second->view();
    QCOMPARE(second->handleOrderButton()->currentTitle(), QString("3'"));
    advance(1);
    QCOMPARE(second->handleOrderButton()->currentTitle(), QString("2'"));
    QCOMPARE(first->handleOrderButton()->currentTitle(), QString("接单 14'"));
    // ...and the first one's leaving does not reset it.
    first->clickRightTopCancelButton();
    advance(1);
    QCOMPARE(second->handleOrderButton()->currentTitle(), QString("1'"));
    advance(1);
    QCOMPARE(second->handleOrderButton()->currentTitle(), QString("接单 17'"));
}

// An empty assign is sent as "0".
void ReminderTest::grabSendsTheSignedRequest_data()
{
    QTest::addColumn<QString>("assign");
    QTest::addColumn<QString>("sentAssign");
    QTest::newRow("assigned") << "1" << "1";
    QTest::newRow("offered") << "0" << "0";
    QTest::newRow("no assign") << QString() << "0";
}

// A tap during the lock sends nothing: only the clip download may have reached the server. After
// the lock a tap shows the querying overlay and posts the grab, signed with the MD5 of order id,
// driver id, bd, timestamp and salt. A success posts one refresh, closes the pop-up once and
// replaces it with the order screen, which loads the same order.
void ReminderTest::grabSendsTheSignedRequest()
{
    QFETCH(QString, assign);
    QFETCH(QString, sentAssign);
    present(immediateOrder(), assign);
    advance(2.5);
    // Locked: a tap does nothing.
    QVERIFY(!reminder_->handleOrderButton()->isEnabled());
    reminder_->handleOrderButton()->click();
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty() || server_->requests.last().path.contains("voice"));

    advance(2.5);
    // Cleared so requestTo only finds requests sent from the tap on.
    server_->requests.clear();
    server_->reply = json({{"error", 0}, {"errormsg", ""}, {"order_id", 812}});
    QVERIFY(UiTest::click(reminder_->handleOrderButton()));
    QVERIFY(StatusOverlay::shared().isShowing());
    QCOMPARE(StatusOverlay::shared().text(), QString("正在查询，请稍候..."));
    // The first recorded request whose path ends with the operation, or an empty request if none
    // has come yet.
    auto requestTo = [this](const QString &operation) {
        for (const auto &r : std::as_const(server_->requests))
            if (r.path.endsWith(operation))
                return r;
        return LoopbackHttpServer::Request();
    };
    QTRY_VERIFY(!requestTo("takeOrder4").path.isEmpty());
    const auto request = requestTo("takeOrder4");
    QCOMPARE(request.path, QString("/taxi/index.php/Mobile/Order/takeOrder4"));
    const auto form = request.form;
    QCOMPARE(form.keys(), (QStringList{"assign", "bd", "order_id", "sign", "take_lat", "take_lng", "tcer_id", "timestamp"}));
    QCOMPARE(form["order_id"], QString("812"));
    QCOMPARE(form["tcer_id"], QString("57"));
    QCOMPARE(form["bd"], QString("1"));
    QCOMPARE(form["take_lat"], QString("39915119.000000"));
    QCOMPARE(form["take_lng"], QString("116403963.000000"));
    QCOMPARE(form["assign"], sentAssign);
    // The clock stood 5 s past kNow at the tap; the timestamp is in milliseconds, formed by
    // appending three zeros to the seconds.
    QCOMPARE(form["timestamp"], QString::number(kNow.toSecsSinceEpoch() + 5) + "000");
    QCOMPARE(form["sign"], Public::md5String("812" "57" "1" + form["timestamp"] + AppSettings::signSalt()));

    QTRY_COMPARE(refreshes_, 1);
    QCOMPARE(disappearances_, 1);
    // The order screen takes the pop-up's place and loads the grabbed order.
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(stack);
    auto *screen = qobject_cast<QZGrabOrderDetailController *>(stack->topViewController());
    QVERIFY(screen);
    QCOMPARE(screen->order_id, QString("812"));
    QVERIFY(screen->isDialogEnter);
    QCOMPARE(screen->title(), QString("订单详情"));
    QTRY_VERIFY(!requestTo("getOrderById").path.isEmpty());
    QCOMPARE(requestTo("getOrderById").form.value("order_id"), QString("812"));
}

// The grab starts 0.5 s before the countdown would close the pop-up, and the server holds its
// reply. While isGrabbing the countdown's end does not close it: it is still presented 20.5 s
// after appearing. It closes only once the reply has come and the refresh is posted.
void ReminderTest::acceptedGrabOutlivesTheCountdown()
{
    present(immediateOrder());
    advance(18.5);
    server_->answers = false;
    server_->reply = json({{"error", 0}, {"order_id", 812}});
    reminder_->clickHandleOrderButton();
    QTRY_COMPARE(server_->requests.size(), 2);   // the clip, then the grab
    QVERIFY(reminder_->isGrabbing());
    // The countdown runs out while the reply is on its way: the pop-up stays.
    advance(2);
    QVERIFY(presented());
    QCOMPARE(disappearances_, 0);
    // At least one reply was held back when this is called, after which the refresh for the grab
    // arrives.
    QVERIFY(server_->answerHeld() >= 1);
    QTRY_COMPARE(refreshes_, 1);
    advance(1);
    QCOMPARE(disappearances_, 1);
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(stack && qobject_cast<QZGrabOrderDetailController *>(stack->topViewController()));
    // Its own load answered too.
    server_->answers = true;
    QTRY_VERIFY(server_->requests.size() >= 3);
    server_->answerHeld();
}

// A rejected grab keeps the pop-up up for exactly kRejectedCloseDelay, checked 0.05 s either side,
// then it leaves once and the overlay shows the server's errormsg as an error. The countdown
// running out in the meantime adds no second disappearance, and no refresh is posted.
void ReminderTest::rejectedGrabShowsTheMessageAndClosesOnce()
{
    present(immediateOrder());
    advance(18.8);
    server_->reply = json({{"error", 3}, {"errormsg", "订单已被其他司机抢走"}});
    reminder_->clickHandleOrderButton();
    QTRY_VERIFY(!reminder_->isGrabbing());
    QVERIFY(presented());
    advance(QZReminderController::kRejectedCloseDelay - 0.05);
    QVERIFY(presented());
    QCOMPARE(disappearances_, 0);
    advance(0.1);
    QCOMPARE(disappearances_, 1);
    advance(0.4);
    QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Error);
    QCOMPARE(StatusOverlay::shared().text(), QString("订单已被其他司机抢走"));
    advance(2);
    QVERIFY(!presented());
    QCOMPARE(refreshes_, 0);
    QCOMPARE(disappearances_, 1);
}

void ReminderTest::unreadableOrLostGrabKeepsCounting_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("not JSON") << false;
    QTest::newRow("connection lost") << true;
}

// A reply that is not JSON, or a connection that drops, ends the grab without a refresh and
// without closing. The countdown keeps going: 14 at 6 s, closed by 19.5 s. For the lost case the
// reply is held and the server destroyed to cut the connection, then recreated before the test
// ends.
void ReminderTest::unreadableOrLostGrabKeepsCounting()
{
    QFETCH(bool, lost);
    present(immediateOrder());
    advance(5);
    server_->reply = "<html>502 Bad Gateway</html>";
    if (lost)
        server_->answers = false;
    reminder_->clickHandleOrderButton();
    QTRY_COMPARE(server_->requests.size(), 2);
    if (lost)
        server_.reset();
    QTRY_VERIFY(!reminder_->isGrabbing());
    QVERIFY(presented());
    QCOMPARE(refreshes_, 0);
    advance(1);
    QCOMPARE(title(), QString("接单 14'"));
    advance(13.5);
    QVERIFY(!presented());
    if (!server_)
        server_ = std::make_unique<LoopbackHttpServer>();
}

// Either notification name may announce the order is gone, including during the lock.
void ReminderTest::orderGoneBlinksAndCloses_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("at");
    QTest::newRow("withdrawn") << "shuoldDeleteObjInAppointMent" << "乘客取消订单" << 6.0;
    QTest::newRow("taken") << "theOrderHasBeenSeized" << "订单已被抢" << 6.0;
    QTest::newRow("withdrawn during the lock") << "shuoldDeleteObjInAppointMent" << "乘客取消订单" << 1.0;
}

// The notification replaces the title with its text and makes the button blink, starting disabled
// and toggling every kBlinkInterval. It stays presented through 19 intervals, has already been
// counted as leaving by then, and is gone one second later.
void ReminderTest::orderGoneBlinksAndCloses()
{
    QFETCH(QString, notification);
    QFETCH(QString, text);
    QFETCH(double, at);
    present(immediateOrder());
    advance(at);
    // The id is sent as a number; otherOrderGoneIsIgnored covers the same id given as text.
    NotificationCenter::defaultCenter().post(notification, nullptr, {{"order_id", 812}});
    QTRY_COMPARE(title(), text);
    Button *button = reminder_->handleOrderButton();
    QList<bool> enabled;
    for (int i = 0; i < 19; ++i) {
        enabled << button->isEnabled();
        QVERIFY(presented());
        advance(QZReminderController::kBlinkInterval);
    }
    // Grey first, then lit and grey in turn; the twentieth tick closes it.
    QCOMPARE(enabled.mid(0, 4), QList<bool>({false, true, false, true}));
    QCOMPARE(disappearances_, 1);
    QCOMPARE(title(), text);
    advance(1);
    QVERIFY(!presented());
}

// A different id, or a text id that only begins with 812, leaves the countdown untouched; the text
// "812" matches the numeric id 812.
void ReminderTest::otherOrderGoneIsIgnored()
{
    present(immediateOrder());
    advance(5);
    NotificationCenter::defaultCenter().post("shuoldDeleteObjInAppointMent", nullptr, {{"order_id", 813}});
    NotificationCenter::defaultCenter().post("theOrderHasBeenSeized", nullptr, {{"order_id", "8120"}});
    QCoreApplication::processEvents();
    QCOMPARE(title(), QString("接单 15'"));
    advance(1);
    QCOMPARE(title(), QString("接单 14'"));
    // The same id as text counts as the same order.
    NotificationCenter::defaultCenter().post("theOrderHasBeenSeized", nullptr, {{"order_id", "812"}});
    QTRY_COMPARE(title(), QString("订单已被抢"));
}

// Captures the immediate order 5 s in, past its lock, and the appointment order 1 s in, while it
// is still locked; sound is off so no audio starts.
void ReminderTest::screenshots()
{
    setSound("0");
    present(immediateOrder());
    advance(5);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "reminder-immediate").isEmpty());
    reminder_->clickRightTopCancelButton();
    // One second for the first pop-up's dismissal to finish before the second is presented.
    advance(1);
    present(appointmentOrder());
    advance(1);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "reminder-appointment").isEmpty());
}

// Creates the application object and runs every slot of ReminderTest; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ReminderTest)
#include "tst_reminder.moc"
