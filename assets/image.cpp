// Decoding the pack's PNG images into 0xAARRGGBB bitmaps, bottom row first.
#include "assets/assets.h"

#include <string.h>

#include <limits.h>
#include <stdlib.h>

// The most one allocation of the decoder may take: the inflated rows of the largest picture at 16
// bits per channel with alpha and a filter byte per row, twice over for the buffer's growth. The
// decoder sizes its buffers from the header and from the data's own length, so this bounds them
// whatever a file says.
constexpr size_t max_picture_allocation = 2 * (8 * (size_t)max_picture_pixels + (size_t)max_picture_side);

static void* picture_allocate(size_t size) {
    return size <= max_picture_allocation ? malloc(size) : nullptr;
}

static void* picture_reallocate(void* memory, size_t size) {
    return size <= max_picture_allocation ? realloc(memory, size) : nullptr;
}

// The loader's own PNG decoder: private to this file, so a program that links another copy of
// stb_image (the pack tools do) gets no clash. It refuses pictures larger than a pack's on its own
// too, and takes memory only through the bounded allocator above.
#define STBI_MAX_DIMENSIONS max_picture_side
#define STBI_MALLOC(size) picture_allocate(size)
#define STBI_REALLOC(memory, size) picture_reallocate(memory, size)
#define STBI_FREE(memory) free(memory)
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

static uint32_t big_endian_u32(const uint8_t* at) {
    return ((uint32_t)at[0] << 24) | ((uint32_t)at[1] << 16) | ((uint32_t)at[2] << 8) | (uint32_t)at[3];
}

// Bit depths the format allows for each colour type (grey, RGB, palette, grey and alpha, RGBA).
static int32_t png_depth_allowed(uint32_t colour_type, uint32_t depth) {
    switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return 0;
    }
}

int32_t check_png(const uint8_t* payload, uint32_t length, char* error, size_t error_capacity) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!payload || length < 8 || memcmp(payload, signature, 8) != 0) {
        return refuse(error, error_capacity, "not a PNG file");
    }
    uint64_t at = 8;
    int32_t chunk_count = 0;
    int32_t has_data = 0;
    // Chunks back to back: length, type, body, CRC. The decoder stops at IEND; so does this walk.
    for (;;) {
        if (length - at < 12) return refuse(error, error_capacity, "a chunk runs past the end of the file");
        uint32_t body = big_endian_u32(payload + at);
        const uint8_t* type = payload + at + 4;
        if (body > (uint32_t)INT32_MAX || body > length - at - 12) {
            return refuse(error, error_capacity, "a chunk runs past the end of the file");
        }
        if (chunk_count == 0) {
            if (memcmp(type, "IHDR", 4) != 0 || body != 13) {
                return refuse(error, error_capacity, "the file does not start with its header chunk");
            }
            const uint8_t* header = payload + at + 8;
            uint32_t width = big_endian_u32(header);
            uint32_t height = big_endian_u32(header + 4);
            if (width == 0 || height == 0 || width > (uint32_t)max_picture_side || height > (uint32_t)max_picture_side ||
                (int64_t)width * height > max_picture_pixels) {
                return refuse(error, error_capacity, "the picture is larger than a pack's pictures may be");
            }
            if (!png_depth_allowed(header[9], header[8]) || header[10] != 0 || header[11] != 0 || header[12] > 1) {
                return refuse(error, error_capacity, "the header chunk has a format the PNG standard does not know");
            }
        }
        chunk_count++;
        if (memcmp(type, "IDAT", 4) == 0) {
            // The decoder copies an empty first data chunk to a buffer it has not made yet; an empty
            // chunk after data has its buffer and adds nothing, as other readers take it.
            if (body == 0 && !has_data) return refuse(error, error_capacity, "the first image data chunk is empty");
            has_data = 1;
        }
        at += 12 + (uint64_t)body;
        if (memcmp(type, "IEND", 4) == 0) break;
    }
    if (!has_data) return refuse(error, error_capacity, "the file holds no image data");
    return 1;
}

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
    if (!check_png(payload, length, nullptr, 0)) return 0;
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
