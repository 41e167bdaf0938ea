// Build-time tool: speaks each passenger voice clip with espeak-ng and writes it as a 16-bit mono WAV
// file into the folder given as the only argument.
#include "VoiceClips.h"

#include <espeak-ng/speak_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Global because the synthesis callback below has no other way to reach it. Cleared before each
// clip and filled by collect.
std::vector<short> samples;

// Called during synthesis with chunks of 16-bit samples; wav may be null or count zero, and those
// calls add nothing. Returning 0 lets synthesis go on.
int collect(short *wav, int count, espeak_EVENT *)
{
    if (wav && count > 0)
        samples.insert(samples.end(), wav, wav + count);
    return 0;
}

// Little-endian, as WAV requires: 0x12345678 is written as 78 56 34 12.
void put32(std::vector<unsigned char> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put16(std::vector<unsigned char> &out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Writes a 44-byte PCM header followed by the samples. The RIFF size is the file size minus 8,
// which is 36 header bytes plus the data. Byte rate is rate × 2 and block align is 2, for one
// 16-bit channel.
bool writeWav(const std::string &path, const std::vector<short> &pcm, int rate)
{
    std::vector<unsigned char> out;
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (short s : pcm)
        put16(out, static_cast<uint16_t>(s));
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose is checked too, because buffered write errors can surface only when the file closes.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Synchronous output returns the samples through the callback instead of playing them; the
    // returned value is the sample rate.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0 || espeak_SetVoiceByName("cmn-latn-pinyin") != EE_OK) {
        std::fprintf(stderr, "espeak-ng with the cmn-latn-pinyin voice is not available\n");
        return 1;
    }
    espeak_SetSynthCallback(collect);
    espeak_SetParameter(espeakRATE, 150, 0);
    for (const auto &clip : OuxunOperator::kVoiceClips) {
        samples.clear();
        // The length given includes the terminating NUL of the UTF-8 text.
        espeak_Synth(clip.text, std::strlen(clip.text) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        espeak_Synchronize();
        // A little silence before and after, as a recording would have.
        std::vector<short> pcm(static_cast<size_t>(rate / 5), 0);
        pcm.insert(pcm.end(), samples.begin(), samples.end());
        pcm.insert(pcm.end(), static_cast<size_t>(rate / 5), 0);
        const std::string path = std::string(argv[1]) + "/" + clip.name + ".wav";
        // A clip that produced no speech fails, even though its padding alone would make a valid
        // file.
        if (samples.empty() || !writeWav(path, pcm, rate)) {
            std::fprintf(stderr, "cannot synthesise or write %s\n", path.c_str());
            return 1;
        }
    }
    espeak_Terminate();
    return 0;
}
