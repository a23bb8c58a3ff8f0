// The row loops in 32-byte lanes for AVX2.
#include "render/pixel_paths.h"

#include <immintrin.h>
#include <string.h>

// GCC takes the instruction set for what follows from its target pragma, clang from an attribute
// on every function declared after this point.
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

constexpr int32_t lane_bytes = 32;
#include "render/pixel_lanes.h"

const PixelKernels avx2_kernels = {"avx2", fill, stream_fill, blend_row, blend_fixed, rotated, image};

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
