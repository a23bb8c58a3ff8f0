// The window side a layer with a relative pointer and a top-down screen image needs: motion sums, the flipped copy and what changed.
#include "platform/layers.h"

#include <string.h>

void pointer_motion_event(PointerMotion* motion, int32_t right, int32_t down) {
    motion->dx += right;
    motion->dy -= down;
}

void restart_pointer_motion(PointerMotion* motion) {
    motion->dx = 0;
    motion->dy = 0;
}

void take_pointer_motion(PointerMotion* motion, GameInput* input) {
    input->mouse_dx = motion->dx;
    input->mouse_dy = motion->dy;
    motion->dx = 0;
    motion->dy = 0;
}

const uint32_t* back_buffer_screen_row(const BackBuffer* buffer, int32_t line) {
    return buffer->pixels + (size_t)(buffer->height - 1 - line) * (size_t)buffer->width;
}

void copy_back_buffer_rows_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch, int32_t y0, int32_t y1) {
    size_t row_bytes = (size_t)buffer->width * sizeof(uint32_t);
    for (int32_t y = y1 - 1; y >= y0; y--) {
        int32_t line = buffer->height - 1 - y;
        memcpy((uint8_t*)pixels + (size_t)line * (size_t)pitch, buffer->pixels + (size_t)y * (size_t)buffer->width,
               row_bytes);
    }
}

void copy_back_buffer_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch) {
    copy_back_buffer_rows_top_down(buffer, pixels, pitch, 0, buffer->height);
}

// Words compared at a time by the library's compare while a difference is looked for: large enough
// to run at its speed, small enough to find the difference near where it is.
static constexpr int32_t compared_words = 64;

// The first of count words where a and b differ; count when none does.
static int32_t first_difference(const uint32_t* a, const uint32_t* b, int32_t count) {
    int32_t x = 0;
    while (x + compared_words <= count && memcmp(a + x, b + x, compared_words * sizeof(uint32_t)) == 0) {
        x += compared_words;
    }
    while (x < count && a[x] == b[x]) x++;
    return x;
}

// One past the last of words from .. count-1 where a and b differ, given that they differ at from.
static int32_t difference_end(const uint32_t* a, const uint32_t* b, int32_t from, int32_t count) {
    int32_t end = count;
    while (end - compared_words >= from &&
           memcmp(a + end - compared_words, b + end - compared_words, compared_words * sizeof(uint32_t)) == 0) {
        end -= compared_words;
    }
    while (a[end - 1] == b[end - 1]) end--;
    return end;
}

void copy_changed_rows_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch, int32_t y0, int32_t y1,
                                ChangedSpan* changed) {
    int32_t width = buffer->width;
    for (int32_t y = y1 - 1; y >= y0; y--) {
        int32_t line = buffer->height - 1 - y;
        const uint32_t* from = buffer->pixels + (size_t)y * (size_t)width;
        uint32_t* to = (uint32_t*)((uint8_t*)pixels + (size_t)line * (size_t)pitch);
        // Most lines of a frame are the same as before: one compare over the whole line says so.
        if (memcmp(from, to, (size_t)width * sizeof(uint32_t)) == 0) continue;
        int32_t first = first_difference(from, to, width);
        int32_t end = difference_end(from, to, first, width);
        memcpy(to + first, from + first, (size_t)(end - first) * sizeof(uint32_t));
        ChangedSpan* span = &changed[line];
        if (span->end <= span->first) {
            *span = ChangedSpan{first, end};
        } else {
            if (first < span->first) span->first = first;
            if (end > span->end) span->end = end;
        }
    }
}

int32_t changed_rects(const ChangedSpan* changed, int32_t width, int32_t height, uint32_t frame, ImageRect* rects,
                      int32_t capacity) {
    if (width <= 0 || height <= 0 || capacity < 1) return 0;
    uint32_t slice = frame % (uint32_t)picture_refresh_frames;
    int32_t refresh_first = (int32_t)((int64_t)height * slice / picture_refresh_frames);
    int32_t refresh_end = (int32_t)((int64_t)height * (slice + 1) / picture_refresh_frames);
    int32_t count = 0;
    // The rectangle being grown: lines open_first .. open_end-1, columns low .. high-1.
    int32_t open_first = 0, open_end = 0, low = 0, high = 0;
    for (int32_t line = 0; line < height; line++) {
        ChangedSpan span = changed[line];
        if (line >= refresh_first && line < refresh_end) span = ChangedSpan{0, width};
        if (span.end <= span.first) continue;
        int32_t joins = open_end > open_first && (line - open_end <= changed_line_gap || count == capacity - 1);
        if (!joins) {
            if (open_end > open_first) rects[count++] = ImageRect{low, open_first, high - low, open_end - open_first};
            open_first = line;
            low = span.first;
            high = span.end;
        }
        open_end = line + 1;
        if (span.first < low) low = span.first;
        if (span.end > high) high = span.end;
    }
    if (open_end > open_first) rects[count++] = ImageRect{low, open_first, high - low, open_end - open_first};
    return count;
}
