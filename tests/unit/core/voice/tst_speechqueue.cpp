/*
 * Drives the shared speech queue through Public::iflySpeekStartPlayTTS and checks both ends of the
 * pipeline: the texts that reach the RecordingSpeechEngine handed to SpeechSynthesizer, and the
 * sound data that reaches RecordingAudioPlayer. init installs fresh recorders, resets the
 * singleton and counts shouldPlayEndPlaceAudio posts; cleanup undoes all of it and removes the
 * saved account, so each test starts with a new queue in an empty TestHome. Tests that hold
 * playback with setAutoFinish(false) move the queue on by calling finishAll, stopping it or
 * advancing the manual clock. They read waitingPlayArray, which keeps the text being spoken at its
 * head until its completion is reported.
 */
#include "Clock.h"
#include "KJIFlySpeekerHelper.h"
#include "NotificationCenter.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"

#include <QtTest>

// The speech queue over the real synthesiser pipeline, with a recording engine (no espeak) and a
// recording player (no audio device) behind it.
class SpeechQueueTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsAtCreation_data();
    void settingsAtCreation();
    void switchOffDropsTexts();
    void textsAreSpokenOneAfterAnother();
    void endPlaceSentencePostsOnce();
    void switchTurnedOffMidQueueStillFinishesIt();
    void stopMovesToTheNextText();
    void failedSentenceCountsAsFinished();
    void silentEngineDoesNotStallTheQueue();
    void strayReportIsIgnored();
    void speedFollowsTheReadingSpeed_data();
    void speedFollowsTheReadingSpeed();

private:
    // Calls sharedInstance every time instead of caching a reference, because init and cleanup
    // replace the instance between tests and a cached reference would point at the old one.
    KJIFlySpeekerHelper &queue() { return KJIFlySpeekerHelper::sharedInstance(); }
    void storeDriverWithSettings(const QVariantMap &settings);

    // Holds the scratch home for one test; cleanup drops it last, after the account has been
    // removed.
    std::unique_ptr<TestHome> home_;
    std::shared_ptr<RecordingSpeechEngine> engine_;
    QObject observer_;
    // Counts shouldPlayEndPlaceAudio posts seen by observer_; init sets it back to zero.
    int endPlacePosts_ = 0;
};

void SpeechQueueTest::init()
{
    // The home is created first, so the files the recorders, account and settings write land
    // inside it.
    home_ = std::make_unique<TestHome>();
    RecordingAudioPlayer::install();
    engine_ = std::make_shared<RecordingSpeechEngine>();
    SpeechSynthesizer::setEngine(engine_);
    // The engine is installed before the reset, so the queue used afterwards speaks through this
    // test's recording engine and not the one from an earlier test.
    KJIFlySpeekerHelper::resetSharedInstance();
    endPlacePosts_ = 0;
    // observer_ is the registration key; cleanup removes it, because the lambda captures this and
    // must not run once the test is gone.
    NotificationCenter::defaultCenter().addObserver(&observer_, "shouldPlayEndPlaceAudio", nullptr,
                                                    [this](const Notification &) { ++endPlacePosts_; });
}

void SpeechQueueTest::cleanup()
{
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    home_.reset();
}

void SpeechQueueTest::storeDriverWithSettings(const QVariantMap &settings)
{
    QZUserInformationModel driver;
    // Every field is set to "x" so the saved account has no empty field, and user_id "57" matches
    // the source the settings are written under below.
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = "57";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource(settings, "57");
}

void SpeechQueueTest::settingsAtCreation_data()
{
    QTest::addColumn<QString>("soundState");
    QTest::addColumn<QString>("readSpeed");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("sampleRate");
    // Reading speed "0" maps to synthesiser speed 60 and "1" to 80, both at volume 100 and 16000
    // Hz. With the sound off, speed stays at 50 and sample_rate stays empty.
    QTest::newRow("sound on, normal") << "1" << "0" << "60" << "100" << "16000";
    QTest::newRow("sound on, fast") << "1" << "1" << "80" << "100" << "16000";
    // With the sound off the synthesiser keeps its own defaults.
    QTest::newRow("sound off") << "0" << "1" << "50" << "100" << "";
}

void SpeechQueueTest::settingsAtCreation()
{
    QFETCH(QString, soundState);
    QFETCH(QString, readSpeed);
    QFETCH(QString, speed);
    QFETCH(QString, volume);
    QFETCH(QString, sampleRate);
    // Starts from the default settings so only the sound switch and reading speed differ between
    // rows.
    QVariantMap settings = ReceiveOrederSettingTool::defaultSettings();
    settings["soundState"] = soundState;
    settings["receiveOrderReadSpeedType"] = readSpeed;
    storeDriverWithSettings(settings);
    // The synthesiser is read only after the driver and settings are stored, so the queue's
    // parameters reflect this row.
    auto *synth = queue().iFlySpeechSynthesizer();
    QCOMPARE(queue().soundState(), soundState);
    QCOMPARE(synth->parameter("speed"), speed);
    QCOMPARE(synth->parameter("volume"), volume);
    QCOMPARE(synth->parameter("sample_rate"), sampleRate);
}

void SpeechQueueTest::switchOffDropsTexts()
{
    // Only the sound switch is given; with it at "0" the text never enters the queue and nothing
    // is spoken.
    storeDriverWithSettings({{"soundState", "0"}});
    Public::iflySpeekStartPlayTTS("乘客已评价");
    QVERIFY(queue().waitingPlayArray().isEmpty());
    QVERIFY(!queue().iFlySpeechSynthesizer()->isSpeaking());
}

void SpeechQueueTest::textsAreSpokenOneAfterAnother()
{
    // Each sentence now stays in playing() until finishAll, so the test can look at the queue
    // between sentences.
    RecordingAudioPlayer::setAutoFinish(false);
    Public::iflySpeekStartPlayTTS("一");
    Public::iflySpeekStartPlayTTS("二");
    Public::iflySpeekStartPlayTTS("三");
    // All three texts are queued at once, and the first one stays at the head while it is being
    // spoken.
    QCOMPARE(queue().waitingPlayArray(), (QStringList{"一", "二", "三"}));
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    QCOMPARE(engine_->texts(), QStringList{"一"});
    // The engine got the queue's parameters, and the player a WAV of the requested rate.
    QCOMPARE(engine_->requests().first().parameters.sampleRate, 16000);
    QCOMPARE(engine_->requests().first().parameters.speed, 60);
    const QByteArray wav = RecordingAudioPlayer::log().first().data;
    QVERIFY(wav.startsWith("RIFF"));
    // In a standard WAV header the sample rate is the little-endian 32-bit value at byte 24.
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);

    // Finishing the sound reports the head as done: "一" leaves the queue and "二" goes to the
    // engine next.
    RecordingAudioPlayer::finishAll();
    QTRY_COMPARE(engine_->texts(), (QStringList{"一", "二"}));
    QCOMPARE(queue().waitingPlayArray(), (QStringList{"二", "三"}));
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    RecordingAudioPlayer::finishAll();
    QTRY_COMPARE(engine_->texts(), (QStringList{"一", "二", "三"}));
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    RecordingAudioPlayer::finishAll();
    QTRY_VERIFY(queue().waitingPlayArray().isEmpty());
    // One WAV was played for each of the three texts.
    QCOMPARE(RecordingAudioPlayer::playedDataCount(), 3);
}

void SpeechQueueTest::endPlaceSentencePostsOnce()
{
    Public::iflySpeekStartPlayTTS("从天安门到北京站");
    Public::iflySpeekStartPlayTTS("乘客已评价");
    QTRY_VERIFY(queue().waitingPlayArray().isEmpty());
    // Two texts were spoken, but the end-place notification was posted only once.
    QCOMPARE(endPlacePosts_, 1);
}

void SpeechQueueTest::switchTurnedOffMidQueueStillFinishesIt()
{
    Public::iflySpeekStartPlayTTS("一");
    Public::iflySpeekStartPlayTTS("二");
    queue().setIFlySpeechSynthesizerWithState("0", "0"); // the dock turns the sound off
    Public::iflySpeekStartPlayTTS("三");
    QTRY_VERIFY(queue().waitingPlayArray().isEmpty());
    // The texts queued before the switch was turned off are still spoken; "三", added afterwards,
    // is dropped and never reaches the engine.
    QCOMPARE(engine_->texts(), (QStringList{"一", "二"}));
}

void SpeechQueueTest::stopMovesToTheNextText()
{
    RecordingAudioPlayer::setAutoFinish(false);
    Public::iflySpeekStartPlayTTS("一");
    Public::iflySpeekStartPlayTTS("二");
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    queue().stopCurrentSpeeking();
    // Stopping does not pop the head by itself. The text leaves only when the completion report
    // comes in, and then "二" is synthesised.
    QCOMPARE(queue().waitingPlayArray(), (QStringList{"一", "二"})); // until the report comes
    QTRY_COMPARE(queue().waitingPlayArray(), QStringList{"二"});
    QTRY_COMPARE(engine_->texts(), (QStringList{"一", "二"}));
}

void SpeechQueueTest::failedSentenceCountsAsFinished()
{
    // The first request fails. Its failure counts as a completion, so "二" is still spoken, and
    // only one WAV reaches the player.
    engine_->failNext("no voice");
    Public::iflySpeekStartPlayTTS("一");
    Public::iflySpeekStartPlayTTS("二");
    QTRY_VERIFY(queue().waitingPlayArray().isEmpty());
    QCOMPARE(RecordingAudioPlayer::playedDataCount(), 1);
}

void SpeechQueueTest::silentEngineDoesNotStallTheQueue()
{
    ScopedManualClock clock;
    RecordingAudioPlayer::setAutoFinish(false); // the end of the sound is never reported
    const QString first = "您有新的订单";
    Public::iflySpeekStartPlayTTS(first);
    Public::iflySpeekStartPlayTTS("二");
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    // One tenth of a second short of the limit for the first sentence, both texts are still
    // queued. The final 0.1 s reaches the limit and drops the abandoned head.
    clock->advance(KJIFlySpeekerHelper::sentenceTimeLimit(first) - 0.1);
    QCOMPARE(queue().waitingPlayArray().size(), 2);
    clock->advance(0.1);
    QCOMPARE(queue().waitingPlayArray(), QStringList{"二"});
    QTRY_COMPARE(engine_->texts(), (QStringList{first, "二"}));
    // The late report of the abandoned sentence does not take the second one off the queue.
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    // Ten event-loop turns give the abandoned sentence's late report time to arrive; the queue
    // must still hold "二".
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(queue().waitingPlayArray(), QStringList{"二"});
    RecordingAudioPlayer::finishAll();
    QTRY_VERIFY(queue().waitingPlayArray().isEmpty());
}

void SpeechQueueTest::strayReportIsIgnored()
{
    // A report for id 12345 with nothing queued changes nothing.
    queue().onCompleted({}, 12345); // nothing queued
    QVERIFY(queue().waitingPlayArray().isEmpty());
    RecordingAudioPlayer::setAutoFinish(false);
    Public::iflySpeekStartPlayTTS("一");
    // With "一" held in the player, a report for another id leaves "一" at the head.
    queue().onCompleted({}, 12345); // not the sentence being spoken
    QCOMPARE(queue().waitingPlayArray(), QStringList{"一"});
}

void SpeechQueueTest::speedFollowsTheReadingSpeed_data()
{
    QTest::addColumn<QString>("readSpeed");
    QTest::addColumn<QString>("speed");
    QTest::newRow("normal") << "0" << "60";
    QTest::newRow("fast") << "1" << "80";
    // A missing reading speed selects 80, the same as "1".
    QTest::newRow("not given") << QString() << "80";
}

void SpeechQueueTest::speedFollowsTheReadingSpeed()
{
    QFETCH(QString, readSpeed);
    QFETCH(QString, speed);
    // Setting the state directly switches the sound on, and soundState then reads back "1".
    queue().setIFlySpeechSynthesizerWithState("1", readSpeed);
    QCOMPARE(queue().iFlySpeechSynthesizer()->parameter("speed"), speed);
    QCOMPARE(queue().soundState(), QString("1"));
}

QTEST_MAIN(SpeechQueueTest)
#include "tst_speechqueue.moc"
