// The mixer's x86 lanes in a WebAssembly build: never chosen there (mix_path_available says
// so), so they take the frames one by one as play_frames does.
#include "audio/voice_block.h"

int32_t play_frames_sse2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return play_frames(block, mix, frames);
}

int32_t play_frames_avx2(VoiceBlock* block, int16_t* mix, int32_t frames) {
    return play_frames(block, mix, frames);
}
