// Anti-aliased and rotated rectangles: edge coverage, untouched corners, the inside test and clipping.
#include "render/render.h"
#include "support/frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <vector>

namespace {

using ShapesTest = FrameTest;

constexpr uint32_t backdrop = 0xff000000;  // black with a top byte, to see which pixels a blend touched

// The whole word is compared, top byte included: a blend at opacity 0 over the backdrop leaves
// 0x000000, while a skipped pixel keeps 0xff000000.
struct Probe {
    int32_t x, y;
    uint32_t expected;
};

TEST_F(ShapesTest, AntiAliasedEdgesBlendByCoverageAndSkipCorners) {
    // 400 x 200: 2 pixels per unit, world (0, 0) at pixel (200, 100).
    struct Case {
        const char* name;
        Vec2 centre, half_size;
        std::vector<Probe> probes;
    };
    // The edges in the names include a half-pixel shift. In the first case the centre lands at 200
    // - 185.25 = 14.75 and the half width is 5 pixels, so the sides are 9.75 and 19.75, or 10.25
    // and 20.25 once shifted. Column 10 is then covered by 0.75, and 0.75 x 255 = 191.25 truncates
    // to 0xbf. In the last case the second blend starts from that 191 and gives 191 + 0.75 x 64 =
    // 239, or 0xef.
    const Case cases[] = {
        {"L = 10.25, R = 20.25, B = 90.5, T = 110.5",
         {-92.625f, 0},
         {2.5f, 5},
         {{10, 100, 0xbfbfbf},    // left column at 0.75
          {20, 100, 0x3f3f3f},    // right column at 0.25
          {15, 90, 0x7f7f7f},     // bottom row at 0.5
          {15, 110, 0x7f7f7f},    // top row at 0.5
          {11, 91, 0xffffff},     // inside, solid
          {19, 109, 0xffffff},
          {10, 90, backdrop},     // corners untouched
          {20, 90, backdrop},
          {10, 110, backdrop},
          {20, 110, backdrop},
          {9, 100, backdrop},     // outside
          {21, 100, backdrop},
          {15, 89, backdrop},
          {15, 111, backdrop}}},
        {"edges on pixel boundaries: L = 16, R = 25, B = 96, T = 105",
         {-90, 0},
         {2.25f, 2.25f},
         {{16, 100, 0xffffff},    // left column and bottom row at opacity 1
          {20, 96, 0xffffff},
          {25, 100, 0x000000},    // right column and top row at 0: colour kept, top byte cleared
          {20, 105, 0x000000},
          {20, 100, 0xffffff},
          {16, 96, backdrop},     // fully covered, but a corner
          {25, 105, backdrop},
          {26, 100, backdrop},
          {20, 106, backdrop}}},
        {"both vertical edges in column 30",
         {-85, 0},
         {0.125f, 5},
         {{30, 100, 0xefefef},    // 0.75 for the left edge, then 0.75 for the right over that
          {29, 100, backdrop},
          {31, 100, backdrop},
          {30, 90, backdrop}}},   // the bottom and top strips are empty
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, backdrop);
        draw_rect_aa(c.centre, c.half_size, 0xffffff);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(frame_pixel(p.x, p.y), p.expected) << c.name << ": pixel " << p.x << "," << p.y;
        }
    }
}

TEST_F(ShapesTest, RotatedRectCoversPixelsOnOrBetweenItsEdges) {
    // Screen edges at x = 100.5 and 110.5, y = 89.5 and 110.5.
    const Vec2 centre = {-47.25f, 0};
    const Vec2 half_size = {2.5f, 5.25f};
    use_test_frame(400, 200, 0);
    draw_rotated_rect(centre, half_size, 0, 0xffffff);
    // A pixel counts when its whole-number coordinate lies between the edges: columns 101 to 110
    // and rows 90 to 110. The box's upper bounds are exclusive, hence 111.
    EXPECT_EQ(painted_box(0xffffff), (PixelBox{101, 90, 111, 111, 10 * 21}));
    use_test_frame(400, 200, 0);
    draw_rect(centre, half_size, 0xffffff);
    // The same rectangle through draw_rect has its edges truncated to 100, 110, 89 and 110, so it
    // keeps its 10 x 21 size but sits one pixel further left and down.
    EXPECT_EQ(painted_box(0xffffff), (PixelBox{100, 89, 110, 110, 10 * 21}));
}

TEST_F(ShapesTest, RotatedRectTurnsAndClips) {
    struct Case {
        const char* name;
        Vec2 centre, half_size;
        float angle;
        PixelBox expected;
    };
    // Centre (0.3, 0.2) is pixel (200.6, 100.4), off the grid so that no edge passes through a
    // pixel coordinate. At 0 degrees the sides are 180.6 and 220.6, which hold columns 181 to 220;
    // at 90 degrees they are 196.6 and 204.6, which hold 197 to 204.
    const Case cases[] = {
        {"wide at 0 degrees", {0.3f, 0.2f}, {10, 2}, 0, {181, 97, 221, 105, 40 * 8}},
        {"tall at 90 degrees", {0.3f, 0.2f}, {10, 2}, 90, {197, 81, 205, 121, 8 * 40}},
        {"a half turn is the same rectangle", {0.3f, 0.2f}, {10, 2}, 180, {181, 97, 221, 105, 40 * 8}},
        {"over the bottom-left corner, column and row 0 included", {-100, -50}, {10.2f, 10.2f}, 0,
         {0, 0, 21, 21, 21 * 21}},
        {"over the top-right corner", {100, 50}, {10.2f, 10.2f}, 0, {380, 180, 400, 200, 20 * 20}},
        {"entirely outside", {150, 0}, {10, 10}, 30, {0, 0, 0, 0, 0}},
        {"zero width", {0, 0}, {0, 10}, 30, {0, 0, 0, 0, 0}},
        {"zero height", {0, 0}, {10, 0}, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        use_test_frame(400, 200, 0);
        draw_rotated_rect(c.centre, c.half_size, c.angle, 0xabcdef);
        EXPECT_EQ(painted_box(0xabcdef), c.expected) << c.name;
    }

    // Positive angles turn counter-clockwise: the right end of a wide bar rises.
    for (float angle : {30.0f, -30.0f}) {
        use_test_frame(400, 200, 0);
        draw_rotated_rect(Vec2{0, 0}, Vec2{20, 2}, angle, 0xabcdef);
        float rise = angle > 0 ? 7.5f : -7.5f;
        // The bar is 40 pixels long each way from the centre and 4 thick each way. At 30 degrees
        // its middle line has risen 26 x tan(30) = 15 pixels at 26 pixels out, so this probe sits
        // on that line and the next one, mirrored in height, is well clear of the bar.
        EXPECT_EQ(frame_pixel(200 + 26, (int32_t)(100 + 2 * rise)), 0xabcdefu) << angle;
        EXPECT_EQ(frame_pixel(200 + 26, (int32_t)(100 - 2 * rise)), 0u) << angle;
    }

    // Turned over a corner, the corner pixel itself is still reached.
    for (float angle : {15.0f, 45.0f, -30.0f}) {
        use_test_frame(400, 200, 0);
        // World (-100, -50) is pixel (0, 0), the centre of the square, so it is inside at every
        // angle. It goes missing if the fill skips its first column or row even where the box was
        // clipped at 0.
        draw_rotated_rect(Vec2{-100, -50}, Vec2{20, 20}, angle, 0xabcdef);
        EXPECT_EQ(frame_pixel(0, 0), 0xabcdefu) << angle;
    }
}

TEST_F(ShapesTest, OppositeAnglesMirrorAboutTheVerticalAxis) {
    // Pixel x mirrors to 400 - x about the frame's centre column.
    static bool turned_left[200][400];
    const Vec2 half_size = {20.3f, 10.1f};
    for (float angle : {45.0f, 30.0f}) {
        use_test_frame(400, 200, 0);
        draw_rotated_rect(Vec2{0, 0}, half_size, angle, 0xffffff);
        int64_t count = 0;
        for (int32_t y = 0; y < 200; y++) {
            for (int32_t x = 0; x < 400; x++) {
                turned_left[y][x] = frame_pixel(x, y) == 0xffffff;
                count += turned_left[y][x];
            }
        }
        // Without a minimum, two empty frames would pass as mirror images.
        EXPECT_GT(count, 1000);
        use_test_frame(400, 200, 0);
        draw_rotated_rect(Vec2{0, 0}, half_size, -angle, 0xffffff);
        EXPECT_EQ(painted_box(0xffffff).count, count) << angle;
        int64_t mismatches = 0;
        for (int32_t y = 0; y < 200; y++) {
            // Column 0 would mirror to 400, outside the buffer, so the comparison starts at 1.
            // Nothing is lost: the shape reaches at most about 45 pixels from the centre column.
            for (int32_t x = 1; x < 400; x++) mismatches += turned_left[y][x] != (frame_pixel(400 - x, y) == 0xffffff);
        }
        EXPECT_EQ(mismatches, 0) << angle;
    }
}

// The rotated fill's rule written plainly: every pixel of the clamped box (less its first column and
// row where they lie inside the buffer) tested by projection onto the turned edges.
void reference_rotated_rect(Vec2 centre, Vec2 half_size, float angle, uint32_t colour) {
    float radians = angle * 0.017453292f;
    float c = cosf(radians), sn = sinf(radians);
    // Corners run counter-clockwise from the bottom left, so p[1] - p[0] is the width edge and
    // p[3] - p[0] the height edge at any angle.
    const Vec2 offsets[4] = {{-half_size.x, -half_size.y}, {half_size.x, -half_size.y},
                             {half_size.x, half_size.y}, {-half_size.x, half_size.y}};
    Vec2 p[4];
    int32_t min_x = back_buffer.width, max_x = 0, min_y = back_buffer.height, max_y = 0;
    for (int32_t i = 0; i < 4; i++) {
        p[i] = world_to_screen(Vec2{centre.x + (offsets[i].x * c - offsets[i].y * sn),
                                    centre.y + (offsets[i].x * sn + offsets[i].y * c)});
        min_x = std::min(min_x, (int32_t)p[i].x);
        // Adding 1 before the cast makes the upper bound exclusive: a corner at 220.6 gives 221,
        // and the loop still tests column 220.
        max_x = std::max(max_x, (int32_t)(p[i].x + 1));
        min_y = std::min(min_y, (int32_t)p[i].y);
        max_y = std::max(max_y, (int32_t)(p[i].y + 1));
    }
    min_x = std::clamp(min_x, 0, back_buffer.width);
    max_x = std::clamp(max_x, 0, back_buffer.width);
    min_y = std::clamp(min_y, 0, back_buffer.height);
    max_y = std::clamp(max_y, 0, back_buffer.height);
    Vec2 e1 = {p[1].x - p[0].x, p[1].y - p[0].y}, e3 = {p[3].x - p[0].x, p[3].y - p[0].y};
    float len1 = sqrtf(e1.x * e1.x + e1.y * e1.y), len3 = sqrtf(e3.x * e3.x + e3.y * e3.y);
    // A zero width or height would divide by zero below, and the rule for such a rectangle is to
    // draw nothing. The grid placements reach this whenever i is a multiple of 7 or 5.
    if (len1 == 0 || len3 == 0) return;
    Vec2 u1 = {e1.x / len1, e1.y / len1}, u3 = {e3.x / len3, e3.y / len3};
    // A box starting at 180 is scanned from 181, so a pixel exactly on its leftmost corner column
    // is left out. A box clamped to 0 is scanned from 0, since its column 0 may lie well inside
    // the shape.
    for (int32_t y = min_y > 0 ? min_y + 1 : 0; y < max_y; y++) {
        for (int32_t x = min_x > 0 ? min_x + 1 : 0; x < max_x; x++) {
            float fx = (float)x - p[0].x, fy = (float)y - p[0].y;
            float a = u1.x * fx + u1.y * fy, b = u3.x * fx + u3.y * fy;
            // a and b are distances in pixels along the two edges from p[0]. Both ends are
            // inclusive, so pixels exactly on an edge are painted.
            if (a >= 0 && a <= len1 && b >= 0 && b <= len3) back_buffer.pixels[y * back_buffer.width + x] = colour;
        }
    }
}

TEST_F(ShapesTest, RotatedRectMatchesItsRuleForAnyPlacement) {
    static uint32_t expected_pixels[400 * 200];
    uint32_t state = 0x9e3779b9u;
    auto uniform = [&state](float low, float high) {
        // Dropping the low 8 of 32 random bits leaves 24, which a float holds exactly; dividing by
        // 2^24 gives a fraction from 0 to just below 1.
        return low + (high - low) * (float)(xorshift_next(&state) >> 8) / 16777216.0f;
    };
    for (int32_t i = 0; i < 120; i++) {
        // Whole angles and centres on pixel boundaries put edges exactly through pixel centres.
        bool on_grid = i % 3 == 0;
        float angle = on_grid ? (float)(15 * (i % 25)) : uniform(-400, 400);
        // Braced initialisers are evaluated left to right, so x is drawn before y and the fixed
        // seed gives the same placements on every compiler. The ranges go past the visible 100 x
        // 50 half extents, which brings in clipped and fully hidden rectangles.
        Vec2 centre = on_grid ? Vec2{(float)(i % 17) - 8, (float)(i % 11) - 5}
                              : Vec2{uniform(-130, 130), uniform(-70, 70)};
        Vec2 half_size = on_grid ? Vec2{(float)(i % 7) * 2.5f, (float)(i % 5) * 4.0f}
                                 : Vec2{uniform(0, 90), uniform(0, 60)};
        use_test_frame(400, 200, 0);
        reference_rotated_rect(centre, half_size, angle, 0xffffff);
        // The reference paints into the shared back buffer, so its frame must be copied out before
        // the buffer is reset for the real fill.
        std::copy(back_buffer.pixels, back_buffer.pixels + 400 * 200, expected_pixels);
        const BackBuffer expected = {400, 200, expected_pixels};
        use_test_frame(400, 200, 0);
        draw_rotated_rect(centre, half_size, angle, 0xffffff);
        ASSERT_EQ(compare_frames(&expected, "rotated_rect_rule"), 0)
            << "centre " << centre.x << "," << centre.y << " half " << half_size.x << "," << half_size.y
            << " angle " << angle;
    }
}

TEST_F(ShapesTest, RotatedAlphaBlendsInsideOnly) {
    struct Case {
        float alpha;
        uint32_t inside;
    };
    // Alpha is limited to 0 to 1: -2 acts as 0 and 3 as 1. At 0 the colour stays black but the top
    // byte is cleared, which lets painted_box tell the covered pixels from the backdrop.
    for (Case c : {Case{0.5f, 0x7f7f7f}, Case{0.0f, 0x000000}, Case{-2.0f, 0x000000}, Case{3.0f, 0xffffff}}) {
        use_test_frame(400, 200, backdrop);
        draw_rotated_rect_alpha(Vec2{0.3f, 0.2f}, Vec2{10, 2}, 0, 0xffffff, c.alpha);
        EXPECT_EQ(painted_box(c.inside), (PixelBox{181, 97, 221, 105, 40 * 8})) << c.alpha;
        EXPECT_EQ(frame_pixel(180, 100), backdrop) << c.alpha;
    }
}

}  // namespace
