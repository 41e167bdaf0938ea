#pragma once

#include "SpeechEngine.h"

#include <QList>
#include <mutex>

// A speech engine for tests: records every text it is asked to say with its parameters and returns
// silence of a length that grows with the text, so the whole speaking road runs without espeak.
class RecordingSpeechEngine : public SpeechEngine {
public:
    struct Request {
        QString text;
        SpeechParameters parameters;
    };
    static constexpr int kSampleRate = 16000;
    static constexpr double kSecondsPerCharacter = 0.02;

    SpeechAudio synthesize(const QString &text, const SpeechParameters &parameters,
                           const std::atomic_bool &cancelled) override;

    QList<Request> requests() const;
    QStringList texts() const;
    void clear();
    // The next synthesis fails with this error text (once).
    void failNext(const QString &error);

private:
    mutable std::mutex mutex_;
    QList<Request> requests_;
    QString failNext_;
};
