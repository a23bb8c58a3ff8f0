// The row loops in 16-byte lanes for SSE2 (every x86-64 processor).
#include "render/pixel_paths.h"
#include "platform/instruction_set.h"

#include <immintrin.h>
#include <string.h>

INSTRUCTION_SET_BEGIN("sse2")

constexpr int32_t lane_bytes = 16;
#include "render/pixel_lanes.h"
#include "render/pixel_lanes_x86.h"

const PixelKernels sse2_kernels = {"sse2", fill, stream_fill, blend_row, blend_fixed, rotated, image};

INSTRUCTION_SET_END
