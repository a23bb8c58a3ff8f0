// Images on the screen: a decoded bitmap stretched over a world rectangle, nearest pixel, blended by its alpha.
#include "render/pixel_paths.h"

// Columns mapped and expanded at a time; a wider clipped rectangle is drawn in slices of this many.
static constexpr int32_t slice_columns = 4096;

// For each drawing thread's lane: the source column of each destination column of a slice, and the
// current source row expanded to them.
static int32_t source_columns[max_draw_threads][slice_columns];
static uint32_t expanded_rows[max_draw_threads][slice_columns];

void draw_bitmap(const Bitmap* bitmap, Vec2 centre, Vec2 half_size, float opacity) {
    DrawTallyScope tally(DRAW_BITMAP);
    if (!back_buffer_drawable()) return;
    // An image that failed to decode has nothing to sample.
    if (bitmap == nullptr || bitmap->pixels == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
    opacity = clamp_unit(opacity);

    PixelRect dest = world_rect_pixels(centre, half_size);
    int32_t x0 = dest.x0, y0 = dest.y0, x1 = dest.x1, y1 = dest.y1;
    if (!clip_to_back_buffer(&x0, &y0, &x1, &y1)) return;

    // Sampling runs across the whole unclipped rectangle, so an image partly off the screen is cropped
    // at the edge, never squeezed into the visible part.
    DrawStep step = rows_step(STEP_IMAGE, y0, y1);
    step.image = ImageStep{bitmap->pixels, bitmap->width, bitmap->height, dest.x0, dest.y0,
                           (float)(dest.x1 - dest.x0), (float)(dest.y1 - dest.y0), x0, x1, opacity / 255.0f};
    draw_step(step);
}

void draw_image_rows(const DrawStep& step, int32_t y0, int32_t y1, int32_t lane) {
    const ImageStep& m = step.image;
    int32_t* columns_of = source_columns[lane];
    uint32_t* expanded_row = expanded_rows[lane];
    int32_t width = back_buffer.width;
    float source_width = (float)m.source_width;
    float source_height = (float)m.source_height;
    int32_t last_column = m.source_width - 1;
    int32_t last_row = m.source_height - 1;

    for (int32_t slice = m.x0; slice < m.x1; slice += slice_columns) {
        int32_t columns = m.x1 - slice < slice_columns ? m.x1 - slice : slice_columns;
        // The share lies in 0 .. 1, so the product lies in 0 .. width and converts safely; a huge span can
        // round its last share up to 1.
        for (int32_t i = 0; i < columns; i++) {
            int32_t source_x = (int32_t)(((float)(slice + i - m.dest_x0) / m.dw) * source_width);
            columns_of[i] = source_x > last_column ? last_column : source_x;
        }
        int32_t expanded_source_row = -1;
        for (int32_t y = y0; y < y1; y++) {
            int32_t source_y = (int32_t)(((float)(y - m.dest_y0) / m.dh) * source_height);
            if (source_y > last_row) source_y = last_row;
            if (source_y != expanded_source_row) {
                // An enlarged image repeats its rows: each is expanded once.
                const uint32_t* source_row = m.pixels + (size_t)source_y * (size_t)m.source_width;
                for (int32_t i = 0; i < columns; i++) expanded_row[i] = source_row[columns_of[i]];
                expanded_source_row = source_y;
            }
            pixel_kernels->image(back_buffer.pixels + (size_t)y * (size_t)width + slice, expanded_row, columns, m.k);
        }
    }
}
