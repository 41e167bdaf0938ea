#pragma once

// The passenger voice clips the operator serves: short Mandarin sentences, synthesised into WAV files
// when the operator is built (tools/voicegen.cpp) and compiled into the library as resources.
namespace OuxunOperator {

struct VoiceClipText {
    const char *name;         // file name without ".wav"
    const char *text;         // what the passenger says
    const char *destination;  // the place named in it
};

inline constexpr VoiceClipText kVoiceClips[] = {
    {"xizhan", "师傅您好，我要去北京西站，谢谢。", "北京西站"},
    {"jichang", "我在路口等您，去首都机场三号航站楼。", "首都机场3号航站楼"},
    {"guomao", "师傅，去国贸，麻烦您快一点。", "国贸"},
    {"wangfujing", "您好，我要去王府井，到了给我打电话。", "王府井"},
};

} // namespace OuxunOperator
