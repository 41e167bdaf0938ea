/*
 * Speaks one utterance at a time: startSpeaking stops any current one, numbers the new one and
 * hands the text to a one-thread pool where the installed engine synthesises it. The audio comes
 * back through a queued call to synthesized, which plays it as WAV, and finish ends the utterance
 * and queues its report to the delegate. Utterance numbers, a shared cancel flag and a generation
 * counter let work from a stopped utterance or a reset be dropped.
 */
#include "SpeechSynthesizer.h"

#include "AudioPlayer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {
std::shared_ptr<SpeechEngine> &installedEngine()
{
    static std::shared_ptr<SpeechEngine> engine;
    return engine;
}

std::shared_ptr<SpeechEngine> currentEngine()
{
    // The espeak engine is created on first use, including after setEngine(nullptr) cleared the
    // installed one.
    if (!installedEngine())
        installedEngine() = std::make_shared<EspeakSpeechEngine>();
    return installedEngine();
}

QString &utilityText()
{
    static QString text;
    return text;
}

bool readInt(const QString &value, int low, int high, int *out)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    // Non-numeric or out-of-range values leave *out untouched; e.g. speed "120" returns false and
    // the speed keeps its value.
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}
} // namespace

SpeechSynthesizerDelegate::~SpeechSynthesizerDelegate() = default;

SpeechSynthesizer &SpeechSynthesizer::sharedInstance()
{
    // Owned by the application, so that the worker and the player end before it does.
    static QPointer<SpeechSynthesizer> instance;
    if (!instance) {
        instance = new SpeechSynthesizer(QCoreApplication::instance());
    }
    return *instance;
}

SpeechSynthesizer::SpeechSynthesizer(QObject *parent) : QObject(parent)
{
    worker_ = new QThreadPool(this);
    worker_->setMaxThreadCount(1); // one engine, one sentence at a time
    // An expiry of -1 keeps the worker thread alive between sentences instead of letting it
    // expire.
    worker_->setExpiryTimeout(-1);
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    // Cancelling first lets a running synthesis stop early, so waitForDone does not wait out the
    // whole sentence.
    if (cancelled_)
        cancelled_->store(true);
    worker_->waitForDone();
}

void SpeechSynthesizer::createUtility(const QString &parameters)
{
    // Only the parameters: the engine and its voice data load with the first sentence, on the
    // worker, so that a start-up without orders never pays for them.
    utilityText() = parameters;
}

QString SpeechSynthesizer::utilityParameters() { return utilityText(); }

void SpeechSynthesizer::setEngine(std::shared_ptr<SpeechEngine> engine) { installedEngine() = std::move(engine); }

bool SpeechSynthesizer::setParameter(const QString &key, const QString &value)
{
    if (key == QLatin1String(kSpeed))
        return readInt(value, 0, 100, &parameters_.speed);
    if (key == QLatin1String(kVolume))
        return readInt(value, 0, 100, &parameters_.volume);
    if (key == QLatin1String(kSampleRate))
        return readInt(value, 8000, 48000, &parameters_.sampleRate);
    return false;
}

QString SpeechSynthesizer::parameter(const QString &key) const
{
    if (key == QLatin1String(kSpeed))
        return QString::number(parameters_.speed);
    if (key == QLatin1String(kVolume))
        return QString::number(parameters_.volume);
    if (key == QLatin1String(kSampleRate))
        return parameters_.sampleRate > 0 ? QString::number(parameters_.sampleRate) : QString();
    return QString();
}

AudioPlayer *SpeechSynthesizer::player()
{
    if (!player_) {
        player_ = AudioPlayer::create(this);
        // The end of playback counts only while a sentence is playing, so a finished signal after
        // stopSpeaking is ignored.
        connect(player_, &AudioPlayer::finished, this, [this](bool successfully) {
            if (!current_ || !playing_)
                return;
            finish(current_, successfully ? SpeechError{}
                                          : SpeechError{SpeechError::PlaybackFailed,
                                                        QStringLiteral("the sentence could not be played")});
        });
    }
    return player_;
}

quint64 SpeechSynthesizer::startSpeaking(const QString &text)
{
    // The earlier utterance is reported as Interrupted before the new number is given out.
    if (current_)
        stopSpeaking();
    const quint64 utterance = nextUtterance_++;
    current_ = utterance;
    playing_ = false;
    cancelled_ = std::make_shared<std::atomic_bool>(false);

    auto engine = currentEngine();
    // Parameters, engine and flag are captured by value, so later setParameter or setEngine calls
    // do not affect this sentence.
    const SpeechParameters parameters = parameters_;
    auto cancelled = cancelled_;
    QPointer<SpeechSynthesizer> self(this);
    worker_->start([engine, text, parameters, cancelled, utterance, self] {
        SpeechAudio audio = engine->synthesize(text, parameters, *cancelled);
        // Nothing is posted once stopped or destroyed; the check on the main thread covers
        // destruction while the call waits.
        if (cancelled->load() || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [self, utterance, audio] {
                if (self)
                    self->synthesized(utterance, audio);
            },
            Qt::QueuedConnection);
    });
    return utterance;
}

void SpeechSynthesizer::synthesized(quint64 utterance, const SpeechAudio &audio)
{
    // A sentence replaced or stopped while it was synthesising arrives here with an old number and
    // is dropped.
    if (utterance != current_)
        return;
    if (!audio.error.isEmpty()) {
        finish(utterance, {SpeechError::EngineFailed, audio.error});
        return;
    }
    if (audio.pcm.isEmpty()) {
        finish(utterance, {}); // nothing to say
        return;
    }
    // Set first so that the player's finished signal, even one raised inside playData, is taken as
    // this sentence's end.
    playing_ = true;
    if (!player()->playData(audio.toWav())) {
        playing_ = false;
        finish(utterance, {SpeechError::PlaybackFailed, QStringLiteral("the sentence could not be played")});
    }
}

void SpeechSynthesizer::stopSpeaking()
{
    if (!current_)
        return;
    if (cancelled_)
        cancelled_->store(true);
    if (playing_ && player_)
        player_->stop();
    finish(current_, {SpeechError::Interrupted, QStringLiteral("stopped")});
}

// The utterance ends now; its report reaches the delegate on the next pass of the event loop.
void SpeechSynthesizer::finish(quint64 utterance, const SpeechError &error)
{
    if (utterance != current_)
        return;
    // Cleared before the report is queued, so isSpeaking is false as soon as the utterance ends
    // and a later finish for it does nothing.
    current_ = 0;
    playing_ = false;
    QPointer<SpeechSynthesizer> self(this);
    // The report carries the generation at the time of finishing; a reset in between bumps it and
    // the report is dropped.
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this, [self, utterance, error, generation] {
            if (self && self->generation_ == generation && self->delegate_)
                self->delegate_->onCompleted(error, utterance);
        },
        Qt::QueuedConnection);
}

void SpeechSynthesizer::reset()
{
    if (cancelled_)
        cancelled_->store(true);
    if (player_)
        player_->stop();
    current_ = 0;
    playing_ = false;
    ++generation_; // reports still queued belong to the old state
    delegate_ = nullptr;
    parameters_ = SpeechParameters();
    // A player made by an earlier test's factory must not outlive it.
    delete player_;
    player_ = nullptr;
}
