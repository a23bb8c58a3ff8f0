// The row loops in WebAssembly's 16-byte lanes (simd128).
#include "render/pixel_paths.h"

#include <string.h>

constexpr int32_t lane_bytes = 16;
#include "render/pixel_lanes.h"

namespace {

// WebAssembly's float-to-integer conversion saturates, which the engines build from several x86
// instructions. A value within 0 .. 2^23 is truncated as a float instead (one instruction), and 2^23
// added moves that whole number into the mantissa's low bits, exactly.
inline u32v channel_bits(f32v v) { return (u32v)(__builtin_elementwise_trunc(v) + 8388608.0f) & 0xffu; }

// The integer blend in 32-bit lanes, channel by channel: fixed_channel's steps on four pixels at once.
void blend_fixed_lanes(uint32_t* row, int32_t n, const FixedBlend* f) {
    u32v factor[3], addend[3];
    for (int32_t c = 0; c < 3; c++) {
        factor[c] = u32v{} + (uint32_t)f->factor[c];
        addend[c] = u32v{} + (uint32_t)f->addend[c];
    }
    int32_t x = 0;
    for (; x + count <= n; x += count) {
        u32v d = load(row + x);
        u32v out = u32v{};
        for (int32_t c = 0; c < 3; c++) {
            u32v value = (d >> (8 * c)) & 0xffu;
            out |= (((((value << 8) * factor[c]) >> 16) + addend[c]) >> 8) << (8 * c);
        }
        store(row + x, out);
    }
    plain_blend_fixed(row + x, n - x, f);
}

}  // namespace

// WebAssembly has no stores past the caches: the streaming fill is the fill.
const PixelKernels simd128_kernels = {"simd128", fill_lanes, fill_lanes, blend_row, blend_fixed_lanes, rotated, image};
