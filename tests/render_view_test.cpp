// The view transform and the rectangle fills: where world rectangles land, clipping, blending, colour mixing.
#include "render/render.h"
#include "support/frame_check.h"

#include <gtest/gtest.h>

namespace {

using ViewTest = FrameTest;

TEST_F(ViewTest, ScaleFitsHeightUnlessNarrowerThanTheViewAspect) {
    struct Case {
        int32_t width, height;
        float fit;
    };
    // The width takes over only when width / 1.77 is below the height: 176 / 1.77 is about 99.4,
    // under 100, while 178 / 1.77 is about 100.6 and leaves the height in charge.
    const Case cases[] = {
        {1280, 720, 720.0f},
        {177, 100, 100.0f},  // exactly 1.77 wide: still the height
        {178, 100, 100.0f},
        {176, 100, 176.0f / 1.77f},
        {1000, 1000, 1000.0f / 1.77f},
        {400, 300, 400.0f / 1.77f},
    };
    // One pixel stands in for every size, so nothing may be drawn while these buffers are set. The
    // pointer still has to be non-null, because a buffer without pixels has scale 0.
    uint32_t pixel = 0;
    for (const Case& c : cases) {
        back_buffer = BackBuffer{c.width, c.height, &pixel};  // the scale reads only the size
        EXPECT_FLOAT_EQ(view_scale(), 0.01f * c.fit) << c.width << "x" << c.height;
    }
    back_buffer = BackBuffer{1280, 720, &pixel};
    EXPECT_FLOAT_EQ(view_scale(), 7.2f);
}

TEST_F(ViewTest, WorldToScreenCentresTheShakeOffset) {
    use_test_frame(1280, 720, 0);
    struct Case {
        Vec2 shake, world, screen;
    };
    // The shake is subtracted before scaling, and the result is taken from the frame's middle. At
    // 7.2 pixels per unit, shake (2, 1) puts the world origin at 640 - 14.4 = 625.6 and 360 - 7.2
    // = 352.8.
    const Case cases[] = {
        {{0, 0}, {0, 0}, {640, 360}},
        {{0, 0}, {10, -5}, {712, 324}},
        {{2, 1}, {2, 1}, {640, 360}},
        {{2, 1}, {0, 0}, {625.6f, 352.8f}},
    };
    for (const Case& c : cases) {
        shake_offset = c.shake;
        Vec2 p = world_to_screen(c.world);
        EXPECT_NEAR(p.x, c.screen.x, 1e-3f) << c.world.x << "," << c.world.y;
        EXPECT_NEAR(p.y, c.screen.y, 1e-3f) << c.world.x << "," << c.world.y;
    }
}

TEST_F(ViewTest, UnitSquareAtWindowSizeIsFifteenPixels) {
    use_test_frame(1280, 720, 0);
    draw_rect(Vec2{0, 0}, Vec2{1, 1}, 0xab123456);
    // The edges 632.8, 647.2, 352.8 and 367.2 are truncated, not rounded, which gives 15 pixels
    // each way instead of 14.
    EXPECT_EQ(painted_box(0xab123456), (PixelBox{632, 352, 647, 367, 225}));  // colour word stored whole

    // A shake moves the drawing with the view.
    use_test_frame(1280, 720, 0);
    shake_offset = Vec2{-10, 0};
    draw_rect(Vec2{0, 0}, Vec2{1, 1}, 0xffffff);
    // Moving the view 10 units left pushes the drawing 10 x 7.2 = 72 pixels right.
    EXPECT_EQ(painted_box(0xffffff), (PixelBox{632 + 72, 352, 647 + 72, 367, 225}));
}

TEST_F(ViewTest, RectangleEdgesTruncateThenClip) {
    // 400 x 200: 2 pixels per unit, world (0, 0) at pixel (200, 100).
    struct Case {
        const char* name;
        Vec2 centre, half_size;
        PixelBox expected;
    };
    // In the first case the sides are 100 - 10.4 = 89.6 and 100 + 10.4 = 110.4, which truncate to
    // 89 and 110. Truncation goes towards zero, so an edge at -0.7 becomes column 0 without any
    // clipping. The 1e30 cases exceed int32_t, where converting a float is undefined in C++, so
    // coordinates must be limited before the cast.
    const Case cases[] = {
        {"inside", {-50, 10}, {5.2f, 2.3f}, {89, 115, 110, 124, 21 * 9}},
        {"left edge at -0.7 starts at column 0", {-97.6f, 0}, {2.75f, 1}, {0, 98, 10, 102, 40}},
        {"left edge far off the buffer", {-120, 0}, {25, 1}, {0, 98, 10, 102, 40}},
        {"clipped at the top right", {98, 48}, {4, 4}, {388, 188, 400, 200, 144}},
        {"entirely outside", {-150, 0}, {10, 10}, {0, 0, 0, 0, 0}},
        {"half size 0", {0, 0}, {0, 5}, {0, 0, 0, 0, 0}},
        {"negative half size", {0, 0}, {-3, 3}, {0, 0, 0, 0, 0}},
        {"far beyond any pixel", {0, 0}, {1e30f, 1e30f}, {0, 0, 400, 200, 400 * 200}},
        {"centre far away", {1e30f, 0}, {5, 5}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, 0);
        draw_rect(c.centre, c.half_size, 0xffffff);
        EXPECT_EQ(painted_box(0xffffff), c.expected) << c.name;
    }
}

TEST_F(ViewTest, PixelRectsAreHalfOpenAndClipped) {
    struct Case {
        int32_t x0, y0, x1, y1;
        PixelBox expected;
    };
    // The second corner is exclusive: 3, 4 to 7, 6 covers columns 3 to 6 and rows 4 and 5, 8
    // pixels. Equal or reversed corners paint nothing, and a box of zeros stands for no matching
    // pixel.
    const Case cases[] = {
        {3, 4, 7, 6, {3, 4, 7, 6, 8}},
        {-5, -5, 10, 10, {0, 0, 10, 10, 100}},
        {35, 25, 50, 50, {35, 25, 40, 30, 25}},
        {10, 10, 10, 20, {0, 0, 0, 0, 0}},
        {20, 5, 10, 15, {0, 0, 0, 0, 0}},
        {-10, -10, -1, -1, {0, 0, 0, 0, 0}},
        {41, 0, 50, 5, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        use_test_frame(40, 30, 0);
        fill_pixel_rect(c.x0, c.y0, c.x1, c.y1, 0x00ff00);
        EXPECT_EQ(painted_box(0x00ff00), c.expected) << "fill " << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        use_test_frame(40, 30, 0xff000000);
        // At alpha 1 the blend must cover the same pixels as the plain fill. The background's top
        // byte is set, so the exact match also shows that the blend cleared it.
        blend_pixel_rect(c.x0, c.y0, c.x1, c.y1, 0x00ff00, 1.0f);
        EXPECT_EQ(painted_box(0x00ff00), c.expected) << "blend " << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(ViewTest, BlendTruncatesChannelsClampsAlphaAndClearsTheTopByte) {
    struct Case {
        uint32_t background, colour;
        float alpha;
        uint32_t expected;
    };
    // In the last case each channel moves a quarter of the way: 0x20 to 0x80 gives 32 + 24 = 0x38,
    // 0x40 stays, and 0x80 to 0x20 gives 128 - 24 = 0x68.
    const Case cases[] = {
        {0x000000, 0xffffff, 0.5f, 0x7f7f7f},
        {0xff102030, 0xffffff, 0.0f, 0x102030},
        {0xff000000, 0x123456, 2.0f, 0x123456},
        {0xaa405060, 0xffffff, -1.0f, 0x405060},
        {0x204080, 0xff804020, 0.25f, 0x384068},  // the colour's own top byte is ignored too
    };
    for (const Case& c : cases) {
        use_test_frame(40, 30, c.background);
        blend_pixel_rect(10, 10, 14, 13, c.colour, c.alpha);
        EXPECT_EQ(frame_pixel(10, 10), c.expected) << std::hex << c.colour << " at " << c.alpha;
        EXPECT_EQ(frame_pixel(13, 12), c.expected);
        // The background is compared with its top byte, so even a blend at alpha 0 that strayed
        // one pixel too far is caught wherever that byte was set.
        EXPECT_EQ(frame_pixel(14, 12), c.background) << "column x1 is outside";
        EXPECT_EQ(frame_pixel(13, 13), c.background) << "row y1 is outside";

        // The world-space form blends the same way inside draw_rect's edges.
        use_test_frame(400, 200, c.background);
        draw_rect_alpha(Vec2{0, 0}, Vec2{1, 1}, c.colour, c.alpha);
        // At 2 pixels per unit the square covers 198 to 201 both ways, so these are its first and
        // last pixels and column 202 is the first one outside.
        EXPECT_EQ(frame_pixel(198, 98), c.expected);
        EXPECT_EQ(frame_pixel(201, 101), c.expected);
        EXPECT_EQ(frame_pixel(202, 101), c.background);
    }
}

TEST(LerpColor, MixesEachChannelAndTruncates) {
    struct Case {
        uint32_t from;
        float t;
        uint32_t to, expected;
    };
    // Channels are mixed separately, so no half bit spills into a neighbour: red to blue at 0.5 is
    // 0x7f007f. The top byte is dropped even at t = 0 and t = 1, where the colour is otherwise
    // returned unchanged.
    const Case cases[] = {
        {0x000000, 0.5f, 0xffffff, 0x7f7f7f},
        {0xff123456, 0.0f, 0x00ffffff, 0x123456},
        {0x00ffffff, 1.0f, 0xee654321, 0x654321},
        {0x102030, 0.25f, 0x506070, 0x203040},
        {0xff0000, 0.5f, 0x0000ff, 0x7f007f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lerp_color(c.from, c.t, c.to), c.expected) << std::hex << c.from << " " << c.to << " at " << c.t;
    }
}

TEST_F(ViewTest, FillAroundArenaLeavesOnlyTheOpenBox) {
    // 400 x 300 is narrower than the view aspect: 400 / 1.77 / 100 pixels per unit, centre (200, 150).
    struct Case {
        const char* name;
        Vec2 centre;
        float left, right, top;
        PixelBox untouched;
    };
    // The scale is about 2.26, so the edges are chosen to land just past a whole pixel: 200 -
    // 99.98 = 100.02, 200 + 100.02 = 300.02 and 150 + 50.01 = 200.01 truncate to 100, 300 and 200.
    // The open box has no lower edge and reaches down to row 0. With left beyond right nothing
    // stays open and the whole frame is filled.
    const Case cases[] = {
        {"arena inside the frame", {0, 0}, -44.24f, 44.26f, 22.13f, {100, 0, 300, 200, 200 * 200}},
        {"sides beyond the frame", {0, 0}, -100, 100, 22.13f, {0, 0, 400, 200, 400 * 200}},
        {"top above the frame", {0, 0}, -44.24f, 44.26f, 80, {100, 0, 300, 300, 200 * 300}},
        {"left beyond right", {0, 0}, 20, -20, 22.13f, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        use_test_frame(400, 300, 0);
        fill_around_arena(c.centre, c.left, c.right, c.top, 0xff8000);
        EXPECT_EQ(painted_box(0), c.untouched) << c.name;
        // Painted and untouched pixels must add up to the whole frame, so no pixel may end up in a
        // third colour.
        EXPECT_EQ(painted_box(0xff8000).count, 400 * 300 - c.untouched.count) << c.name;
    }
}

TEST_F(ViewTest, EmptyBufferDrawsNothing) {
    static uint32_t word = 0;
    const Bitmap image = {&word, 1, 1};
    const uint32_t colours[] = {0xffffff};
    struct Case {
        int32_t width, height;
        int32_t with_pixels;
    };
    // Each case empties the buffer in a different way: a zero or negative side, or a real size
    // with a null pixel pointer.
    for (Case c : {Case{0, 30, 1}, Case{40, 0, 1}, Case{0, 0, 1}, Case{40, 30, 0}, Case{-4, 30, 1}}) {
        use_test_frame(40, 30, 0x11223344);
        // The real pixels are kept aside because the cases replace back_buffer, in one of them
        // with a null pointer.
        uint32_t* pixels = back_buffer.pixels;
        back_buffer = BackBuffer{c.width, c.height, c.with_pixels ? pixels : nullptr};
        // The comparison is exact: an empty buffer has scale 0 itself, not a small value left over
        // from a division.
        EXPECT_EQ(view_scale(), 0.0f);
        fill_pixel_rect(0, 0, 40, 30, 0xffffff);
        blend_pixel_rect(0, 0, 40, 30, 0xffffff, 0.5f);
        draw_rect(Vec2{0, 0}, Vec2{100, 100}, 0xffffff);
        draw_rect_alpha(Vec2{0, 0}, Vec2{100, 100}, 0xffffff, 0.5f);
        fill_around_arena(Vec2{0, 0}, -1, 1, 1, 0xffffff);
        draw_rect_aa(Vec2{0, 0}, Vec2{100, 100}, 0xffffff);
        draw_rotated_rect(Vec2{0, 0}, Vec2{100, 100}, 30, 0xffffff);
        draw_rotated_rect_alpha(Vec2{0, 0}, Vec2{100, 100}, 30, 0xffffff, 0.5f);
        draw_bitmap(&image, Vec2{0, 0}, Vec2{100, 100}, 1);
        draw_text("AB", Vec2{0, 0}, 5, colours, 1, 0, TEXT_ALIGN_CENTER);
        draw_number(-123, Vec2{0, 0}, 50, 0xffffff, 3, 1);
        draw_decimal(1.5f, Vec2{0, 0}, 50, 0xffffff);
        // The full size must be restored before counting, so that the check covers all 1200 pixels
        // and not the emptied buffer. Any write would show, as none of the colours drawn equals
        // the background word.
        back_buffer = BackBuffer{40, 30, pixels};
        EXPECT_EQ(painted_box(0x11223344).count, 40 * 30) << c.width << "x" << c.height;
    }
}

}  // namespace
