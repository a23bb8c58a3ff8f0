// What the drawing benchmarks share: the screen sizes they draw at, the buffer they draw into, and the memset of it every drawing is timed against.
#pragma once

#include "render/render.h"

#include <string.h>

#include <vector>

struct Resolution {
    const char* name;
    int32_t width, height;
};

inline const Resolution resolutions[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};

// Room for the largest of them.
inline std::vector<uint32_t> frame_pixels(3840 * 2160);

// Draws at r from now on, into frame_pixels, without a screen shake.
inline void use_resolution(const Resolution& r) {
    back_buffer = BackBuffer{r.width, r.height, frame_pixels.data()};
    shake_offset = Vec2{0, 0};
}

// The baseline: a memset of the whole buffer.
inline void memset_back_buffer() {
    memset(back_buffer.pixels, 0x20, (size_t)back_buffer.width * (size_t)back_buffer.height * sizeof(uint32_t));
}
