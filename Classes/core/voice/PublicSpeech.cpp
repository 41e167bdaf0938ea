/*
 * Routes Public's text-to-speech call into the shared speech queue.
 */
#include "KJIFlySpeekerHelper.h"
#include "Public.h"

void Public::iflySpeekStartPlayTTS(const QString &text) { KJIFlySpeekerHelper::sharedInstance().startPlayWithWords(text); }
