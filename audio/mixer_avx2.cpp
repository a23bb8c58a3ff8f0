// The mixer's wide lanes for AVX2: eight frames at a time.
#include "audio/voice_block.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>
#include <utility>

INSTRUCTION_SET_BEGIN("avx2")

constexpr int32_t mix_lane_frames = 8;
#include "audio/mixer_lanes.h"

int32_t play_frames_avx2(VoiceBlock* block, int16_t* mix, int32_t frames) { return play_lanes(block, mix, frames); }

INSTRUCTION_SET_END
