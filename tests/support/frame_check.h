// Test frames: a back buffer in static storage for drawing tests, and pictures of it when a check fails.
#pragma once

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Most pixels a test frame can have: enough for a 1280 x 720 window.
constexpr int32_t test_frame_capacity = 1280 * 720;

// Points back_buffer at the static test pixels as a width x height frame with every pixel set to fill,
// and puts the view back at rest (shake offset zero). Sizes beyond the capacity fail the test.
void use_test_frame(int32_t width, int32_t height, uint32_t fill);

// Pixel (x, y) of back_buffer, row 0 at the bottom.
uint32_t frame_pixel(int32_t x, int32_t y);

// Pixel of back_buffer under the world point (world_to_screen, truncated toward zero).
uint32_t pixel_at(Vec2 world);

// Pixels of back_buffer equal to colour (all 32 bits) inside the world box from corner a (lower left)
// to corner b, both taken to the screen by world_to_screen and truncated; pixels outside the frame
// are not counted.
int64_t colour_count(Vec2 a, Vec2 b, uint32_t colour);

// The half-open box around every pixel of back_buffer equal to colour (all 32 bits), and how many
// there are; an empty box (all 0) when there are none.
struct PixelBox {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
    int64_t count;
};
PixelBox painted_box(uint32_t colour);

inline bool operator==(const PixelBox& a, const PixelBox& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.count == b.count;
}
inline std::ostream& operator<<(std::ostream& out, const PixelBox& box) {
    return out << "columns " << box.x0 << ".." << box.x1 - 1 << ", rows " << box.y0 << ".." << box.y1 - 1
               << ", " << box.count << " pixels";
}

// Writes back_buffer to test_frames/<name>.actual.png under the working folder (the build folder
// under ctest) and says where. Returns 0 when it could not be written.
int32_t save_frame_picture(const char* name);

// Pixels of back_buffer whose colour (bits 0-23, as presented) differs from expected; every pixel
// when the sizes differ. When any do, writes <name>.actual.png, <name>.expected.png and
// <name>.diff.png (differences magenta over the dimmed actual frame) beside save_frame_picture's.
int64_t compare_frames(const BackBuffer* expected, const char* name);

// A PNG read back as a back buffer: 0x00RRGGBB, row 0 at the bottom (the picture's bottom row).
struct Picture {
    std::vector<uint32_t> pixels;
    BackBuffer buffer = {};
};

// Reads the PNG at path into picture; 0 when it cannot be read.
int32_t load_picture(const std::string& path, Picture* picture);

// Fixture for drawing tests: starts each test on a black 400 x 300 frame with the view at rest and,
// when the test failed, leaves a picture of the frame named after the test.
struct FrameTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
};
