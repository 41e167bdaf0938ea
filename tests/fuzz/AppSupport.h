#pragma once

#include "FuzzSupport.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"

namespace Fuzz {
// The whole app's set-up: widgets, and the sound cues and speech recorded instead of played.
inline void setUpApp()
{
    setUp(true);
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
}
} // namespace Fuzz
