// The row loops in 16-byte lanes for SSE2 (every x86-64 processor).
#include "render/pixel_paths.h"

#include <immintrin.h>
#include <string.h>

#pragma GCC push_options
#pragma GCC target("sse2")

constexpr int32_t lane_bytes = 16;
#include "render/pixel_lanes.h"

const PixelKernels sse2_kernels = {"sse2", fill, stream_fill, blend_row, blend_fixed, rotated, image};

#pragma GCC pop_options
