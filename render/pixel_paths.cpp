// The plain row loops (the rule as written, and the reference every wider set is tested against) and the choice of set.
#include "render/pixel_paths.h"

static void plain_fill(uint32_t* row, int32_t count, uint32_t colour) {
    for (int32_t x = 0; x < count; x++) row[x] = colour;
}

static void plain_blend(uint32_t* row, int32_t count, const BlendColour* c) {
    for (int32_t x = 0; x < count; x++) row[x] = blend_pixel(row[x], *c);
}

static void plain_rotated(uint32_t* row, int32_t first, int32_t end, const RotatedRow* r) {
    for (int32_t x = first; x < end; x++) {
        float fx = (float)x - r->p0x;
        float a = r->u1x * fx + r->a_row;
        float b = r->u3x * fx + r->b_row;
        if (!(a >= 0.0f && a <= r->len1 && b >= 0.0f && b <= r->len3)) continue;
        row[x] = r->blend ? blend_pixel(row[x], r->translucent) : r->colour;
    }
}

static void plain_image(uint32_t* row, const uint32_t* source, int32_t count, float k) {
    for (int32_t x = 0; x < count; x++) row[x] = blend_image_pixel(row[x], source[x], k);
}

const PixelKernels plain_kernels = {"plain", plain_fill, plain_blend, plain_rotated, plain_image};

static const PixelKernels* const path_kernels[pixel_path_count] = {&plain_kernels, &sse2_kernels, &avx2_kernels,
                                                                   &avx512_kernels};

int32_t pixel_path_available(int32_t path) {
    __builtin_cpu_init();
    switch (path) {
    case PIXEL_PATH_PLAIN: return 1;
    case PIXEL_PATH_SSE2: return __builtin_cpu_supports("sse2") != 0;
    case PIXEL_PATH_AVX2: return __builtin_cpu_supports("avx2") != 0;
    case PIXEL_PATH_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    default: return 0;
    }
}

static int32_t widest_pixel_path() {
    int32_t path = PIXEL_PATH_PLAIN;
    for (int32_t p = 0; p < pixel_path_count; p++) {
        if (pixel_path_available(p)) path = p;
    }
    return path;
}

static int32_t chosen_path = widest_pixel_path();
const PixelKernels* pixel_kernels = path_kernels[chosen_path];

int32_t use_pixel_path(int32_t path) {
    if (!pixel_path_available(path)) return 0;
    chosen_path = path;
    pixel_kernels = path_kernels[path];
    return 1;
}

int32_t current_pixel_path() {
    return chosen_path;
}
