#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

// What one synthesis is asked for, on the synthesiser's own scales: speed 0..100 (50 the engine's
// normal pace), volume 0..100 (100 the engine's normal loudness), and the sample rate of the result.
struct SpeechParameters {
    int speed = 50;
    int volume = 100;
    int sampleRate = 0; // 0: the engine's own rate
};

// Mono 16-bit PCM, little-endian, as an engine makes it.
struct SpeechAudio {
    QByteArray pcm;
    int sampleRate = 0;
    QString error; // empty on success

    double durationSeconds() const;
    // The same sound at another rate (linear interpolation); itself when the rate already matches.
    SpeechAudio resampled(int rate) const;
    // A complete RIFF/WAVE file holding the samples.
    QByteArray toWav() const;
};

// Turns text into sound. Runs on the synthesiser's worker thread, never on the main thread, and
// returns early with no samples once `cancelled` becomes true.
class SpeechEngine {
public:
    virtual ~SpeechEngine();
    virtual SpeechAudio synthesize(const QString &text, const SpeechParameters &parameters,
                                   const std::atomic_bool &cancelled) = 0;
};

// The speaking engine of the product: libespeak-ng with its Mandarin pinyin voice.
class EspeakSpeechEngine : public SpeechEngine {
public:
    static constexpr const char *kVoice = "cmn-latn-pinyin";

    SpeechAudio synthesize(const QString &text, const SpeechParameters &parameters,
                           const std::atomic_bool &cancelled) override;
    // Loads the engine and its voice; false when either is missing. Safe to call more than once.
    static bool load();
    // espeak's words a minute for a speed on the 0..100 scale.
    static int rateForSpeed(int speed);
};
