// Inside the renderer: the row loops every primitive ends in, as one table per instruction set, and the blend rule they keep.
#pragma once

#include "render/render_internal.h"

// The written blend of one channel: trunc(d × keep + add), low 8 bits kept. keep and add are computed
// by the caller in the order its rule writes them (a translucent fill: add = source × alpha once per
// call, keep = 1 − alpha; a bitmap: add = source × a per pixel, keep = 1 − a).
inline uint32_t blend_channel(uint32_t pixel, int32_t shift, float keep, float add) {
    return (uint32_t)(int32_t)(channel_value(pixel, shift) * keep + add) & 0xffu;
}

// A translucent colour: the channels already multiplied by alpha, and what is kept of the destination.
struct BlendColour {
    float keep;
    float r, g, b;
};

// colour at alpha (already clamped) as a translucent colour: each channel x alpha, keep 1 - alpha.
inline BlendColour translucent_colour(uint32_t colour, float alpha) {
    return BlendColour{1.0f - alpha, channel_value(colour, 16) * alpha, channel_value(colour, 8) * alpha,
                       channel_value(colour, 0) * alpha};
}

// The blend of one destination pixel with a translucent colour; bits 24-31 of the result are 0.
inline uint32_t blend_pixel(uint32_t d, const BlendColour& c) {
    return (blend_channel(d, 16, c.keep, c.r) << 16) | (blend_channel(d, 8, c.keep, c.g) << 8) |
           blend_channel(d, 0, c.keep, c.b);
}

// The blend of an image pixel (0xAARRGGBB) over d at opacity factor k = opacity / 255:
// a = source alpha × k, then trunc(s × a + d × (1 − a)) per channel.
inline uint32_t blend_image_pixel(uint32_t d, uint32_t src, float k) {
    float a = (float)(int32_t)(src >> 24) * k;
    float keep = 1.0f - a;
    return (blend_channel(d, 16, keep, channel_value(src, 16) * a) << 16) |
           (blend_channel(d, 8, keep, channel_value(src, 8) * a) << 8) | blend_channel(d, 0, keep, channel_value(src, 0) * a);
}

// A translucent colour in integer form: per channel lane (blue, green, red, top byte) a factor and an
// addend with (((d << 8) × factor) >> 16 + addend) >> 8 = the float blend of d for every d in 0 .. 255.
struct FixedBlend {
    uint16_t factor[4];
    uint16_t addend[4];
};

// Looks for the integer form of c near keep × 65536 and checks each candidate against the float rule
// over all 256 values of every channel; 0 when none matches (the float loops draw it then).
int32_t find_fixed_blend(const BlendColour& c, FixedBlend* fixed);

// The integer form of one channel value, as the lanes compute it.
inline uint32_t fixed_channel(uint32_t d, uint32_t factor, uint32_t addend) {
    return ((((d << 8) * factor) >> 16) + addend) >> 8;
}

// One row of a rotated fill: the inside test of pixel x is a = u1x × (x − p0x) + a_row, b = u3x × (x − p0x)
// + b_row, inside when 0 <= a <= len1 and 0 <= b <= len3 (a_row = u1y × fy and b_row = u3y × fy, once
// per row). Inside pixels take colour (solid) or the blend. The row holds row_width words.
struct RotatedRow {
    int32_t row_width;
    float p0x, u1x, u3x, len1, len3;
    float a_row, b_row;
    int32_t blend;
    uint32_t colour;
    BlendColour translucent;
};

// The plain row loops: the rules as written, the reference every wider set is tested against, and the
// ragged end of a row in every set.
inline void plain_fill(uint32_t* row, int32_t count, uint32_t colour) {
    for (int32_t x = 0; x < count; x++) row[x] = colour;
}

inline void plain_blend(uint32_t* row, int32_t count, const BlendColour* c) {
    for (int32_t x = 0; x < count; x++) row[x] = blend_pixel(row[x], *c);
}

inline void plain_blend_fixed(uint32_t* row, int32_t count, const FixedBlend* f) {
    for (int32_t x = 0; x < count; x++) {
        uint32_t d = row[x];
        row[x] = (fixed_channel((d >> 16) & 0xffu, f->factor[2], f->addend[2]) << 16) |
                 (fixed_channel((d >> 8) & 0xffu, f->factor[1], f->addend[1]) << 8) |
                 fixed_channel(d & 0xffu, f->factor[0], f->addend[0]);
    }
}

inline void plain_rotated(uint32_t* row, int32_t first, int32_t end, const RotatedRow* r) {
    for (int32_t x = first; x < end; x++) {
        float fx = (float)x - r->p0x;
        float a = r->u1x * fx + r->a_row;
        float b = r->u3x * fx + r->b_row;
        if (!(a >= 0.0f && a <= r->len1 && b >= 0.0f && b <= r->len3)) continue;
        row[x] = r->blend ? blend_pixel(row[x], r->translucent) : r->colour;
    }
}

inline void plain_image(uint32_t* row, const uint32_t* source, int32_t count, float k) {
    for (int32_t x = 0; x < count; x++) row[x] = blend_image_pixel(row[x], source[x], k);
}

// The loops at the end of every primitive; each set gives exactly the pixels of the plain one.
struct PixelKernels {
    const char* name;
    // count words from row on take colour.
    void (*fill)(uint32_t* row, int32_t count, uint32_t colour);
    // The same, past the caches: for fills larger than they are.
    void (*stream_fill)(uint32_t* row, int32_t count, uint32_t colour);
    // count words from row on are blended with c.
    void (*blend)(uint32_t* row, int32_t count, const BlendColour* c);
    // The same blend in the integer form found for it.
    void (*blend_fixed)(uint32_t* row, int32_t count, const FixedBlend* f);
    // Columns first .. end-1 of the row: the inside pixels are written.
    void (*rotated)(uint32_t* row, int32_t first, int32_t end, const RotatedRow* r);
    // count words from row on blended with the image pixels beside them in source, at opacity factor k.
    void (*image)(uint32_t* row, const uint32_t* source, int32_t count, float k);
};

extern const PixelKernels plain_kernels;
extern const PixelKernels sse2_kernels;
extern const PixelKernels avx2_kernels;
extern const PixelKernels avx512_kernels;
extern const PixelKernels simd128_kernels;

// The sets this build has, by path: null where its processor family has none (pixel_sets_x86.cpp,
// pixel_sets_wasm.cpp; the build takes the one of its family).
extern const PixelKernels* const path_kernels[pixel_path_count];

// The set the primitives use now: the widest the processor has, unless use_pixel_path chose another.
extern const PixelKernels* pixel_kernels;

// ---------------------------------------------------------------------------
// Draw steps: what a primitive leaves to its row loops once its arithmetic is done. Each row of a step
// depends only on the step and the row's own pixels, so the rows can be drawn in any bands.

enum DrawStepKind : int32_t {
    STEP_FILL = 0,
    STEP_BLEND = 1,
    STEP_ROTATED = 2,
    STEP_IMAGE = 3,
    STEP_AA_RECT = 4,
    STEP_ROTATED_BLEND = 5,
};

// Columns x0 .. x1-1 take colour.
struct FillStep {
    int32_t x0, x1;
    uint32_t colour;
};

// Columns x0 .. x1-1 blended with c, in the integer form fixed when use_fixed.
struct BlendStep {
    int32_t x0, x1;
    BlendColour c;
    int32_t use_fixed;
    FixedBlend fixed;
};

// The rotated fill's rows: columns first_x .. max_x-1 narrowed per row, then the inside test of each
// pixel against the edge frame (corner p0, unit edges u1 and u3 of lengths len1 and len3). Inside pixels
// take colour (STEP_ROTATED) or colour blended at alpha, already clamped (STEP_ROTATED_BLEND).
struct RotatedStep {
    int32_t first_x, max_x;
    uint32_t colour;
    float alpha;
    float p0x, p0y, u1x, u1y, u3x, u3y, len1, len3;
};

// The image over the unclipped rectangle from (dest_x0, dest_y0), dw x dh pixels; columns x0 .. x1-1 drawn.
struct ImageStep {
    const uint32_t* pixels;
    int32_t source_width, source_height;
    int32_t dest_x0, dest_y0;
    float dw, dh;
    int32_t x0, x1;
    float k;
};

// The anti-aliased rectangle of pixel edges left, right, bottom, top (held within +-2^28), drawn as
// translucent fills of column left, then column right, over rows bottom+1 .. top-1, of row bottom,
// then row top, over columns left+1 .. right-1, each at its edge's alpha (left, right, bottom, top,
// clamped already), then the inside filled with colour: the order a pixel two of them share (left ==
// right, bottom == top) takes them in. The corners take none.
struct AaRectStep {
    int32_t left, right, bottom, top;
    uint32_t colour;
    float alpha[4];
};

// One step: rows y0 .. y1-1 (within the buffer) and what they take. Each kind keeps to what its rows
// cannot find again cheaply, so that a step fills one cache line: a frame records thousands.
struct DrawStep {
    int32_t kind;
    int32_t y0, y1;
    union {
        FillStep fill;
        BlendStep blend;
        RotatedStep rotated;
        ImageStep image;
        AaRectStep aa_rect;
    };
};

// A step of kind over rows y0 .. y1-1; the caller fills in what its kind takes.
inline DrawStep rows_step(int32_t kind, int32_t y0, int32_t y1) {
    DrawStep step;
    step.kind = kind;
    step.y0 = y0;
    step.y1 = y1;
    return step;
}

// Draws step now, or records it for the frame's bands (bands.cpp). Main thread.
void draw_step(const DrawStep& step);

// Draws rows y0 .. y1-1 of step (within its own rows) with the scratch of lane (0 .. max_draw_threads-1):
// each thread drawing at the same time as another has a lane of its own.
void draw_step_rows(const DrawStep& step, int32_t y0, int32_t y1, int32_t lane);
void draw_fill_rows(const DrawStep& step, int32_t y0, int32_t y1);
void draw_blend_rows(const DrawStep& step, int32_t y0, int32_t y1);
void draw_rotated_rows(const DrawStep& step, int32_t y0, int32_t y1);
void draw_image_rows(const DrawStep& step, int32_t y0, int32_t y1, int32_t lane);
void draw_aa_rect_rows(const DrawStep& step, int32_t y0, int32_t y1);
