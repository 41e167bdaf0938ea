/*
 * Provides the PCM helpers of SpeechAudio and the espeak engine. synthesize takes one process-wide
 * lock, loads espeak on first use, sets rate and volume, and runs a synchronous synthesis whose
 * callback appends samples to a per-call collector. The samples become the PCM, resampled when a
 * rate is asked for. A failed load is remembered, so later calls fail at once.
 */
#include "SpeechEngine.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <espeak-ng/speak_lib.h>
#include <mutex>
#include <vector>

SpeechEngine::~SpeechEngine() = default;

double SpeechAudio::durationSeconds() const
{
    // Two bytes per sample: 32000 bytes at 16000 Hz last one second; a rate of 0 gives 0 instead
    // of dividing by zero.
    return sampleRate > 0 ? double(pcm.size() / 2) / sampleRate : 0.0;
}

SpeechAudio SpeechAudio::resampled(int rate) const
{
    if (rate <= 0 || sampleRate <= 0 || rate == sampleRate || pcm.size() < 4)
        return *this;
    const auto *in = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype inCount = pcm.size() / 2;
    // Rounded length, at least one sample; e.g. 22050 samples at 22050 Hz taken to 16000 Hz give
    // 16000 samples, stepping 1.378 input samples per output sample.
    const qsizetype outCount = std::max<qsizetype>(1, qsizetype(std::llround(double(inCount) * rate / sampleRate)));
    SpeechAudio out;
    out.sampleRate = rate;
    out.pcm.resize(outCount * 2);
    auto *dst = reinterpret_cast<qint16 *>(out.pcm.data());
    const double step = double(sampleRate) / rate;
    for (qsizetype i = 0; i < outCount; ++i) {
        const double pos = i * step;
        // Both neighbours are clamped to the last sample, so positions past the end repeat it
        // instead of reading past the buffer.
        const qsizetype k = std::min<qsizetype>(qsizetype(pos), inCount - 1);
        const qsizetype k1 = std::min<qsizetype>(k + 1, inCount - 1);
        // E.g. pos 2.75 mixes a quarter of sample 2 with three quarters of sample 3.
        const double frac = pos - double(k);
        const double a = qFromLittleEndian(in[k]);
        const double b = qFromLittleEndian(in[k1]);
        dst[i] = qToLittleEndian(qint16(std::lround(a + (b - a) * frac)));
    }
    return out;
}

QByteArray SpeechAudio::toWav() const
{
    QByteArray wav;
    wav.reserve(44 + pcm.size());
    auto u32 = [&wav](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char *>(&le), 4);
    };
    auto u16 = [&wav](quint16 v) {
        const quint16 le = qToLittleEndian(v);
        wav.append(reinterpret_cast<const char *>(&le), 2);
    };
    wav.append("RIFF", 4);
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // data.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(sampleRate));
    // Byte rate and block align for one channel of 16-bit samples: two bytes per sample.
    u32(quint32(sampleRate * 2));
    u16(2);
    u16(16);
    wav.append("data", 4);
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

namespace {
// espeak keeps global state: every call into it goes through this lock.
std::mutex espeakMutex;
int espeakRate = 0; // the engine's sample rate once loaded, -1 when loading failed

struct Collector {
    std::vector<short> samples;
    const std::atomic_bool *cancelled = nullptr;
};

int collect(short *wav, int count, espeak_EVENT *events)
{
    // The collector arrives as the user data of the event list given to espeak_Synth; a callback
    // without it does nothing.
    auto *collector = events ? static_cast<Collector *>(events->user_data) : nullptr;
    if (!collector)
        return 0;
    if (collector->cancelled && collector->cancelled->load())
        return 1; // abort the synthesis
    if (wav && count > 0)
        collector->samples.insert(collector->samples.end(), wav, wav + count);
    return 0;
}

bool loadLocked()
{
    if (espeakRate == 0) {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0 || espeak_SetVoiceByName(EspeakSpeechEngine::kVoice) != EE_OK) {
            espeakRate = -1;
        } else {
            espeak_SetSynthCallback(collect);
            espeakRate = rate;
        }
    }
    return espeakRate > 0;
}
} // namespace

int EspeakSpeechEngine::rateForSpeed(int speed)
{
    // Linear around the engine's normal pace: 50 is 175 words a minute, 0 is 80 and 100 is 270.
    const int s = std::clamp(speed, 0, 100);
    // E.g. speed 30 gives 80 + 57 = 137 words a minute; the result is still kept within espeak's
    // minimum and maximum.
    return std::clamp(int(std::lround(80 + s * 1.9)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
}

bool EspeakSpeechEngine::load()
{
    std::lock_guard<std::mutex> lock(espeakMutex);
    return loadLocked();
}

SpeechAudio EspeakSpeechEngine::synthesize(const QString &text, const SpeechParameters &parameters,
                                           const std::atomic_bool &cancelled)
{
    // Held for the whole synthesis, since rate and volume are global espeak settings that another
    // call could change mid-sentence.
    std::lock_guard<std::mutex> lock(espeakMutex);
    SpeechAudio audio;
    if (!loadLocked()) {
        audio.error = QStringLiteral("the speech engine or its voice %1 is not installed").arg(kVoice);
        return audio;
    }
    audio.sampleRate = espeakRate;
    espeak_SetParameter(espeakRATE, rateForSpeed(parameters.speed), 0);
    espeak_SetParameter(espeakVOLUME, std::clamp(parameters.volume, 0, 100), 0);

    Collector collector;
    collector.cancelled = &cancelled;
    const QByteArray utf8 = text.toUtf8();
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size() + 1), 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, &collector);
    // A cancelled synthesis returns no samples and no error, whatever espeak_Synth returned.
    if (cancelled.load())
        return audio;
    if (result != EE_OK) {
        audio.error = QStringLiteral("speech synthesis failed (%1)").arg(int(result));
        return audio;
    }
    audio.pcm = QByteArray(reinterpret_cast<const char *>(collector.samples.data()),
                           qsizetype(collector.samples.size() * sizeof(short)));
    if (parameters.sampleRate > 0)
        audio = audio.resampled(parameters.sampleRate);
    return audio;
}
