#pragma once

#include "SpeechSynthesizer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class Timer;

// The speech queue: speaks queued sentences one after another through the shared speech
// synthesiser, only while the driver's sound switch is on. A finished sentence containing "从"
// posts "shouldPlayEndPlaceAudio" so that the passenger's own voice clip plays next.
class KJIFlySpeekerHelper : public QObject, public SpeechSynthesizerDelegate {
    Q_OBJECT
public:
    static constexpr const char *kShouldPlayEndPlaceAudio = "shouldPlayEndPlaceAudio";
    // A sentence whose end the synthesiser never reports leaves the queue after this long.
    static double sentenceTimeLimit(const QString &text);

    static KJIFlySpeekerHelper &sharedInstance();

    void startPlayWithWords(const QString &text);
    // A null text stands for "not given".
    void setIFlySpeechSynthesizerWithState(const QString &state, const QString &speed);
    void stopCurrentSpeeking();
    void onCompleted(const SpeechError &error, quint64 utterance) override;

    QStringList waitingPlayArray() const { return waitingPlayArray_; }
    QString soundState() const { return soundState_; }
    SpeechSynthesizer *iFlySpeechSynthesizer() const { return synthesizer_.data(); }

    // Drops the queue and makes it again as at first use (tests).
    static void resetSharedInstance();

private:
    KJIFlySpeekerHelper();
    void speakFirst();
    void completeFirst();

    QPointer<SpeechSynthesizer> synthesizer_;
    QStringList waitingPlayArray_;
    QString soundState_;
    quint64 utterance_ = 0;   // the synthesiser's number for the sentence now spoken
    QPointer<Timer> limit_;
};
