// The row loops in 32-byte lanes for AVX2.
#include "render/pixel_paths.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>

INSTRUCTION_SET_BEGIN("avx2")

constexpr int32_t lane_bytes = 32;
#include "render/pixel_lanes.h"
#include "render/pixel_lanes_x86.h"

const PixelKernels avx2_kernels = {"avx2", fill, stream_fill, blend_row, blend_fixed, rotated, image};

INSTRUCTION_SET_END
