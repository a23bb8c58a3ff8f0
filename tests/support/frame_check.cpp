// Test frames in static storage and the pictures written when a drawing test fails.
#include "support/frame_check.h"

#include "render/render.h"
#include "tools/common/tooling.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

// Drawing tests aim the global back_buffer at one static array, let the code under test draw into
// it, then read single pixels, count a colour or compare the whole frame with an expected one.
// use_test_frame has to run before the other frame helpers, because they read whatever back_buffer
// points at; each call overwrites the frame before it, since all frames share the array. When a
// comparison or a FrameTest fails, the frame goes out as PNG files, and load_picture turns such a
// file back into a buffer that compare_frames accepts.
static uint32_t test_frame_pixels[test_frame_capacity];

// Differences stand out in magenta; matching pixels are dimmed to a quarter of their brightness.
static constexpr uint32_t difference_colour = 0xff00ff;

void use_test_frame(int32_t width, int32_t height, uint32_t fill) {
    // The product is taken in 64 bits so that large sizes cannot wrap past the check. ASSERT_TRUE
    // returns on failure, which leaves back_buffer as it was.
    ASSERT_TRUE(width >= 0 && height >= 0 && (int64_t)width * height <= test_frame_capacity)
        << width << "x" << height << " does not fit the test frame";
    back_buffer.width = width;
    back_buffer.height = height;
    back_buffer.pixels = test_frame_pixels;
    for (int64_t i = 0; i < (int64_t)width * height; i++) test_frame_pixels[i] = fill;
    shake_offset = Vec2{0.0f, 0.0f};
}

uint32_t frame_pixel(int32_t x, int32_t y) {
    EXPECT_TRUE(x >= 0 && x < back_buffer.width && y >= 0 && y < back_buffer.height)
        << "pixel (" << x << ", " << y << ") is outside the frame";
    // EXPECT_TRUE records the failure but lets the function go on, so the range is tested again
    // before the array is read.
    if (x < 0 || x >= back_buffer.width || y < 0 || y >= back_buffer.height) return 0xdeadbeef;
    // Rows follow each other without padding: in a frame 400 wide, pixel (3, 2) is at index 803.
    return back_buffer.pixels[(size_t)y * (size_t)back_buffer.width + (size_t)x];
}

uint32_t pixel_at(Vec2 world) {
    Vec2 screen = world_to_screen(world);
    return frame_pixel((int32_t)screen.x, (int32_t)screen.y);
}

int64_t colour_count(Vec2 a, Vec2 b, uint32_t colour) {
    Vec2 p = world_to_screen(a);
    Vec2 q = world_to_screen(b);
    int64_t count = 0;
    // The row and column of q are left out, so boxes that share an edge count no pixel twice.
    for (int32_t y = (int32_t)p.y; y < (int32_t)q.y; y++) {
        for (int32_t x = (int32_t)p.x; x < (int32_t)q.x; x++) {
            // Clipping comes first because frame_pixel fails the test for a pixel outside the
            // frame.
            if (x >= 0 && y >= 0 && x < back_buffer.width && y < back_buffer.height) {
                count += frame_pixel(x, y) == colour;
            }
        }
    }
    return count;
}

PixelBox painted_box(uint32_t colour) {
    // The box starts inside out, so the first match sets all four sides: a lone match at (5, 7)
    // gives columns 5 to 6, rows 7 to 8 and a count of 1.
    PixelBox box = {back_buffer.width, back_buffer.height, 0, 0, 0};
    for (int32_t y = 0; y < back_buffer.height; y++) {
        for (int32_t x = 0; x < back_buffer.width; x++) {
            if (back_buffer.pixels[(size_t)y * (size_t)back_buffer.width + (size_t)x] != colour) continue;
            if (x < box.x0) box.x0 = x;
            if (y < box.y0) box.y0 = y;
            if (x + 1 > box.x1) box.x1 = x + 1;
            if (y + 1 > box.y1) box.y1 = y + 1;
            box.count++;
        }
    }
    if (box.count == 0) box = PixelBox{0, 0, 0, 0, 0};
    return box;
}

static std::string picture_path(const char* name, const char* kind) {
    mkdir("test_frames", 0777);
    std::string file = std::string(name) + "." + kind + ".png";
    // Only the file name is rewritten; the folder and its separator are put in front afterwards.
    for (char& c : file) {
        if (c == '/') c = '_';  // parameterised test names hold slashes
    }
    return "test_frames/" + file;
}

static int32_t write_picture(const char* name, const char* kind, const BackBuffer* buffer) {
    std::string path = picture_path(name, kind);
    int32_t written = write_back_buffer_png(path.c_str(), buffer);
    // realpath gives null when the file does not exist, as after a failed write; the relative path
    // is printed then, and free accepts the null.
    char* absolute = realpath(path.c_str(), nullptr);
    printf("%s %s\n", written ? "picture written:" : "could not write picture", absolute ? absolute : path.c_str());
    free(absolute);
    return written;
}

int32_t save_frame_picture(const char* name) {
    return write_picture(name, "actual", &back_buffer);
}

int64_t compare_frames(const BackBuffer* expected, const char* name) {
    int64_t count = (int64_t)back_buffer.width * back_buffer.height;
    int64_t differing = 0;
    if (expected->width != back_buffer.width || expected->height != back_buffer.height) {
        // At least 1 is reported, so an empty frame never passes as equal to one of another size.
        differing = count > 0 ? count : 1;
        save_frame_picture(name);
        write_picture(name, "expected", expected);
        return differing;
    }
    for (int64_t i = 0; i < count; i++) {
        if ((back_buffer.pixels[i] & 0xffffff) != (expected->pixels[i] & 0xffffff)) differing++;
    }
    if (differing == 0) return 0;
    save_frame_picture(name);
    write_picture(name, "expected", expected);
    uint32_t* diff = (uint32_t*)malloc((size_t)count * sizeof(uint32_t));
    if (diff == nullptr) return differing;
    for (int64_t i = 0; i < count; i++) {
        uint32_t actual = back_buffer.pixels[i];
        // Shifting the whole pixel divides its three channels by 4 at once, and the mask drops
        // bits that slid in from the channel above: 0x80ff40 becomes 0x203f10.
        diff[i] = (actual & 0xffffff) != (expected->pixels[i] & 0xffffff) ? difference_colour
                                                                           : (actual >> 2) & 0x3f3f3f;
    }
    BackBuffer picture = {back_buffer.width, back_buffer.height, diff};
    write_picture(name, "diff", &picture);
    free(diff);
    return differing;
}

void FrameTest::SetUp() {
    use_test_frame(400, 300, 0);
}

void FrameTest::TearDown() {
    if (!HasFailure()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite name keeps tests of the same name in different suites from overwriting each
    // other's picture.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    save_frame_picture(name.c_str());
}

int32_t load_picture(const std::string& path, Picture* picture) {
    int width = 0, height = 0, channels = 0;
    // PNG rows run from the top down, so they are flipped to put the bottom row at index 0.
    stbi_set_flip_vertically_on_load_thread(1);
    // The final 3 asks for three bytes per pixel whatever the file holds; channels receives the
    // file's own count.
    uint8_t* rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!rgb) return 0;
    picture->pixels.resize((size_t)width * (size_t)height);
    for (size_t i = 0; i < picture->pixels.size(); i++) {
        picture->pixels[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    }
    stbi_image_free(rgb);
    // The buffer points into picture->pixels, so it is valid only while that vector lives and is
    // not resized.
    picture->buffer = BackBuffer{width, height, picture->pixels.data()};
    return 1;
}
