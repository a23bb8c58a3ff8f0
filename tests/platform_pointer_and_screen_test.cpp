// Relative pointer motion, the top-down copy of the back buffer and the decorated window's size.
#include "platform/layers.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PointerMotion, SumsAFramesEventsWithYUpwards) {
    PointerMotion motion = {};
    GameInput input = {};
    pointer_motion_event(&motion, 3, 4);
    pointer_motion_event(&motion, -10, -1);
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, -7);
    EXPECT_EQ(input.mouse_dy, -3);  // 3 pixels down the screen
    // The sums start again for the next frame: no motion reads as none.
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 0);
    EXPECT_EQ(input.mouse_dy, 0);
}

TEST(PointerMotion, RestartDropsWhatCameBeforeAndKeepsWhatFollows) {
    PointerMotion motion = {};
    GameInput input = {};
    pointer_motion_event(&motion, 5, 5);  // measured from the pointer's old place
    restart_pointer_motion(&motion);
    pointer_motion_event(&motion, 300, 0);  // the player's first motion after the capture
    pointer_motion_event(&motion, 2, 1);
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 302);
    EXPECT_EQ(input.mouse_dy, -1);
    // Also when the frame ends in between.
    restart_pointer_motion(&motion);
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 0);
    pointer_motion_event(&motion, 50, 50);
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 50);
    EXPECT_EQ(input.mouse_dy, -50);
}

TEST(TopDownCopy, FlipsRowsIntoAPaddedImage) {
    struct Case { int32_t width, height, pitch; };
    for (Case c : {Case{3, 2, 12}, Case{3, 3, 16}, Case{1, 1, 4}, Case{5, 4, 32}}) {
        std::vector<uint32_t> pixels((size_t)c.width * c.height);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x00100000u * (uint32_t)i + 1;
        BackBuffer buffer = {c.width, c.height, pixels.data()};
        const uint32_t padding = 0xdeadbeefu;
        std::vector<uint32_t> image((size_t)c.pitch / 4 * c.height, padding);
        copy_back_buffer_top_down(&buffer, image.data(), c.pitch);
        for (int32_t line = 0; line < c.height; line++) {
            for (int32_t x = 0; x < c.pitch / 4; x++) {
                uint32_t got = image[(size_t)line * (c.pitch / 4) + x];
                // Screen line 0 is the buffer's top row, height - 1.
                uint32_t want = x < c.width ? pixels[(size_t)(c.height - 1 - line) * c.width + x] : padding;
                EXPECT_EQ(got, want) << c.width << "x" << c.height << " line " << line << " x " << x;
            }
        }
    }
}

TEST(TopDownCopy, EmptyBufferWritesNothing) {
    BackBuffer buffer = {0, 0, nullptr};
    uint32_t image[4] = {7, 7, 7, 7};
    copy_back_buffer_top_down(&buffer, image, 16);
    for (uint32_t value : image) EXPECT_EQ(value, 7u);
}

TEST(WindowFit, TheGamesSizeWhereItFitsElseTheLargest16By9) {
    const struct {
        const char* screen;
        int32_t usable_width, usable_height, frame_width, frame_height;
        int32_t width, height;
    } cases[] = {
        {"1080p under a task bar", 1920, 1040, 16, 39, 1280, 720},
        {"room for client and frame exactly", 1296, 759, 16, 39, 1280, 720},
        {"one column short", 1295, 759, 16, 39, 1264, 711},
        {"one row short", 1296, 758, 16, 39, 1264, 711},
        {"1280x720 with a title bar only", 1280, 720, 0, 37, 1200, 675},
        {"1280x720 with a panel", 1280, 680, 0, 37, 1136, 639},
        {"1366x768 under a task bar", 1366, 728, 16, 39, 1216, 684},
        {"800x600", 800, 600, 16, 39, 784, 441},
        {"portrait", 1080, 1890, 0, 30, 1072, 603},
        {"smaller than the frame", 10, 10, 16, 39, 16, 9},
        {"no screen at all", 0, 0, 0, 0, 16, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        WindowSize size = fit_windowed_client(c.usable_width, c.usable_height, c.frame_width, c.frame_height);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.width * 9, size.height * 16);
        if (size.width > 16) {
            EXPECT_LE(size.width + c.frame_width, c.usable_width);
            EXPECT_LE(size.height + c.frame_height, c.usable_height);
        }
    }
}
