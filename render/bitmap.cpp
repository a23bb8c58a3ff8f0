// Images on the screen: a decoded bitmap stretched over a world rectangle, nearest pixel, blended by its alpha.
#include "render/pixel_paths.h"

// Columns mapped and expanded at a time; a wider clipped rectangle is drawn in slices of this many.
static constexpr int32_t slice_columns = 4096;

// The source column of each destination column of a slice, and the current source row expanded to them.
static int32_t source_columns[slice_columns];
static uint32_t expanded_row[slice_columns];

void draw_bitmap(const Bitmap* bitmap, Vec2 centre, Vec2 half_size, float opacity) {
    DrawTallyScope tally(DRAW_BITMAP);
    if (!back_buffer_drawable()) return;
    // An image that failed to decode has nothing to sample.
    if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
    opacity = clamp_unit(opacity);
    float k = opacity / 255.0f;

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

    for (int32_t slice = x0; slice < x1; slice += slice_columns) {
        int32_t columns = x1 - slice < slice_columns ? x1 - slice : slice_columns;
        // The share lies in 0 .. 1, so the product lies in 0 .. width and converts safely; a huge span can
        // round its last share up to 1.
        for (int32_t i = 0; i < columns; i++) {
            int32_t source_x = (int32_t)(((float)(slice + i - dest.x0) / dw) * source_width);
            source_columns[i] = source_x > last_column ? last_column : source_x;
        }
        int32_t expanded_source_row = -1;
        for (int32_t y = y0; y < y1; y++) {
            int32_t source_y = (int32_t)(((float)(y - dest.y0) / dh) * source_height);
            if (source_y > last_row) source_y = last_row;
            if (source_y != expanded_source_row) {
                // An enlarged image repeats its rows: each is expanded once.
                const uint32_t* source_row = bitmap->pixels + (size_t)source_y * (size_t)bitmap->width;
                for (int32_t i = 0; i < columns; i++) expanded_row[i] = source_row[source_columns[i]];
                expanded_source_row = source_y;
            }
            pixel_kernels->image(back_buffer.pixels + (size_t)y * (size_t)width + slice, expanded_row, columns, k);
        }
    }
}
