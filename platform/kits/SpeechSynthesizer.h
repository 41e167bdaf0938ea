#pragma once

#include "SpeechEngine.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class AudioPlayer;
class QThreadPool;

struct SpeechError {
    enum Code { None = 0, Interrupted = 1, EngineFailed = 2, PlaybackFailed = 3 };
    int code = None;
    QString description;
};

// Told about the utterances of the synthesiser; every operation is optional.
class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate();
    // Exactly one report for every utterance that startSpeaking() accepted, on the main thread and
    // never from inside startSpeaking() or stopSpeaking().
    virtual void onCompleted(const SpeechError &error, quint64 utterance) {}
};

// The speech synthesiser of the phone: speaks one text at a time. The text is synthesised into a
// buffer on a worker thread and played on the main thread; starting a new text interrupts the one
// being spoken.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    // Parameter names and their scales: "speed" 0..100 (50 normal), "volume" 0..100, "sample_rate"
    // in samples a second (8000..48000).
    static constexpr const char *kSpeed = "speed";
    static constexpr const char *kVolume = "volume";
    static constexpr const char *kSampleRate = "sample_rate";

    static SpeechSynthesizer &sharedInstance();
    // A synthesiser of its own (the navigation kit's voice), beside the shared one.
    explicit SpeechSynthesizer(QObject *parent);

    // The component's start-up with its "appid=..." text. The engine itself loads with the first
    // sentence.
    static void createUtility(const QString &parameters);
    static QString utilityParameters();

    // Tests: the engine that later utterances use; nullptr goes back to espeak.
    static void setEngine(std::shared_ptr<SpeechEngine> engine);

    void setDelegate(SpeechSynthesizerDelegate *delegate) { delegate_ = delegate; }
    SpeechSynthesizerDelegate *delegate() const { return delegate_; }

    // False for an unknown name or a value outside its scale (the parameter keeps its value).
    bool setParameter(const QString &key, const QString &value);
    QString parameter(const QString &key) const;
    SpeechParameters parameters() const { return parameters_; }

    // Returns the utterance's number, which its completion report carries.
    quint64 startSpeaking(const QString &text);
    void stopSpeaking();
    bool isSpeaking() const { return current_ != 0; }
    quint64 currentUtterance() const { return current_; }

    // Back to the state of a new process: no delegate, default parameters, nothing speaking (tests).
    void reset();

    ~SpeechSynthesizer() override;

private:
    void synthesized(quint64 utterance, const SpeechAudio &audio);
    void finish(quint64 utterance, const SpeechError &error);
    AudioPlayer *player();

    SpeechSynthesizerDelegate *delegate_ = nullptr;
    SpeechParameters parameters_;
    QThreadPool *worker_ = nullptr;
    AudioPlayer *player_ = nullptr;
    quint64 nextUtterance_ = 1;
    quint64 current_ = 0;
    quint64 generation_ = 0;
    bool playing_ = false;
    std::shared_ptr<std::atomic_bool> cancelled_;
};
