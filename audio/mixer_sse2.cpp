// The mixer's wide lanes for SSE2 (every x86-64 processor): four frames at a time.
#include "audio/voice_block.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>
#include <utility>

INSTRUCTION_SET_BEGIN("sse2")

constexpr int32_t mix_lane_frames = 4;
#include "audio/mixer_lanes.h"

int32_t play_frames_sse2(VoiceBlock* block, int16_t* mix, int32_t frames) { return play_lanes(block, mix, frames); }

INSTRUCTION_SET_END
