// The application icon: the first arena in miniature (its frame and floor, three rows of bricks in the
// first level's colours, the ball and the green paddle), drawn at each size it is shown at, as PNG
// pictures for the desktop's icon theme and as one Windows icon file.
#include "tools/assetgen/assetgen.h"

#include <stdio.h>
#include <string.h>

#include <string>

// The sizes the desktop's icon theme and Windows look for.
static const int32_t theme_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
static const int32_t windows_sizes[] = {16, 24, 32, 48, 64, 128, 256};

// The game's own colours: the first mode's frame and arena, its brick rows, the ball and the paddle.
constexpr uint32_t frame_colour = 0x44171D;
constexpr uint32_t arena_colour = 0x781D27;
constexpr uint32_t brick_row_colours[3] = {0xFF0080, 0xFF5580, 0xFFAA80};
constexpr uint32_t ball_colour = 0xFFFFFF;
constexpr uint32_t paddle_colour = 0x00FF00;

// A shape on the icon, in units of its side (0 .. 1, y downwards): a box with rounded corners.
struct IconShape {
    float left, top, right, bottom, corner;
    uint32_t colour;
};

static int32_t inside(const IconShape& shape, float x, float y) {
    if (x < shape.left || x > shape.right || y < shape.top || y > shape.bottom) return 0;
    float r = shape.corner;
    float cx = x < shape.left + r ? shape.left + r : (x > shape.right - r ? shape.right - r : x);
    float cy = y < shape.top + r ? shape.top + r : (y > shape.bottom - r ? shape.bottom - r : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Back to front. The bricks get fewer and larger on the smallest icons, where four would blur.
static int32_t icon_shapes(int32_t side, IconShape shapes[32]) {
    int32_t count = 0;
    shapes[count++] = {0.0f, 0.0f, 1.0f, 1.0f, 0.18f, frame_colour};
    shapes[count++] = {0.08f, 0.08f, 0.92f, 0.92f, 0.10f, arena_colour};
    int32_t columns = side < 32 ? 3 : 4;
    float row_top = 0.15f, row_height = 0.09f, row_gap = 0.035f;
    float span_left = 0.15f, span_right = 0.85f, column_gap = 0.035f;
    float brick_width = (span_right - span_left - column_gap * (float)(columns - 1)) / (float)columns;
    for (int32_t row = 0; row < 3; row++) {
        float top = row_top + (float)row * (row_height + row_gap);
        for (int32_t column = 0; column < columns; column++) {
            float left = span_left + (float)column * (brick_width + column_gap);
            shapes[count++] = {left, top, left + brick_width, top + row_height, 0.015f, brick_row_colours[row]};
        }
    }
    shapes[count++] = {0.53f, 0.56f, 0.65f, 0.68f, 0.0f, ball_colour};
    shapes[count++] = {0.28f, 0.79f, 0.72f, 0.86f, 0.02f, paddle_colour};
    return count;
}

// Each pixel is the share of 8 x 8 sample points each shape covers, painted in order.
static Picture draw_app_icon(int32_t side) {
    IconShape shapes[32];
    int32_t count = icon_shapes(side, shapes);
    Picture picture = make_picture(side, side);
    constexpr int32_t samples = 8;
    for (int32_t py = 0; py < side; py++) {
        for (int32_t px = 0; px < side; px++) {
            float red = 0, green = 0, blue = 0, alpha = 0;
            for (int32_t sy = 0; sy < samples; sy++) {
                for (int32_t sx = 0; sx < samples; sx++) {
                    float x = ((float)px + ((float)sx + 0.5f) / samples) / (float)side;
                    float y = ((float)py + ((float)sy + 0.5f) / samples) / (float)side;
                    int32_t top = -1;
                    for (int32_t s = 0; s < count; s++) {
                        if (inside(shapes[s], x, y)) top = s;
                    }
                    if (top < 0) continue;
                    uint32_t colour = shapes[top].colour;
                    red += (float)((colour >> 16) & 0xFF);
                    green += (float)((colour >> 8) & 0xFF);
                    blue += (float)(colour & 0xFF);
                    alpha += 1;
                }
            }
            uint8_t* out = &picture.rgba[((size_t)py * (size_t)side + (size_t)px) * 4];
            if (alpha > 0) {
                // Colour of the covered part alone; the coverage goes into alpha.
                out[0] = (uint8_t)(red / alpha + 0.5f);
                out[1] = (uint8_t)(green / alpha + 0.5f);
                out[2] = (uint8_t)(blue / alpha + 0.5f);
            }
            out[3] = (uint8_t)(alpha * 255.0f / (float)(samples * samples) + 0.5f);
        }
    }
    return picture;
}

static void put_u16(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

static void put_u32(std::vector<uint8_t>* out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// An icon image as Windows reads it: a 32-bit bitmap with alpha (rows bottom-up, B G R A), its
// height doubled for the mask that follows, and that 1-bit mask (1 = transparent), rows padded to
// 4 bytes. The largest size goes in as PNG, as Windows allows for 256.
static std::vector<uint8_t> windows_icon_image(const Picture& picture) {
    if (picture.width >= 256) return png_file_bytes(picture.rgba.data(), picture.width, picture.height);
    std::vector<uint8_t> out;
    uint32_t mask_row = (uint32_t)((picture.width + 31) / 32) * 4;
    uint32_t pixel_bytes = (uint32_t)(picture.width * picture.height * 4);
    put_u32(&out, 40);
    put_u32(&out, (uint32_t)picture.width);
    put_u32(&out, (uint32_t)picture.height * 2);
    put_u16(&out, 1);
    put_u16(&out, 32);
    put_u32(&out, 0);
    put_u32(&out, pixel_bytes + mask_row * (uint32_t)picture.height);
    for (int32_t i = 0; i < 4; i++) put_u32(&out, 0);
    for (int32_t y = picture.height - 1; y >= 0; y--) {
        for (int32_t x = 0; x < picture.width; x++) {
            const uint8_t* p = &picture.rgba[((size_t)y * (size_t)picture.width + (size_t)x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    for (int32_t y = picture.height - 1; y >= 0; y--) {
        std::vector<uint8_t> row(mask_row, 0);
        for (int32_t x = 0; x < picture.width; x++) {
            if (picture.rgba[((size_t)y * (size_t)picture.width + (size_t)x) * 4 + 3] == 0)
                row[(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The icon file: its header, one 16-byte directory entry per image, then the images in order.
static std::vector<uint8_t> windows_icon_file() {
    constexpr uint32_t image_count = sizeof windows_sizes / sizeof windows_sizes[0];
    std::vector<std::vector<uint8_t>> images;
    for (int32_t side : windows_sizes) images.push_back(windows_icon_image(draw_app_icon(side)));
    std::vector<uint8_t> out;
    put_u16(&out, 0);
    put_u16(&out, 1);
    put_u16(&out, image_count);
    uint32_t offset = 6 + 16 * image_count;
    for (uint32_t i = 0; i < image_count; i++) {
        int32_t side = windows_sizes[i];
        out.push_back((uint8_t)(side >= 256 ? 0 : side));  // 0 stands for 256
        out.push_back((uint8_t)(side >= 256 ? 0 : side));
        out.push_back(0);  // no palette
        out.push_back(0);
        put_u16(&out, 1);
        put_u16(&out, 32);
        put_u32(&out, (uint32_t)images[i].size());
        put_u32(&out, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const std::vector<uint8_t>& image : images) out.insert(out.end(), image.begin(), image.end());
    return out;
}

int32_t write_app_icon(const char* folder) {
    std::string error;
    for (int32_t side : theme_sizes) {
        Picture picture = draw_app_icon(side);
        std::string path = std::string(folder) + "/klonvara-" + std::to_string(side) + ".png";
        if (!write_whole_file(path, png_file_bytes(picture.rgba.data(), side, side), &error)) {
            fprintf(stderr, "klonvara-assetgen: %s\n", error.c_str());
            return 0;
        }
    }
    if (!write_whole_file(std::string(folder) + "/klonvara.ico", windows_icon_file(), &error)) {
        fprintf(stderr, "klonvara-assetgen: %s\n", error.c_str());
        return 0;
    }
    return 1;
}
