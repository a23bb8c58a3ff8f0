// Inside the renderer: what every primitive shares (the drawable test, pixel truncation, clipping,
// channel reads and the tally scope).
#pragma once

#include "render/render.h"

// 1 when back_buffer has pixels and a non-zero size. Every primitive checks it before the view scale.
int32_t back_buffer_drawable();

// Far enough off the screen for any shape, small enough that edge arithmetic in int32 never overflows.
constexpr float pixel_coordinate_limit = 268435456.0f;  // 2^28

// A float pixel coordinate truncated toward zero, held within +-2^28 first (NaN counts as far left),
// so a shape far off the screen stays off it and the conversion stays defined.
inline int32_t trunc_to_pixel(float v) {
    if (!(v > -pixel_coordinate_limit)) return -(int32_t)pixel_coordinate_limit;
    if (v > pixel_coordinate_limit) return (int32_t)pixel_coordinate_limit;
    return (int32_t)v;
}

// world_to_screen at the view scale s already found: a primitive finds the scale once for all its points.
inline Vec2 screen_point(Vec2 p, float s) {
    float w = (float)back_buffer.width;
    float h = (float)back_buffer.height;
    return Vec2{s * (p.x - shake_offset.x) + w * 0.5f, s * (p.y - shake_offset.y) + h * 0.5f};
}

// v held to low .. high.
inline int32_t clamp_int(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

// Cuts pixel edges (columns x0 .. x1-1, rows y0 .. y1-1) to the back buffer; 0 when no pixel is left.
inline int32_t clip_to_back_buffer(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    *x0 = clamp_int(*x0, 0, back_buffer.width);
    *x1 = clamp_int(*x1, 0, back_buffer.width);
    *y0 = clamp_int(*y0, 0, back_buffer.height);
    *y1 = clamp_int(*y1, 0, back_buffer.height);
    return *x0 < *x1 && *y0 < *y1;
}

// One 8-bit channel of a pixel (at bit shift) as a float; through int32, which converts faster than unsigned.
inline float channel_value(uint32_t pixel, int32_t shift) {
    return (float)(int32_t)((pixel >> shift) & 0xffu);
}

// Counts the primitive call it is declared in toward draw_tally while the tally runs.
struct DrawTallyScope {
    int32_t kind;
    uint64_t start;
    explicit DrawTallyScope(int32_t drawn_kind) : kind(-1), start(0) {
        if (draw_tally_clock && draw_tally_depth++ == 0) {
            kind = drawn_kind;
            start = draw_tally_clock();
        }
    }
    ~DrawTallyScope() {
        if (!draw_tally_clock) return;
        draw_tally_depth--;
        if (kind < 0) return;
        draw_tally.nanoseconds[kind] += draw_tally_clock() - start;
        draw_tally.calls[kind]++;
    }
    static int32_t draw_tally_depth;
};
