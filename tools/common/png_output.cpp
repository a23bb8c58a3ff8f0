// PNG pictures of back buffers, for people to look at (failed frame checks, tool output).
#include "tools/common/tooling.h"

#include <stdlib.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

int32_t write_back_buffer_png(const char* path, const BackBuffer* buffer) {
    if (path == nullptr || buffer == nullptr || buffer->pixels == nullptr || buffer->width <= 0 ||
        buffer->height <= 0) {
        return 0;
    }
    size_t width = (size_t)buffer->width;
    size_t height = (size_t)buffer->height;
    unsigned char* rgb = (unsigned char*)malloc(width * height * 3);
    if (rgb == nullptr) return 0;
    // The buffer's rows run bottom-up; a PNG's run top-down.
    for (size_t row = 0; row < height; row++) {
        const uint32_t* source = buffer->pixels + (height - 1 - row) * width;
        unsigned char* out = rgb + row * width * 3;
        for (size_t x = 0; x < width; x++) {
            uint32_t pixel = source[x];
            out[3 * x + 0] = (unsigned char)(pixel >> 16);
            out[3 * x + 1] = (unsigned char)(pixel >> 8);
            out[3 * x + 2] = (unsigned char)pixel;
        }
    }
    int written = stbi_write_png(path, buffer->width, buffer->height, 3, rgb, buffer->width * 3);
    free(rgb);
    return written ? 1 : 0;
}
