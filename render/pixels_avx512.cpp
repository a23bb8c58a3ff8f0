// The row loops in 64-byte lanes for AVX-512.
#include "render/pixel_paths.h"

#include <immintrin.h>
#include <string.h>

// GCC takes the instruction set for what follows from its target pragma, clang from an attribute
// on every function declared after this point.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
#endif

constexpr int32_t lane_bytes = 64;
#include "render/pixel_lanes.h"

const PixelKernels avx512_kernels = {"avx512", fill, stream_fill, blend_row, blend_fixed, rotated, image};

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
