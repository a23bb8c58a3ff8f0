// Decoding the pack's PNG images into 0xAARRGGBB bitmaps, bottom row first.
#include "assets/assets.h"

#include <string.h>

// The loader's own PNG decoder: private to this file, so a program that links another copy of
// stb_image (the pack tools do) gets no clash.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <limits.h>

void repack_rgba_pixels(uint32_t* pixels, int32_t count) {
    uint8_t* bytes = (uint8_t*)pixels;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* p = bytes + 4 * (size_t)i;
        pixels[i] = ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | (uint32_t)p[2];
    }
}

int32_t decode_png(const uint8_t* payload, uint32_t length, Bitmap* out) {
    memset(out, 0, sizeof *out);
    if (!payload || length == 0 || length > (uint32_t)INT_MAX) return 0;
    // This thread's own flip setting, so images may be decoded on any thread.
    stbi_set_flip_vertically_on_load_thread(1);
    int width = 0, height = 0, components = 0;
    stbi_uc* pixels = stbi_load_from_memory(payload, (int)length, &width, &height, &components, 4);
    if (!pixels) return 0;
    if (width <= 0 || height <= 0 || (int64_t)width * height > INT32_MAX) {
        stbi_image_free(pixels);
        return 0;
    }
    out->pixels = (uint32_t*)pixels;
    out->width = width;
    out->height = height;
    repack_rgba_pixels(out->pixels, width * height);
    return 1;
}

void free_bitmap_pixels(Bitmap* bitmap) {
    if (bitmap->pixels) stbi_image_free(bitmap->pixels);
    memset(bitmap, 0, sizeof *bitmap);
}
