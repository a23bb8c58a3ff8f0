// The row loops in 64-byte lanes for AVX-512.
#include "render/pixel_paths.h"

#include <immintrin.h>
#include <string.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")

constexpr int32_t lane_bytes = 64;
#include "render/pixel_lanes.h"

const PixelKernels avx512_kernels = {"avx512", fill, stream_fill, blend_row, blend_fixed, rotated, image};

#pragma GCC pop_options
