// The window side a layer with a relative pointer and a top-down screen image needs: motion sums and the flipped copy.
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
