// The mixer's wide ways on x86 processors, and the instruction set each one needs.
#include "audio/voice_block.h"

const WideMixPath wide_mix_paths[mix_path_count] = {
    {nullptr, 0},
    {play_frames_sse2, processor_sse2},
    {play_frames_avx2, processor_avx2},
};
