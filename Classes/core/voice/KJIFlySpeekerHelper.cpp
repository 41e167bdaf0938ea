/*
 * A single speech queue. startPlayWithWords appends text and starts speaking only when the queue
 * was empty. Each sentence ends either through onCompleted with the matching utterance number or
 * through a timer, and both paths go to completeFirst, which drops the head and speaks the next
 * sentence. The sound switch and speed come from the current driver's settings at construction, or
 * from values passed in explicitly.
 */
#include "KJIFlySpeekerHelper.h"

#include "Clock.h"
#include "NotificationCenter.h"
#include "ReceiveOrederSettingTool.h"

namespace {
KJIFlySpeekerHelper *sharedQueue = nullptr;

QString speedFor(const QString &readSpeed)
{
    // "0" gives speed 60. Any other value, including a null or empty text, gives 80.
    return readSpeed == QLatin1String("0") ? QStringLiteral("60") : QStringLiteral("80");
}
} // namespace

// For example, a 10-character sentence gets 5 + 0.5 * 10 = 10 seconds.
double KJIFlySpeekerHelper::sentenceTimeLimit(const QString &text) { return 5.0 + 0.5 * text.size(); }

KJIFlySpeekerHelper &KJIFlySpeekerHelper::sharedInstance()
{
    // Created on the first call and kept until resetSharedInstance deletes it.
    if (!sharedQueue)
        sharedQueue = new KJIFlySpeekerHelper;
    return *sharedQueue;
}

void KJIFlySpeekerHelper::resetSharedInstance()
{
    if (sharedQueue && sharedQueue->synthesizer_)
        sharedQueue->synthesizer_->reset();
    delete sharedQueue;
    sharedQueue = nullptr;
}

KJIFlySpeekerHelper::KJIFlySpeekerHelper()
{
    synthesizer_ = &SpeechSynthesizer::sharedInstance();
    synthesizer_->setDelegate(this);
    setIFlySpeechSynthesizerWithState(QString(), QString());
}

void KJIFlySpeekerHelper::setIFlySpeechSynthesizerWithState(const QString &state, const QString &speed)
{
    // When either value is given, only soundState_ and the speed are set. A null state here leaves
    // soundState_ null, which mutes startPlayWithWords, and a null speed maps to 80.
    if (!state.isNull() || !speed.isNull()) {
        soundState_ = state;
        if (synthesizer_)
            synthesizer_->setParameter(QLatin1String(SpeechSynthesizer::kSpeed), speedFor(speed));
        return;
    }
    const QVariantMap settings = ReceiveOrederSettingTool::instance().currentDriverSettings();
    soundState_ = settings.value(QStringLiteral("soundState")).toString();
    // Parameters are set only when soundState reads as a non-zero number. startPlayWithWords still
    // speaks only for exactly "1", so "2" configures the synthesiser but speaks nothing.
    if (soundState_.trimmed().toInt() != 0) {
        synthesizer_ = &SpeechSynthesizer::sharedInstance();
        synthesizer_->setDelegate(this);
        synthesizer_->setParameter(QLatin1String(SpeechSynthesizer::kSpeed),
                                   speedFor(settings.value(QStringLiteral("receiveOrderReadSpeedType")).toString()));
        synthesizer_->setParameter(QLatin1String(SpeechSynthesizer::kVolume), QStringLiteral("100"));
        synthesizer_->setParameter(QLatin1String(SpeechSynthesizer::kSampleRate), QStringLiteral("16000"));
    }
}

void KJIFlySpeekerHelper::startPlayWithWords(const QString &text)
{
    if (soundState_ != QLatin1String("1"))
        return;
    // Only the call that fills an empty queue starts speech; later sentences wait for
    // completeFirst.
    const bool wasEmpty = waitingPlayArray_.isEmpty();
    waitingPlayArray_.append(text);
    if (wasEmpty)
        speakFirst();
}

void KJIFlySpeekerHelper::speakFirst()
{
    if (limit_)
        limit_->invalidate();
    const QString text = waitingPlayArray_.first();
    if (!synthesizer_)
        return;
    utterance_ = synthesizer_->startSpeaking(text);
    // The synthesiser promises one report per sentence, but a queue that waited for good on a lost
    // report would never speak again.
    const quint64 utterance = utterance_;
    limit_ = after(sentenceTimeLimit(text), this, [this, utterance] {
        // A timer left over from an earlier sentence sees a different utterance_ and does nothing.
        if (utterance != utterance_ || waitingPlayArray_.isEmpty())
            return;
        if (synthesizer_)
            synthesizer_->stopSpeaking();
        completeFirst();
    });
}

void KJIFlySpeekerHelper::stopCurrentSpeeking()
{
    if (synthesizer_)
        synthesizer_->stopSpeaking();
}

void KJIFlySpeekerHelper::onCompleted(const SpeechError &, quint64 utterance)
{
    // Reports of sentences the queue did not start, or gave up waiting for, change nothing.
    if (waitingPlayArray_.isEmpty() || utterance != utterance_)
        return;
    completeFirst();
}

void KJIFlySpeekerHelper::completeFirst()
{
    if (limit_)
        limit_->invalidate();
    // Reset so that a late report for the finished sentence no longer matches utterance_.
    utterance_ = 0;
    // Posted while the sentence is still first, so that a sentence queued by an observer waits.
    if (waitingPlayArray_.first().contains(QStringLiteral("从")))
        NotificationCenter::defaultCenter().post(QLatin1String(kShouldPlayEndPlaceAudio));
    waitingPlayArray_.removeFirst();
    // The next queued sentence starts at once, with its own time limit.
    if (!waitingPlayArray_.isEmpty())
        speakFirst();
}
