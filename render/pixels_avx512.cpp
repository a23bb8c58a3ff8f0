// The row loops in 64-byte lanes for AVX-512.
#include "render/pixel_paths.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>

INSTRUCTION_SET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl")

constexpr int32_t lane_bytes = 64;
#include "render/pixel_lanes.h"
#include "render/pixel_lanes_x86.h"

const PixelKernels avx512_kernels = {"avx512", fill, stream_fill, blend_row, blend_fixed, rotated, image};

INSTRUCTION_SET_END
