// The plain set of row loops, the integer form of a translucent colour, and the choice of set.
#include "render/pixel_paths.h"
#include "platform/system.h"

// The plain loops have no store past the caches, so plain_fill takes the stream_fill place too.
const PixelKernels plain_kernels = {"plain", plain_fill, plain_fill, plain_blend, plain_blend_fixed, plain_rotated, plain_image};

// One channel: the largest addend the 16-bit lanes can take with factor is 65535 - (255 × 256 × factor) >> 16.
// Every d bounds the addend from both sides; a candidate holds when the bounds leave room.
static int32_t find_fixed_channel(float keep, float add, uint16_t* factor, uint16_t* addend) {
    int32_t target[256];
    for (int32_t d = 0; d < 256; d++) {
        int32_t v = (int32_t)((float)d * keep + add);
        // The integer form has no mask to wrap a channel to its low 8 bits, so a colour that
        // leaves 0 .. 255 is left to the float loops.
        if (v < 0 || v > 255) return 0;
        target[d] = v;
    }
    int32_t nearest = (int32_t)(keep * 65536.0f + 0.5f);
    const int32_t tries[] = {0, 1, -1, 2, -2, 3, -3};
    for (int32_t t : tries) {
        int64_t k = nearest + t;
        if (k < 0 || k > 65535) continue;
        // This ceiling keeps product plus addend within 65535 at d = 255, since the sixteen-bit
        // add would wrap.
        int64_t low = 0, high = 65535 - ((255 * 256 * k) >> 16);
        for (int32_t d = 0; d < 256 && low <= high; d++) {
            int64_t m = ((int64_t)d * 256 * k) >> 16;
            // The final >> 8 gives target[d] only if m + addend lies in target × 256 .. target ×
            // 256 + 255. With keep 0.5, add 10 and d = 3, target is 11 and m 384, so the addend
            // must lie in 2432 .. 2687.
            int64_t from = (int64_t)target[d] * 256 - m, to = (int64_t)target[d] * 256 + 255 - m;
            if (from > low) low = from;
            if (to < high) high = to;
        }
        if (low > high) continue;
        *factor = (uint16_t)k;
        *addend = (uint16_t)low;
        return 1;
    }
    return 0;
}

// On 0, fixed may be partly written and must not be used.
int32_t find_fixed_blend(const BlendColour& c, FixedBlend* fixed) {
    fixed->factor[3] = fixed->addend[3] = 0;  // the top byte becomes 0
    return find_fixed_channel(c.keep, c.b, &fixed->factor[0], &fixed->addend[0]) &&
           find_fixed_channel(c.keep, c.g, &fixed->factor[1], &fixed->addend[1]) &&
           find_fixed_channel(c.keep, c.r, &fixed->factor[2], &fixed->addend[2]);
}

int32_t pixel_path_available(int32_t path) {
    if (path < 0 || path >= pixel_path_count || !path_kernels[path]) return 0;
    uint32_t features = processor_features();
    switch (path) {
    case PIXEL_PATH_PLAIN: return 1;
    case PIXEL_PATH_SSE2: return (features & processor_sse2) != 0;
    case PIXEL_PATH_AVX2: return (features & processor_avx2) != 0;
    case PIXEL_PATH_AVX512: return (features & processor_avx512) != 0;
    case PIXEL_PATH_SIMD128: return (features & processor_simd128) != 0;
    default: return 0;
    }
}

static int32_t widest_pixel_path() {
    int32_t path = PIXEL_PATH_PLAIN;
    // The highest available number wins, so PixelPath must list a family's sets from narrowest to
    // widest.
    for (int32_t p = 0; p < pixel_path_count; p++) {
        if (pixel_path_available(p)) path = p;
    }
    return path;
}

// Must stay above pixel_kernels, whose initialiser reads it: globals in one file are initialised
// in order.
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
