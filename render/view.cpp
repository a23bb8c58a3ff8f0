// The view transform (world units to pixels) and the axis-aligned rectangle fills.
#include "render/pixel_paths.h"

Vec2 shake_offset = {0.0f, 0.0f};

uint64_t (*draw_tally_clock)() = nullptr;
DrawTally draw_tally = {};
int32_t DrawTallyScope::draw_tally_depth = 0;

int32_t back_buffer_drawable() {
    return back_buffer.pixels != nullptr && back_buffer.width > 0 && back_buffer.height > 0;
}

float view_scale() {
    if (!back_buffer_drawable()) return 0.0f;
    return zoom * view_fit_height();
}

Vec2 world_to_screen(Vec2 p) {
    return screen_point(p, view_scale());
}

PixelRect world_rect_pixels(Vec2 centre, Vec2 half_size) {
    float s = view_scale();
    Vec2 c = screen_point(centre, s);
    float shx = s * half_size.x;
    float shy = s * half_size.y;
    return PixelRect{trunc_to_pixel(c.x - shx), trunc_to_pixel(c.y - shy), trunc_to_pixel(c.x + shx),
                     trunc_to_pixel(c.y + shy)};
}

// Runs narrower than this (an anti-aliased edge, a column of a letter) are not worth a call of the row loops.
static constexpr int32_t narrow_run = 8;

// A blend of at least this many pixels is worth the search for its integer form.
static constexpr int64_t fixed_blend_pixels = 32 * 1024;

// A fill of more words than this (16 MB, a 4K frame's arena but not a full-HD frame) goes past the
// caches, as memset's does: a smaller one stays cached for what is drawn over it.
static constexpr int64_t streamed_fill_words = 4 * 1024 * 1024;

void fill_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    DrawTallyScope tally(DRAW_FILL);
    if (!back_buffer_drawable()) return;
    if (!clip_to_back_buffer(&x0, &y0, &x1, &y1)) return;
    DrawStep step = rows_step(STEP_FILL, y0, y1);
    step.fill = FillStep{x0, x1, colour};
    draw_step(step);
}

void draw_fill_rows(const DrawStep& step, int32_t y0, int32_t y1) {
    const FillStep& f = step.fill;
    int32_t width = back_buffer.width;
    uint32_t* first_row = back_buffer.pixels + (size_t)y0 * (size_t)width;
    // Measured on the rows drawn now: a band of a large fill is small enough to stay cached for what its
    // band draws over it next.
    int32_t streamed = (int64_t)(f.x1 - f.x0) * (int64_t)(y1 - y0) > streamed_fill_words;
    void (*fill)(uint32_t*, int32_t, uint32_t) = streamed ? pixel_kernels->stream_fill : pixel_kernels->fill;
    if (f.x0 == 0 && f.x1 == width) {
        // Whole rows follow each other without a gap: one run.
        fill(first_row, (y1 - y0) * width, f.colour);
        return;
    }
    for (int32_t y = y0; y < y1; y++) {
        uint32_t* row = first_row + (size_t)(y - y0) * (size_t)width + f.x0;
        if (f.x1 - f.x0 < narrow_run) {
            plain_fill(row, f.x1 - f.x0, f.colour);
        } else {
            fill(row, f.x1 - f.x0, f.colour);
        }
    }
}

void blend_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float alpha) {
    DrawTallyScope tally(DRAW_TRANSLUCENT);
    if (!back_buffer_drawable()) return;
    if (!clip_to_back_buffer(&x0, &y0, &x1, &y1)) return;
    alpha = clamp_unit(alpha);
    DrawStep step = rows_step(STEP_BLEND, y0, y1);
    BlendStep& b = step.blend;
    b.x0 = x0;
    b.x1 = x1;
    b.c = translucent_colour(colour, alpha);
    // A large blend looks for the integer form first; the lanes then do a third of the float work.
    b.use_fixed = pixel_kernels != &plain_kernels && (int64_t)(x1 - x0) * (int64_t)(y1 - y0) >= fixed_blend_pixels &&
                  find_fixed_blend(b.c, &b.fixed);
    draw_step(step);
}

void draw_blend_rows(const DrawStep& step, int32_t y0, int32_t y1) {
    const BlendStep& b = step.blend;
    int32_t width = back_buffer.width;
    uint32_t* first_row = back_buffer.pixels + (size_t)y0 * (size_t)width;
    if (b.x0 == 0 && b.x1 == width) {
        if (b.use_fixed) {
            pixel_kernels->blend_fixed(first_row, (y1 - y0) * width, &b.fixed);
        } else {
            pixel_kernels->blend(first_row, (y1 - y0) * width, &b.c);
        }
        return;
    }
    for (int32_t y = y0; y < y1; y++) {
        uint32_t* row = first_row + (size_t)(y - y0) * (size_t)width + b.x0;
        if (b.x1 - b.x0 < narrow_run) {
            plain_blend(row, b.x1 - b.x0, &b.c);
        } else if (b.use_fixed) {
            pixel_kernels->blend_fixed(row, b.x1 - b.x0, &b.fixed);
        } else {
            pixel_kernels->blend(row, b.x1 - b.x0, &b.c);
        }
    }
}

void draw_rect(Vec2 centre, Vec2 half_size, uint32_t colour) {
    DrawTallyScope tally(DRAW_FILL);
    if (!back_buffer_drawable()) return;
    PixelRect r = world_rect_pixels(centre, half_size);
    fill_pixel_rect(r.x0, r.y0, r.x1, r.y1, colour);
}

void draw_rect_alpha(Vec2 centre, Vec2 half_size, uint32_t colour, float alpha) {
    DrawTallyScope tally(DRAW_TRANSLUCENT);
    if (!back_buffer_drawable()) return;
    PixelRect r = world_rect_pixels(centre, half_size);
    blend_pixel_rect(r.x0, r.y0, r.x1, r.y1, colour, clamp_unit(alpha));
}

void fill_around_arena(Vec2 centre, float left, float right, float top, uint32_t colour) {
    DrawTallyScope tally(DRAW_FILL);
    if (!back_buffer_drawable()) return;
    float s = view_scale();
    Vec2 c = screen_point(centre, s);
    int32_t width = back_buffer.width;
    int32_t height = back_buffer.height;
    int32_t xl = trunc_to_pixel(c.x + s * left);
    int32_t xr = trunc_to_pixel(c.x + s * right);
    int32_t yt = trunc_to_pixel(c.y + s * top);
    fill_pixel_rect(0, 0, clamp_int(xl, 0, width), height, colour);
    fill_pixel_rect(clamp_int(xr, 0, width), 0, width, height, colour);
    fill_pixel_rect(xl, yt, xr, height, colour);
}

// Low 8 bits of a truncated channel value; the hold keeps a wild t from overflowing the conversion.
static uint32_t channel_bits(float v) {
    return (uint32_t)trunc_to_pixel(v) & 0xffu;
}

uint32_t lerp_color(uint32_t from, float t, uint32_t to) {
    float u = 1.0f - t;
    uint32_t r = channel_bits(channel_value(from, 16) * u + channel_value(to, 16) * t);
    uint32_t g = channel_bits(channel_value(from, 8) * u + channel_value(to, 8) * t);
    uint32_t b = channel_bits(channel_value(from, 0) * u + channel_value(to, 0) * t);
    return (r << 16) | (g << 8) | b;
}
