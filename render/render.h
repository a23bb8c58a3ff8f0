// The software renderer: the world-to-screen view and every drawing primitive, all into back_buffer.
#pragma once

#include "platform/platform.h"

// Pixels per world unit per pixel of the fit size; never changed.
constexpr float zoom = 0.01f;

// Buffers narrower than this aspect ratio fit the view to their width instead of their height.
constexpr float view_aspect = 1.77f;

// The world point drawn at the centre of the buffer. Written only by the game's screen-shake spring.
extern Vec2 shake_offset;

// A decoded image: 0xAARRGGBB pixels, row 0 at the bottom, stride = width. Null pixels: nothing to draw.
struct Bitmap {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
};

enum TextAlign : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_CENTER = 2,
};

// ---------------------------------------------------------------------------
// View and rectangle fills

// Pixels per world unit for the current buffer: zoom × height, or zoom × width / 1.77 when narrower.
float view_scale();

// The pixel position (float) of world point p, shake offset subtracted before scaling.
Vec2 world_to_screen(Vec2 p);

// Solid fill of columns x0 .. x1-1, rows y0 .. y1-1, clipped to the buffer; the colour word is stored unchanged.
void fill_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);

// Translucent fill of the same half-open box; alpha clamped to 0..1; bits 24-31 of the result are 0.
void blend_pixel_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float alpha);

// Solid world-space rectangle given by centre and half size.
void draw_rect(Vec2 centre, Vec2 half_size, uint32_t colour);

// Translucent world-space rectangle.
void draw_rect_alpha(Vec2 centre, Vec2 half_size, uint32_t colour, float alpha);

// Everything outside the box left..right (world offsets from centre) below top, which is open at the bottom.
void fill_around_arena(Vec2 centre, float left, float right, float top, uint32_t colour);

// Per-channel mix: from at t = 0, to at t = 1; t is not clamped; bits 24-31 are 0.
uint32_t lerp_color(uint32_t from, float t, uint32_t to);

// ---------------------------------------------------------------------------
// Rotated and anti-aliased rectangles

// Axis-aligned rectangle whose four edges are blended by their coverage; corner pixels untouched.
void draw_rect_aa(Vec2 centre, Vec2 half_size, uint32_t colour);

// Rectangle turned counter-clockwise by angle_degrees; each pixel fully written or not at all.
void draw_rotated_rect(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour);

// The same, blended at alpha (clamped to 0..1).
void draw_rotated_rect_alpha(Vec2 centre, Vec2 half_size, float angle_degrees, uint32_t colour, float alpha);

// ---------------------------------------------------------------------------
// Bitmaps

// The image stretched over the world rectangle, nearest pixel, blended by its alpha × opacity.
// A bitmap partly outside the buffer is cropped at the edge; one without pixels is skipped.
void draw_bitmap(const Bitmap* bitmap, Vec2 centre, Vec2 half_size, float opacity);

// ---------------------------------------------------------------------------
// Block font and numerals

// Block-font words: 'A'-'Z', '.', '/', space, and '\\' for a new line. Row r of every glyph takes
// colours[(first_colour + r) mod colour_count]; each line is aligned on its own.
void draw_text(const char* text, Vec2 position, float size, const uint32_t* colours, int32_t colour_count,
               int32_t first_colour, int32_t align);

// X offset of the first line's pen start from position.x for the alignment.
float text_line_offset(int32_t align, const char* text, float size);

// Digits right to left from position.x (the last digit centred there), at least min_digits of them;
// centred shifts the whole number first. Returns the pen x after the last digit.
float draw_number(int32_t value, Vec2 position, float size, uint32_t colour, int32_t min_digits, int32_t centred);

// A non-negative value with two truncated fraction digits and a point, sized for the play screen's timers.
void draw_decimal(float value, Vec2 position, float size, uint32_t colour);
