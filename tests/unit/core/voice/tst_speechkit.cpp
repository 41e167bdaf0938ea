/*
 * Qt Test cases for the speech kit and the audio players: the eSpeak engine, SpeechAudio
 * resampling and WAV output, the synthesizer's completion reports, parameter limits,
 * MediaAudioPlayer over Qt Multimedia, and KJAudioHelper's cues. init resets the shared
 * synthesizer, points its delegate at reports_ and clears the record. cleanup resets it again,
 * clears the engine, uninstalls the recording player and removes any saved account. Tests that
 * install RecordingAudioPlayer inspect what was started through its static counters instead of
 * real sound.
 */
#include "AudioPlayer.h"
#include "KJAudioHelper.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Delegate that records each completion with its error code, its utterance id and whether it
// arrived on the application's main thread.
struct Reports : SpeechSynthesizerDelegate {
    struct Report {
        int code;
        quint64 utterance;
        bool onMainThread;
    };
    QList<Report> got;
    void onCompleted(const SpeechError &error, quint64 utterance) override
    {
        got.append({error.code, utterance, QThread::currentThread() == qApp->thread()});
    }
};
} // namespace

// The speech kit over libespeak-ng and the player over Qt Multimedia, as the product uses them.
class SpeechKitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void espeakSpeaksMandarin();
    void cancelledSynthesisStopsEarly();
    void resamplingKeepsTheDuration();
    void synthesizerReportsEveryUtteranceOnce();
    void parametersStayOnTheirScales_data();
    void parametersStayOnTheirScales();
    // Runs before any other sound of this process: it sees the first one.
    void noAudioOutputIsSaidOnce();
    void shippedCuesPlayToTheirEnd_data();
    void shippedCuesPlayToTheirEnd();
    void playerGoesWhilePlaying();
    void soundStoppedWhilePlayingLeavesTheBackEndQuiet();
    void cueFollowsTheSoundSwitch_data();
    void cueFollowsTheSoundSwitch();

private:
    std::unique_ptr<TestHome> home_;
    Reports reports_;
};

void SpeechKitTest::init()
{
    home_ = std::make_unique<TestHome>();
    SpeechSynthesizer::sharedInstance().reset();
    SpeechSynthesizer::sharedInstance().setDelegate(&reports_);
    reports_.got.clear();
}

void SpeechKitTest::cleanup()
{
    SpeechSynthesizer::sharedInstance().reset();
    SpeechSynthesizer::setEngine(nullptr);
    RecordingAudioPlayer::uninstall();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    home_.reset();
}

void SpeechKitTest::espeakSpeaksMandarin()
{
    EspeakSpeechEngine engine;
    std::atomic_bool cancelled{false};
    SpeechParameters normal;
    normal.speed = 60;
    // At speed 60 with default parameters the result comes back at 22050 Hz.
    const SpeechAudio a = engine.synthesize("乘客已取消订单", normal, cancelled);
    QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
    QCOMPARE(a.sampleRate, 22050);
    // Seven syllables of Mandarin, not seven spelled-out letters or nothing.
    QVERIFY2(a.durationSeconds() > 0.8 && a.durationSeconds() < 4.0, qPrintable(QString::number(a.durationSeconds())));
    // Sums the absolute 16-bit samples, so both an empty buffer and pure silence fail.
    qint64 energy = 0;
    const auto *s = reinterpret_cast<const qint16 *>(a.pcm.constData());
    for (qsizetype i = 0; i < a.pcm.size() / 2; ++i)
        energy += qAbs(s[i]);
    QVERIFY(energy > 0);

    SpeechParameters fast = normal;
    fast.speed = 80;
    fast.sampleRate = 16000;
    const SpeechAudio b = engine.synthesize("乘客已取消订单", fast, cancelled);
    QCOMPARE(b.sampleRate, 16000);
    // A higher speed at a lower sample rate must still give a shorter duration, because duration
    // is measured in seconds, not in bytes.
    QVERIFY(b.durationSeconds() < a.durationSeconds());
    QVERIFY(EspeakSpeechEngine::rateForSpeed(80) > EspeakSpeechEngine::rateForSpeed(60));
    // Speed 50 maps to an eSpeak rate of 175 words per minute, and the rate rises with speed.
    QCOMPARE(EspeakSpeechEngine::rateForSpeed(50), 175);
}

void SpeechKitTest::cancelledSynthesisStopsEarly()
{
    EspeakSpeechEngine engine;
    std::atomic_bool cancelled{true};
    // A flag already set means nothing is synthesized, and cancelling is not reported as an error.
    const SpeechAudio a = engine.synthesize("您有新的即时订单", {}, cancelled);
    QVERIFY(a.pcm.isEmpty());
    QVERIFY(a.error.isEmpty());
}

void SpeechKitTest::resamplingKeepsTheDuration()
{
    SpeechAudio a;
    a.sampleRate = 22050;
    // One second at 22050 Hz: 44100 bytes of 0x10, so every sample is 0x1010.
    a.pcm = QByteArray(22050 * 2, '\x10');
    const SpeechAudio b = a.resampled(16000);
    QCOMPARE(b.sampleRate, 16000);
    // One second at 16000 Hz is 16000 samples, or 32000 bytes. A constant signal must stay 0x1010
    // after resampling, checked here at byte 100.
    QCOMPARE(b.pcm.size(), 16000 * 2);
    QCOMPARE(qFromLittleEndian<qint16>(b.pcm.constData() + 100), qint16(0x1010));
    const QByteArray wav = b.toWav();
    // toWav prefixes a 44-byte header: bytes 8 to 15 hold "WAVEfmt ", and bytes 40 to 43 hold the
    // data size.
    QCOMPARE(wav.size(), 44 + b.pcm.size());
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(b.pcm.size()));
}

void SpeechKitTest::synthesizerReportsEveryUtteranceOnce()
{
    RecordingAudioPlayer::install();
    // With auto-finish off, a started sound stays playing until finishAll, so the interruption can
    // be watched.
    RecordingAudioPlayer::setAutoFinish(false);
    auto &synth = SpeechSynthesizer::sharedInstance();
    const quint64 first = synth.startSpeaking("您有新的预约订单");
    const quint64 second = synth.startSpeaking("乘客已评价"); // interrupts the first
    QVERIFY(first != second);
    QTRY_COMPARE(RecordingAudioPlayer::playing().size(), 1);
    QCOMPARE(RecordingAudioPlayer::playedDataCount(), 1); // the first never reached the player
    // Only the interrupted first utterance has been reported so far, with code Interrupted.
    QCOMPARE(reports_.got.size(), 1);
    QCOMPARE(reports_.got[0].utterance, first);
    QCOMPARE(reports_.got[0].code, int(SpeechError::Interrupted));
    RecordingAudioPlayer::finishAll();
    QTRY_COMPARE(reports_.got.size(), 2);
    QCOMPARE(reports_.got[1].utterance, second);
    QCOMPARE(reports_.got[1].code, int(SpeechError::None));
    QVERIFY(reports_.got[0].onMainThread && reports_.got[1].onMainThread);
    QVERIFY(!synth.isSpeaking());

    const quint64 third = synth.startSpeaking("三");
    // Two stops in a row must produce a single report, and it arrives later from the event loop.
    synth.stopSpeaking();
    synth.stopSpeaking();
    QCOMPARE(reports_.got.size(), 2); // never from inside the call
    QTRY_COMPARE(reports_.got.size(), 3);
    QCOMPARE(reports_.got[2].utterance, third);
    // Extra event-loop turns prove that no duplicate report follows.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(reports_.got.size(), 3);
    // The count is still 1, so the third utterance never reached the player.
    QCOMPARE(RecordingAudioPlayer::playedDataCount(), 1);
}

void SpeechKitTest::parametersStayOnTheirScales_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("speed 80") << "speed" << "80" << true;
    QTest::newRow("speed 101") << "speed" << "101" << false;
    QTest::newRow("volume 100") << "volume" << "100" << true;
    QTest::newRow("volume text") << "volume" << "loud" << false;
    QTest::newRow("sample rate 16000") << "sample_rate" << "16000" << true;
    QTest::newRow("sample rate 100") << "sample_rate" << "100" << false;
    QTest::newRow("unknown") << "pitch" << "50" << false;
}

void SpeechKitTest::parametersStayOnTheirScales()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    auto &synth = SpeechSynthesizer::sharedInstance();
    const QString before = synth.parameter(key);
    QCOMPARE(synth.setParameter(key, value), accepted);
    // A rejected value leaves the earlier value in place.
    QCOMPARE(synth.parameter(key), accepted ? value : before);
}

namespace {
// Collects "category: message" lines while keepLogged is installed as the Qt message handler.
QStringList loggedWhilePlaying;
void keepLogged(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    loggedWhilePlaying << QStringLiteral("%1: %2").arg(QLatin1String(context.category), message);
}
} // namespace

// On a machine without an audio output (a server, CI) the first sound says so in one line, and
// that is all the log gets: no sound-server or media back-end warnings; the sounds still end.
void SpeechKitTest::noAudioOutputIsSaidOnce()
{
    // On a machine with an output the notice is never logged, so there is nothing to check.
    if (!QMediaDevices::audioOutputs().isEmpty())
        QSKIP("this machine has an audio output");
    loggedWhilePlaying.clear();
    const auto previous = qInstallMessageHandler(keepLogged);
    // Two cues are played, but only one line may be logged, which shows the notice is given once
    // per process.
    for (const char *cue : {"take_suc", "order_complete"}) {
        MediaAudioPlayer player;
        QSignalSpy finished(&player, &AudioPlayer::finished);
        QVERIFY(player.playFile(KJAudioHelper::resourcePath(cue)));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    }
    // The earlier handler is restored before comparing, so a failure's own output is not captured.
    qInstallMessageHandler(previous);
    QCOMPARE(loggedWhilePlaying, QStringList{QStringLiteral("ouxun.audio: no audio output: sounds play silently")});
}

void SpeechKitTest::shippedCuesPlayToTheirEnd_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"take_suc", "order_complete", "new_now_order", "new_reserva_order"})
        QTest::newRow(name) << QString(name);
}

// Through GStreamer with no audio device: each cue decodes and reaches its end.
void SpeechKitTest::shippedCuesPlayToTheirEnd()
{
    QFETCH(QString, name);
    MediaAudioPlayer player;
    QSignalSpy finished(&player, &AudioPlayer::finished);
    QVERIFY(player.playFile(KJAudioHelper::resourcePath(name)));
    QVERIFY(player.isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    // The finished signal's first argument is true when the cue reached its end.
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!player.isPlaying());
    // A resource that does not exist is refused at once.
    QVERIFY(!player.playFile(":/sounds/no_such_cue.mp3"));
}

// A pop-up closed while its cue plays takes its player with it: the media back end must be left
// whole, at any point of the cue's start-up.
void SpeechKitTest::playerGoesWhilePlaying()
{
    SpeechAudio speech;
    speech.sampleRate = 16000;
    speech.pcm = QByteArray(16000 * 2, '\x10');
    // Each player is destroyed after 0, 30, 100 and 400 ms, for both a cue file and in-memory WAV
    // data. The test passes if the process survives.
    for (int wait : {0, 30, 100, 400}) {
        for (bool cue : {true, false}) {
            auto player = std::make_unique<MediaAudioPlayer>();
            QVERIFY(cue ? player->playFile(KJAudioHelper::resourcePath(QStringLiteral("new_now_order")))
                        : player->playData(speech.toWav()));
            QTest::qWait(wait);
            player.reset();
        }
    }
    // and once its sound has ended
    auto player = std::make_unique<MediaAudioPlayer>();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    QVERIFY(player->playData(speech.toWav()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    player.reset();
}

// Speech or a cue cut off by the next order: the player lives on for the next sound, and the media
// back end must not be left pushing the old sound into its stopped stream (it warns when it does).
void SpeechKitTest::soundStoppedWhilePlayingLeavesTheBackEndQuiet()
{
    SpeechAudio speech;
    speech.sampleRate = 16000;
    // 16000 samples per second times 2 bytes times 2 seconds.
    speech.pcm = QByteArray(16000 * 2 * 2, '\x10'); // 2 s
    MediaAudioPlayer player;
    QVERIFY(player.playData(speech.toWav())); // the once-only audio-output notice comes before the check
    // This first play and stop happens before the handler is installed, so the notice is not
    // counted.
    player.stop();
    loggedWhilePlaying.clear();
    const auto previous = qInstallMessageHandler(keepLogged);
    // Each round cuts speech and then a cue short at a different point and waits for leftovers,
    // and the log must stay empty throughout.
    for (int wait : {100, 300, 600}) {
        QVERIFY(player.playData(speech.toWav()));
        QTest::qWait(wait);
        player.stop();
        QTest::qWait(200);
        QVERIFY(player.playFile(KJAudioHelper::resourcePath(QStringLiteral("new_reserva_order"))));
        QTest::qWait(wait);
        player.stop();
        QTest::qWait(200); // what the back end had queued runs here
    }
    qInstallMessageHandler(previous);
    QCOMPARE(loggedWhilePlaying, QStringList());
}

void SpeechKitTest::cueFollowsTheSoundSwitch_data()
{
    QTest::addColumn<QString>("soundState");
    QTest::addColumn<QStringList>("played");
    // With sound on, every cue started is recorded, including the one that was replaced. With
    // sound off, none is.
    QTest::newRow("on") << "1" << QStringList{"take_suc", "order_complete"};
    QTest::newRow("off") << "0" << QStringList{};
}

void SpeechKitTest::cueFollowsTheSoundSwitch()
{
    QFETCH(QString, soundState);
    QFETCH(QStringList, played);
    RecordingAudioPlayer::install();
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = "57";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    // Driver 57 is saved as the account, and the sound switch is read from that driver's settings.
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource({{"soundState", soundState}}, "57");

    struct Delegate : KJAudioHelperDelegate {
        int finished = 0;
        void playerDidFinishPlayAudio() override { ++finished; }
    } delegate;
    KJAudioHelper helper;
    helper.setDelegate(&delegate);
    helper.playMp3WithName("take_suc");
    helper.playMp3WithName("order_complete"); // replaces the first
    // A cue name with no resource is not recorded as played.
    helper.playMp3WithName("no_such_cue");
    QCOMPARE(RecordingAudioPlayer::playedCues(), played);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(delegate.finished, 0); // the replaced cues and the missing one report nothing
    helper.playMp3WithName("take_suc");
    // With nothing left to replace it, this cue finishes, and the delegate hears of it only when
    // sound is on.
    QTRY_COMPARE(delegate.finished, soundState == "1" ? 1 : 0);
}

QTEST_MAIN(SpeechKitTest)
#include "tst_speechkit.moc"
