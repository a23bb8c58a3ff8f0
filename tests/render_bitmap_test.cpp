// Bitmap blits: nearest-pixel stretching, blending by alpha and opacity, cropping at the frame's edge.
#include "render/render.h"
#include "support/frame_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using BitmapTest = FrameTest;

constexpr uint32_t backdrop = 0xff000000;

struct Probe {
    int32_t x, y;
    uint32_t expected;
};

// Opaque pixels whose blue channel names their position in the image: 1 + x + 16 y.
std::vector<uint32_t> numbered_image(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) pixels.push_back(0xff000000u | (uint32_t)(1 + x + 16 * y));
    }
    return pixels;
}

constexpr uint32_t source(int32_t x, int32_t y) {
    return (uint32_t)(1 + x + 16 * y);
}

TEST_F(BitmapTest, NearestPixelTakenAtEachShareLeftBottomEdge) {
    // 400 x 200: 2 pixels per unit, world (0, 0) at pixel (200, 100).
    struct Case {
        const char* name;
        int32_t image_width, image_height;
        Vec2 centre, half_size;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"2 x 2 over 4 x 4 repeats each pixel in a block", 2, 2, {0, 0}, {1, 1},
         {{198, 98, source(0, 0)}, {199, 99, source(0, 0)},   // the bottom-left block is the image's bottom row
          {200, 98, source(1, 0)}, {201, 99, source(1, 0)},
          {198, 100, source(0, 1)}, {199, 101, source(0, 1)},
          {200, 100, source(1, 1)}, {201, 101, source(1, 1)},
          {197, 98, backdrop}, {202, 101, backdrop}, {198, 97, backdrop}, {201, 102, backdrop}}},
        {"4 x 4 over 2 x 2 skips pixels", 4, 4, {0, 0}, {0.5f, 0.5f},
         {{199, 99, source(0, 0)}, {200, 99, source(2, 0)}, {199, 100, source(0, 2)}, {200, 100, source(2, 2)}}},
        {"3 x 1 over 8 x 2", 3, 1, {0, 0}, {2, 0.5f},
         {{196, 99, source(0, 0)}, {198, 100, source(0, 0)}, {199, 99, source(1, 0)},
          {201, 99, source(1, 0)}, {202, 99, source(2, 0)}, {203, 100, source(2, 0)}}},
        {"partly off the left edge: cropped, not squeezed", 4, 1, {-100, 0}, {1, 1},
         {{0, 99, source(2, 0)}, {1, 99, source(3, 0)}, {2, 99, backdrop}}},
        {"left edge at -2.5 truncates toward zero to -2", 4, 1, {-100.25f, 0}, {1, 1},
         {{0, 99, source(2, 0)}, {1, 99, backdrop}}},
        {"partly off the right edge", 4, 1, {100, 0}, {1, 1},
         {{398, 99, source(0, 0)}, {399, 99, source(1, 0)}, {397, 99, backdrop}}},
        {"partly off the bottom edge", 1, 4, {0, -50}, {1, 1},
         {{199, 0, source(0, 2)}, {199, 1, source(0, 3)}, {199, 2, backdrop}}},
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, backdrop);
        std::vector<uint32_t> pixels = numbered_image(c.image_width, c.image_height);
        const Bitmap image = {pixels.data(), c.image_width, c.image_height};
        draw_bitmap(&image, c.centre, c.half_size, 1.0f);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(frame_pixel(p.x, p.y), p.expected) << c.name << ": pixel " << p.x << "," << p.y;
        }
    }
}

TEST_F(BitmapTest, BlendsByItsAlphaTimesTheOpacity) {
    struct Case {
        uint32_t background, image_pixel;
        float opacity;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x000000, 0xffffffff, 0.5f, 0x7f7f7f},
        {0xff000000, 0xff123456, 1.0f, 0x123456},  // opaque at full opacity copies the colour
        {0xff000000, 0xff123456, 2.0f, 0x123456},
        {0xff204060, 0xffffffff, -1.0f, 0x204060},  // nothing visible; the top byte is cleared
        {0xff204060, 0x00ffffff, 1.0f, 0x204060},   // a transparent pixel keeps the colour
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, c.background);
        uint32_t pixel = c.image_pixel;
        const Bitmap image = {&pixel, 1, 1};
        draw_bitmap(&image, Vec2{0, 0}, Vec2{1, 1}, c.opacity);
        EXPECT_EQ(painted_box(c.expected), (PixelBox{198, 98, 202, 102, 16}))
            << std::hex << c.image_pixel << " at " << c.opacity;
    }
}

TEST_F(BitmapTest, NothingToDrawLeavesTheFrame) {
    static uint32_t pixel = 0xffffffff;
    struct Case {
        const char* name;
        Bitmap image;
        Vec2 half_size;
    };
    const Case cases[] = {
        {"no pixels", {nullptr, 4, 4}, {5, 5}},
        {"zero width", {&pixel, 0, 1}, {5, 5}},
        {"zero height", {&pixel, 1, 0}, {5, 5}},
        {"half size 0", {&pixel, 1, 1}, {0, 5}},
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, backdrop);
        draw_bitmap(&c.image, Vec2{0, 0}, c.half_size, 1.0f);
        EXPECT_EQ(painted_box(backdrop).count, 400 * 200) << c.name;
    }
    draw_bitmap(nullptr, Vec2{0, 0}, Vec2{5, 5}, 1.0f);
    EXPECT_EQ(painted_box(backdrop).count, 400 * 200);
}

}  // namespace
