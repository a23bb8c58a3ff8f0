// Lettering: block-font positions, advances, alignment and colour rows; digit shapes, number layout, decimals.
#include "render/render.h"
#include "support/frame_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TextTest = FrameTest;

// All tests draw into 400 x 200: 2 pixels per unit, world (0, 0) at pixel (200, 100).
constexpr int32_t frame_width = 400;
constexpr int32_t frame_height = 200;
constexpr uint32_t ink = 0xffffff;

// The block-font row strings of a glyph as drawn: samples each block centre at size 1 (column pitch 4,
// row pitch 2.4), '0' for ink, ' ' for none, trailing gaps dropped.
std::vector<std::string> read_glyph(Vec2 start, int32_t columns) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < 7; r++) {
        std::string row;
        for (int32_t k = 0; k < columns; k++) {
            row += pixel_at(Vec2{start.x + 4.0f * (float)k, start.y - 2.4f * (float)r}) == ink ? '0' : ' ';
        }
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(TextTest, LettersSitOnTheirBlockGrid) {
    use_test_frame(frame_width, frame_height, 0);
    draw_text("AB", Vec2{0, 0}, 1, &ink, 1, 0, TEXT_ALIGN_LEFT);
    // 'A' has its first column at x = 0 and its rows at y = 0 .. -14.4; 'B' starts at 4 x 4 + 2.
    EXPECT_EQ(read_glyph(Vec2{0, 0}, 4),
              (std::vector<std::string>{" 00", "0  0", "0  0", "0000", "0  0", "0  0", "0  0"}));
    EXPECT_EQ(read_glyph(Vec2{18, 0}, 4),
              (std::vector<std::string>{"000", "0  0", "0  0", "000", "0  0", "0  0", "000"}));
    // Blocks are 3.2 x 2 units: the ink spans x -1.6 .. 31.6 and y -15.4 .. 1.
    EXPECT_EQ(painted_box(ink), (PixelBox{196, 69, 263, 102, painted_box(ink).count}));
}

TEST(BlockFont, EveryGlyphFillsExactlyItsWidth) {
    // A width that disagrees with the rows would crowd or gap every word the glyph is in.
    for (int32_t g = 0; g < glyph_count; g++) {
        int32_t columns = 0;
        for (int32_t r = 0; r < glyph_row_count; r++) {
            std::string row = glyph_rows[g][r];
            size_t last = row.find_last_not_of(' ');
            if (last != std::string::npos) columns = std::max(columns, (int32_t)last + 1);
        }
        EXPECT_EQ(columns, glyph_widths[g]) << "glyph " << g;
    }
}

TEST_F(TextTest, AdvancesAndAlignmentPlaceEachLine) {
    // Each text must draw exactly what its glyphs drawn one by one at the given positions draw.
    struct Part {
        const char* glyph;
        Vec2 position;
    };
    struct Case {
        const char* text;
        int32_t align;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"A B", TEXT_ALIGN_LEFT, {{"A", {0, 0}}, {"B", {36, 0}}}},  // a space advances 18
        {"A\\B", TEXT_ALIGN_LEFT, {{"A", {0, 0}}, {"B", {0, -22.5f}}}},
        {"A", TEXT_ALIGN_CENTER, {{"A", {-8, 0}}}},
        {"AB", TEXT_ALIGN_RIGHT, {{"A", {-34, 0}}, {"B", {-16, 0}}}},
        {"AB", 7, {{"A", {0, 0}}, {"B", {18, 0}}}},                 // unknown alignment: left
        {"\\A", TEXT_ALIGN_CENTER, {{"A", {-8, -22.5f}}}},          // an empty first line
        {"AB\\I", TEXT_ALIGN_CENTER, {{"A", {-17, 0}}, {"B", {1, 0}}, {"I", {-6, -22.5f}}}},
        {"I.I", TEXT_ALIGN_LEFT, {{"I", {0, 0}}, {".", {14, 0}}, {"I", {20, 0}}}},
        {"A?B", TEXT_ALIGN_LEFT, {{"A", {0, 0}}, {"B", {36, 0}}}},  // no glyph: a space
        {"Aa1B", TEXT_ALIGN_LEFT, {{"A", {0, 0}}, {"B", {54, 0}}}},
    };
    static uint32_t expected_pixels[frame_width * frame_height];
    for (const Case& c : cases) {
        use_test_frame(frame_width, frame_height, 0);
        for (const Part& part : c.parts) {
            draw_text(part.glyph, Vec2{part.position.x - 60, part.position.y + 20}, 1, &ink, 1, 0,
                      TEXT_ALIGN_LEFT);
        }
        std::copy(back_buffer.pixels, back_buffer.pixels + frame_width * frame_height, expected_pixels);
        const BackBuffer expected = {frame_width, frame_height, expected_pixels};

        use_test_frame(frame_width, frame_height, 0);
        draw_text(c.text, Vec2{-60, 20}, 1, &ink, 1, 0, c.align);
        EXPECT_GT(painted_box(ink).count, 0) << c.text;
        std::string name = std::string("text_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        EXPECT_EQ(compare_frames(&expected, name.c_str()), 0) << c.text << " aligned " << c.align;
    }
}

TEST_F(TextTest, NextGlyphStartsAfterTheColumnsThenTheSpacing) {
    // The pen moves to (start + width x pitch) + spacing. Here the other order, start + (width x
    // pitch + spacing), rounds to a float about 8e-6 further left, and 'B' would be drawn a pixel off.
    const Vec2 at = {-89.98f, 10};
    const float size = 1.2f;
    const float pitch = size * 1.6f * 2.0f + size * 0.8f;
    const float b_start = (at.x + 4.0f * pitch) + 2.0f * size;
    const float other_order = at.x + (4.0f * pitch + 2.0f * size);
    ASSERT_NE(b_start, other_order);

    static uint32_t expected_pixels[frame_width * frame_height];
    use_test_frame(frame_width, frame_height, 0);
    draw_text("A", at, size, &ink, 1, 0, TEXT_ALIGN_LEFT);
    draw_text("B", Vec2{b_start, at.y}, size, &ink, 1, 0, TEXT_ALIGN_LEFT);
    std::copy(back_buffer.pixels, back_buffer.pixels + frame_width * frame_height, expected_pixels);
    const BackBuffer expected = {frame_width, frame_height, expected_pixels};

    use_test_frame(frame_width, frame_height, 0);
    draw_text("A", at, size, &ink, 1, 0, TEXT_ALIGN_LEFT);
    draw_text("B", Vec2{other_order, at.y}, size, &ink, 1, 0, TEXT_ALIGN_LEFT);
    ASSERT_FALSE(std::equal(expected_pixels, expected_pixels + frame_width * frame_height, back_buffer.pixels))
        << "the two orders draw the same here: the case shows nothing";

    use_test_frame(frame_width, frame_height, 0);
    draw_text("AB", at, size, &ink, 1, 0, TEXT_ALIGN_LEFT);
    EXPECT_EQ(compare_frames(&expected, "text_glyph_advance_order"), 0);
}

TEST_F(TextTest, LineOffsetMeasuresTheFirstLine) {
    struct Case {
        int32_t align;
        const char* text;
        float size, offset;
    };
    const Case cases[] = {
        {TEXT_ALIGN_LEFT, "AB", 1, 0},
        {TEXT_ALIGN_RIGHT, "AB", 1, -34},
        {TEXT_ALIGN_CENTER, "AB", 1, -17},
        {TEXT_ALIGN_CENTER, "AB\\ABCDEF", 1, -17},
        {TEXT_ALIGN_RIGHT, "A B", 2, -2 * (18 + 18 + 16)},
        {TEXT_ALIGN_CENTER, "M.", 1, -0.5f * (22 + 4)},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(text_line_offset(c.align, c.text, c.size), c.offset) << c.text;
}

TEST_F(TextTest, GlyphRowsCycleThroughTheColours) {
    uint32_t colours[12];
    for (uint32_t i = 0; i < 12; i++) colours[i] = 0x100000 * (i + 1);
    struct Case {
        int32_t colour_count, first_colour;
        int32_t row_colours[7];
    };
    const Case cases[] = {
        {12, 6, {6, 7, 8, 9, 10, 11, 0}},
        {3, 0, {0, 1, 2, 0, 1, 2, 0}},
        {1, 0, {0, 0, 0, 0, 0, 0, 0}},
        {12, 13, {1, 2, 3, 4, 5, 6, 7}},  // outside the list: taken modulo its length
        {12, -1, {11, 0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        use_test_frame(frame_width, frame_height, 0);
        // 'L' has a block in the first column of every row; each glyph restarts the cycle.
        draw_text("LL", Vec2{0, 0}, 1, colours, c.colour_count, c.first_colour, TEXT_ALIGN_LEFT);
        for (int32_t r = 0; r < 7; r++) {
            uint32_t expected = colours[c.row_colours[r]];
            EXPECT_EQ(pixel_at(Vec2{0, -2.4f * (float)r}), expected) << c.first_colour << " row " << r;
            EXPECT_EQ(pixel_at(Vec2{18, -2.4f * (float)r}), expected) << c.first_colour << " row " << r;
        }
    }
}

// The 3 x 5 cells of a digit as drawn around pen (px, y) at size 5 (cells of 1 unit), top row first.
std::string read_digit(float px, float y) {
    std::string cells;
    for (int32_t r = 0; r < 5; r++) {
        if (r > 0) cells += ' ';
        for (int32_t k = -1; k <= 1; k++) {
            cells += pixel_at(Vec2{px + (float)k, y + 2.0f - (float)r}) == ink ? '#' : '.';
        }
    }
    return cells;
}

const char* const digit_cells[10] = {
    "### #.# #.# #.# ###", "..# ..# ..# ..# ..#", "### ..# ### #.. ###", "### ..# ### ..# ###",
    "#.# #.# ### ..# ..#", "### #.. ### ..# ###", "### #.. ### #.# ###", "### ..# ..# ..# ..#",
    "### #.# ### #.# ###", "### #.# ### ..# ###",
};

TEST_F(TextTest, EveryDigitHasItsShapeAndAdvance) {
    for (int32_t digit = 0; digit < 10; digit++) {
        use_test_frame(frame_width, frame_height, 0);
        float pen = draw_number(digit, Vec2{10, 5}, 5, ink, 1, 0);
        EXPECT_EQ(read_digit(10, 5), digit_cells[digit]) << digit;
        EXPECT_FLOAT_EQ(pen, digit == 1 ? 8.0f : 6.0f) << digit;
    }
}

TEST_F(TextTest, NumbersRunRightToLeft) {
    struct Drawn {
        char digit;  // '-' for the minus sign
        float x;
    };
    struct Case {
        int32_t value, min_digits, centred;
        std::vector<Drawn> drawn;
        float pen;
    };
    const Case cases[] = {
        {120, 1, 0, {{'0', 0}, {'2', -4}, {'1', -8}}, -10},
        {7, 6, 0, {{'7', 0}, {'0', -4}, {'0', -8}, {'0', -12}, {'0', -16}, {'0', -20}}, -24},
        {0, 0, 0, {}, 0},
        {0, 1, 0, {{'0', 0}}, -4},
        {-5, 1, 0, {{'5', 0}, {'-', -4}}, -4},
        {-25, 3, 0, {{'5', 0}, {'2', -4}, {'0', -8}, {'-', -12}}, -12},
        {12, 1, 0, {{'2', 0}, {'1', -4}}, -6},
        {25, 1, 1, {{'5', 1}, {'2', -3}}, -7},
        {11, 0, 1, {{'1', -2}}, -4},  // a 1 takes half the room of other digits
        {INT32_MIN, 1, 0, {{'8', 0}, {'4', -4}, {'6', -8}, {'2', -34}, {'-', -38}}, -38},
    };
    for (const Case& c : cases) {
        use_test_frame(frame_width, frame_height, 0);
        float pen = draw_number(c.value, Vec2{0, 0}, 5, ink, c.min_digits, c.centred);
        EXPECT_FLOAT_EQ(pen, c.pen) << c.value;
        for (const Drawn& d : c.drawn) {
            if (d.digit == '-') {
                // 2 cells wide, 1 tall, on the middle row.
                EXPECT_EQ(pixel_at(Vec2{d.x - 0.9f, 0}), ink) << c.value;
                EXPECT_EQ(pixel_at(Vec2{d.x + 0.9f, 0}), ink) << c.value;
                EXPECT_NE(pixel_at(Vec2{d.x, 1}), ink) << c.value;
                EXPECT_NE(pixel_at(Vec2{d.x, -1}), ink) << c.value;
            } else {
                EXPECT_EQ(read_digit(d.x, 0), digit_cells[d.digit - '0']) << c.value << " at " << d.x;
            }
        }
        if (c.drawn.empty()) {
            EXPECT_EQ(painted_box(ink).count, 0) << c.value;
        }
    }
}

TEST_F(TextTest, CentredNumbersCentreTheirInk) {
    struct Case {
        int32_t value, min_digits;
        PixelBox ink_box;
    };
    const Case cases[] = {
        {25, 1, {191, 95, 205, 105, 0}},    // x -4.5 .. 2.5: one cell left of the centre
        {11, 0, {197, 95, 203, 105, 0}},    // only 1s: centred exactly
        {7, 3, {187, 95, 209, 105, 0}},     // leading zeros count: "007"
    };
    for (const Case& c : cases) {
        use_test_frame(frame_width, frame_height, 0);
        draw_number(c.value, Vec2{0, 0}, 5, ink, c.min_digits, 1);
        PixelBox box = painted_box(ink);
        box.count = 0;
        EXPECT_EQ(box, c.ink_box) << c.value;
    }
}

TEST_F(TextTest, DecimalsTruncateToTwoFractionDigits) {
    struct Case {
        float value;
        const char* whole;      // digits from the right, whole part drawn from x = -9
        const char* fraction;   // the two fraction digits at x = -4 and 0
    };
    const Case cases[] = {
        {12.345f, "21", "34"},
        {3.05f, "3", "04"},  // just below 3.05 as a float
        {0.5f, "0", "50"},
        {-2.5f, "0", "00"},  // a timer run past zero
    };
    for (const Case& c : cases) {
        use_test_frame(frame_width, frame_height, 0);
        draw_decimal(c.value, Vec2{0, 0}, 5, ink);
        EXPECT_EQ(read_digit(-4, 0), digit_cells[c.fraction[0] - '0']) << c.value;
        EXPECT_EQ(read_digit(0, 0), digit_cells[c.fraction[1] - '0']) << c.value;
        float x = -9;
        for (const char* digit = c.whole; *digit; digit++) {
            EXPECT_EQ(read_digit(x, 0), digit_cells[*digit - '0']) << c.value << " at " << x;
            x -= *digit == '1' ? 2.0f : 4.0f;
        }
        // The point: half a unit right of the pen after the fraction, one unit down, 0.5 units square.
        EXPECT_EQ(pixel_at(Vec2{-7.6f, -1.1f}), ink) << c.value;
    }
}

}  // namespace
