// Images on the screen: a decoded bitmap stretched over a world rectangle, nearest pixel, blended by its alpha.
#include "render/render.h"

void draw_bitmap(const Bitmap* bitmap, Vec2 centre, Vec2 half_size, float opacity) {
    DrawTallyScope tally(DRAW_BITMAP);
    if (!back_buffer_drawable()) return;
    // An image that failed to decode has nothing to sample.
    if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
    opacity = clamp_unit(opacity);
    float k = opacity / 255.0f;
    int32_t opaque_copies = 255.0f * k == 1.0f;  // true at full opacity

    PixelRect dest = world_rect_pixels(centre, half_size);
    int32_t width = back_buffer.width;
    int32_t x0 = dest.x0, y0 = dest.y0, x1 = dest.x1, y1 = dest.y1;
    if (!clip_to_back_buffer(&x0, &y0, &x1, &y1)) return;

    // Sampling runs across the whole unclipped rectangle, so an image partly off the screen is cropped
    // at the edge, never squeezed into the visible part.
    float dw = (float)(dest.x1 - dest.x0);
    float dh = (float)(dest.y1 - dest.y0);
    float source_width = (float)bitmap->width;
    float source_height = (float)bitmap->height;
    int32_t last_column = bitmap->width - 1;
    int32_t last_row = bitmap->height - 1;

    for (int32_t y = y0; y < y1; y++) {
        // The share lies in 0 .. 1, so the product lies in 0 .. height and converts safely.
        int32_t source_y = (int32_t)(((float)(y - dest.y0) / dh) * source_height);
        if (source_y > last_row) source_y = last_row;  // a huge span can round its last share up to 1
        const uint32_t* source_row = bitmap->pixels + (size_t)source_y * (size_t)bitmap->width;
        uint32_t* row = back_buffer.pixels + (size_t)y * (size_t)width;
        for (int32_t x = x0; x < x1; x++) {
            int32_t source_x = (int32_t)(((float)(x - dest.x0) / dw) * source_width);
            if (source_x > last_column) source_x = last_column;
            uint32_t src = source_row[source_x];
            uint32_t d = row[x];
            uint32_t source_alpha = src >> 24;
            // Both shortcuts give exactly what the blend below computes: a = 0 keeps d, a = 1 takes s.
            if (source_alpha == 0) {
                row[x] = d & 0xffffffu;
                continue;
            }
            if (source_alpha == 255 && opaque_copies) {
                row[x] = src & 0xffffffu;
                continue;
            }
            float a = (float)(int32_t)source_alpha * k;
            float keep = 1.0f - a;
            uint32_t r = (uint32_t)(int32_t)(channel_value(src, 16) * a + channel_value(d, 16) * keep) & 0xffu;
            uint32_t g = (uint32_t)(int32_t)(channel_value(src, 8) * a + channel_value(d, 8) * keep) & 0xffu;
            uint32_t b = (uint32_t)(int32_t)(channel_value(src, 0) * a + channel_value(d, 0) * keep) & 0xffu;
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
}
