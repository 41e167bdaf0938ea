/*
 * Fakes synthesis for tests. Every request is recorded under a mutex; the engine fails once when
 * failNext was set, and otherwise returns zeroed 16-bit samples whose count grows with the text.
 */
#include "RecordingSpeechEngine.h"

#include <QStringList>
#include <cmath>

SpeechAudio RecordingSpeechEngine::synthesize(const QString &text, const SpeechParameters &parameters,
                                              const std::atomic_bool &cancelled)
{
    SpeechAudio audio;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append({text, parameters});
        if (!failNext_.isEmpty()) {
            audio.error = failNext_;
            failNext_.clear();
            // The pending failure is used up by this request, which has already been recorded.
            return audio;
        }
    }
    if (cancelled.load())
        return audio;
    audio.sampleRate = parameters.sampleRate > 0 ? parameters.sampleRate : kSampleRate;
    // For example, 10 characters at 16000 Hz give ceil(10 × 0.02 × 16000) = 3200 samples, which is
    // 6400 bytes of silence.
    const qsizetype samples = qsizetype(std::ceil(text.size() * kSecondsPerCharacter * audio.sampleRate));
    audio.pcm = QByteArray(samples * 2, '\0');
    return audio;
}

QList<RecordingSpeechEngine::Request> RecordingSpeechEngine::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

QStringList RecordingSpeechEngine::texts() const
{
    QStringList out;
    for (const Request &r : requests())
        out << r.text;
    return out;
}

void RecordingSpeechEngine::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    failNext_.clear();
}

void RecordingSpeechEngine::failNext(const QString &error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failNext_ = error;
}
