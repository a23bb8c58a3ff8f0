// Relative pointer motion and the top-down copy of the back buffer, as a window layer uses them.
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
