// Relative pointer motion, the top-down copy of the back buffer and the decorated window's size.
#include "platform/layers.h"

#include <gtest/gtest.h>

#include <vector>

// Both axes are summed with their signs, so opposite motions cancel: 3 - 10 = -7 across and 4 - 1
// = 3 down. Taking the motion turns over the vertical sum only.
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

// The restart clears the sum at once instead of skipping the next event: the 5, 5 is gone, while
// 300 + 2 = 302 and 0 + 1 down, read as -1, arrive whole.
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
    // This take finds nothing. The restart must not stay pending past it, or the 50, 50 that
    // follows would be lost.
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 0);
    pointer_motion_event(&motion, 50, 50);
    take_pointer_motion(&motion, &input);
    EXPECT_EQ(input.mouse_dx, 50);
    EXPECT_EQ(input.mouse_dy, -50);
}

TEST(TopDownCopy, FlipsRowsIntoAPaddedImage) {
    // The pitch is in bytes and at least width * 4: 3 pixels in 12 bytes leave no padding, 3 in 16
    // leave one word, 5 in 32 leave three.
    struct Case { int32_t width, height, pitch; };
    for (Case c : {Case{3, 2, 12}, Case{3, 3, 16}, Case{1, 1, 4}, Case{5, 4, 32}}) {
        std::vector<uint32_t> pixels((size_t)c.width * c.height);
        // Each pixel gets a value of its own, none equal to the padding word, so a swapped row, a
        // shifted column or a write past the width shows up as a mismatch.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0x00100000u * (uint32_t)i + 1;
        BackBuffer buffer = {c.width, c.height, pixels.data()};
        const uint32_t padding = 0xdeadbeefu;
        std::vector<uint32_t> image((size_t)c.pitch / 4 * c.height, padding);
        copy_back_buffer_top_down(&buffer, image.data(), c.pitch);
        for (int32_t line = 0; line < c.height; line++) {
            // The loop runs over the whole pitch, not just the width, so the words after the last
            // pixel are checked to be untouched.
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
    // With no rows there is nothing to read, so the null pixel pointer must never be followed.
    BackBuffer buffer = {0, 0, nullptr};
    uint32_t image[4] = {7, 7, 7, 7};
    copy_back_buffer_top_down(&buffer, image, 16);
    for (uint32_t value : image) EXPECT_EQ(value, 7u);
}

// The answer is 16k x 9k for the largest whole k up to 80 that leaves room for the frame, and at
// least 1. For 1366x728 with a 16x39 frame, the width allows 1350 / 16 = 84 and the height 689 / 9
// = 76, so k = 76 gives 1216x684.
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
        // Multiplying crosswise checks the ratio exactly in whole numbers; a division would round.
        EXPECT_EQ(size.width * 9, size.height * 16);
        // 16x9 is the floor and is returned even when it does not fit, as on the 10x10 screen, so
        // the fit is required only of larger sizes.
        if (size.width > 16) {
            EXPECT_LE(size.width + c.frame_width, c.usable_width);
            EXPECT_LE(size.height + c.frame_height, c.usable_height);
        }
    }
}

// ---------------------------------------------------------------------------
// Sending a window only what changed

// A picture of width x height words with a padded top-down image of it, as a window layer holds them.
struct ChangedCopyCase {
    int32_t width, height;
    std::vector<uint32_t> buffer;  // bottom-up
    std::vector<uint32_t> image;   // top-down, pitch_words a line
    // Three words of padding follow each line. This counts words, while the copies take their
    // pitch in bytes, hence the * 4 at the calls.
    int32_t pitch_words() const { return width + 3; }
    // The plain copy at the end brings the image in step with the buffer, so whatever a test
    // changes afterwards is the whole difference the changed copy has to find.
    ChangedCopyCase(int32_t w, int32_t h, uint32_t seed) : width(w), height(h) {
        buffer.resize((size_t)w * h);
        // The unsigned arithmetic wraps, and the odd factor on i keeps the words of one picture
        // distinct.
        for (size_t i = 0; i < buffer.size(); i++) buffer[i] = seed * 2654435761u + (uint32_t)i * 40503u;
        image.assign((size_t)pitch_words() * h, 0xdeadbeefu);
        BackBuffer b = {w, h, buffer.data()};
        copy_back_buffer_top_down(&b, image.data(), pitch_words() * 4);
    }
    uint32_t& pixel(int32_t x, int32_t line) { return buffer[(size_t)(height - 1 - line) * width + x]; }
    // Copies the rows through the changed copy and checks the image against the plain copy.
    std::vector<ChangedSpan> copy_changes() {
        // The spans must start empty, because the copy joins new changes to what a span already
        // holds.
        std::vector<ChangedSpan> spans((size_t)height, ChangedSpan{0, 0});
        BackBuffer b = {width, height, buffer.data()};
        copy_changed_rows_top_down(&b, image.data(), pitch_words() * 4, 0, height, spans.data());
        // Starting from the same padding word as the image lets one comparison cover the pixels
        // and the padding together.
        std::vector<uint32_t> whole(image.size(), 0xdeadbeefu);
        copy_back_buffer_top_down(&b, whole.data(), pitch_words() * 4);
        // An ASSERT would not compile here, since it returns without a value and this method
        // returns the spans.
        EXPECT_EQ(image, whole) << "the changed copy leaves the image as the plain copy does";
        return spans;
    }
};

// Each changed line's span runs from its first to one past its last changed column, across the
// compare's 64-word blocks; an unchanged line keeps an empty span; padding is never written.
TEST(ChangedCopy, WritesWhatDiffersAndSpansItExactly) {
    // At 200 columns the blocks start at 0, 64, 128 and 192, so the last one is only 8 words long
    // and column 199 falls in it. A line has a single span, so changes at 5 and 190 also take in
    // the equal words between them.
    const struct {
        const char* what;
        std::vector<int32_t> columns;  // changed on line 1
        int32_t first, end;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"the first column", {0}, 0, 1},
        {"the last column", {199}, 199, 200},
        {"the last word of a block and the first of the next", {63, 64}, 63, 65},
        {"two pixels far apart", {5, 190}, 5, 191},
        {"the middle of the third block", {140}, 140, 141},
        {"every column", {}, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChangedCopyCase picture(200, 3, 7);
        std::vector<int32_t> columns = c.columns;
        // "nothing" and "every column" both list no columns; the expected span tells them apart,
        // and only the one ending at 200 is filled in here.
        if (c.end == 200 && c.first == 0 && columns.empty()) {
            for (int32_t x = 0; x < 200; x++) columns.push_back(x);
        }
        for (int32_t x : columns) picture.pixel(x, 1) ^= 0x00010000u;
        std::vector<ChangedSpan> spans = picture.copy_changes();
        EXPECT_EQ(spans[0].end, 0);
        EXPECT_EQ(spans[2].end, 0);
        if (c.end == 0) {
            EXPECT_EQ(spans[1].end, 0);
        } else {
            EXPECT_EQ(spans[1].first, c.first);
            EXPECT_EQ(spans[1].end, c.end);
        }
    }
}

// Random pictures, changes and widths against the words themselves: the image is always the plain
// copy, and a span covers exactly its line's differing words, joined with what the span held before
// (a picture copied in two drawings in one frame keeps the changes of both).
TEST(ChangedCopy, RandomChangesAreCoveredExactlyAndJoinedAcrossCopies) {
    // The fixed start makes each run draw the same 400 trials, so a trial number in a failure can
    // be reproduced.
    uint32_t state = 99;
    for (int32_t trial = 0; trial < 400; trial++) {
        // Widths of 1 to 300 range from less than one 64-word block to four full blocks and part
        // of a fifth.
        int32_t width = 1 + (int32_t)(xorshift_next(&state) % 300), height = 1 + (int32_t)(xorshift_next(&state) % 5);
        ChangedCopyCase picture(width, height, (uint32_t)trial);
        // The spans live outside the loop over the drawings and are not cleared between them; that
        // is what makes the second copy join the first.
        std::vector<ChangedSpan> spans((size_t)height, ChangedSpan{0, 0});
        std::vector<ChangedSpan> expected = spans;
        for (int32_t drawing = 0; drawing < 2; drawing++) {
            std::vector<uint32_t> before = picture.image;
            int32_t changes = (int32_t)(xorshift_next(&state) % 6);
            for (int32_t i = 0; i < changes; i++) {
                int32_t x = (int32_t)(xorshift_next(&state) % (uint32_t)width);
                int32_t line = (int32_t)(xorshift_next(&state) % (uint32_t)height);
                int32_t run = 1 + (int32_t)(xorshift_next(&state) % 80);
                // A run of up to 80 words can cross a block boundary and is cut off at the right
                // edge. Runs may overlap, and a drawing may have none.
                for (int32_t k = x; k < x + run && k < width; k++) picture.pixel(k, line) = xorshift_next(&state);
            }
            BackBuffer b = {width, height, picture.buffer.data()};
            copy_changed_rows_top_down(&b, picture.image.data(), picture.pitch_words() * 4, 0, height, spans.data());
            for (int32_t line = 0; line < height; line++) {
                for (int32_t x = 0; x < width; x++) {
                    size_t at = (size_t)line * picture.pitch_words() + x;
                    // The expectation comes from comparing the image before and after, not from
                    // the list of runs, since a random word may happen to equal the one it
                    // replaces.
                    if (before[at] == picture.image[at]) continue;
                    ChangedSpan& e = expected[line];
                    // An empty span opens at the first differing column, then grows both ways:
                    // {10, 13} from the first drawing and a change at column 4 in the second give
                    // {4, 13}.
                    if (e.end <= e.first) e = ChangedSpan{x, x + 1};
                    if (x < e.first) e.first = x;
                    if (x + 1 > e.end) e.end = x + 1;
                }
            }
        }
        std::vector<uint32_t> whole(picture.image.size(), 0xdeadbeefu);
        BackBuffer b = {width, height, picture.buffer.data()};
        copy_back_buffer_top_down(&b, whole.data(), picture.pitch_words() * 4);
        ASSERT_EQ(picture.image, whole) << "trial " << trial;
        for (int32_t line = 0; line < height; line++) {
            int32_t changed = expected[line].end > expected[line].first;
            ASSERT_EQ(spans[line].end > spans[line].first, changed) << "trial " << trial << " line " << line;
            // For an unchanged line only emptiness matters, not which numbers the empty span
            // holds.
            if (!changed) continue;
            ASSERT_EQ(spans[line].first, expected[line].first) << "trial " << trial << " line " << line;
            ASSERT_EQ(spans[line].end, expected[line].end) << "trial " << trial << " line " << line;
        }
    }
}

// The rectangles for a 100-column, 64-line picture. Frame 3's refresh slice is lines 6 and 7, frame
// 31's lines 62 and 63.
TEST(ChangedRects, RunsOfChangedLinesAndTheRefreshSlice) {
    const struct {
        const char* what;
        // The end is one past the last column: {40, 10, 14} and {41, 9, 15} join to columns 9 to
        // 14, a rectangle at x 9 that is 6 wide and 2 high.
        std::vector<std::vector<int32_t>> changes;  // line, first, end
        uint32_t frame;
        int32_t capacity;
        std::vector<ImageRect> rects;
    } cases[] = {
        {"nothing but the refresh slice", {}, 3, 64, {{0, 6, 100, 2}}},
        {"a ball far from the slice", {{40, 10, 14}, {41, 9, 15}}, 3, 64, {{0, 6, 100, 2}, {9, 40, 6, 2}}},
        {"a gap of 8 lines is bridged, columns joined",
         {{20, 50, 60}, {29, 10, 20}},
         3,
         64,
         {{0, 6, 100, 2}, {10, 20, 50, 10}}},
        {"a gap of 9 lines is not", {{20, 50, 60}, {30, 10, 20}}, 3, 64, {{0, 6, 100, 2}, {50, 20, 10, 1}, {10, 30, 10, 1}}},
        {"a change next to the slice joins it", {{9, 1, 2}}, 3, 64, {{0, 6, 100, 4}}},
        {"the last rectangle takes the rest",
         {{20, 50, 60}, {40, 0, 1}, {60, 99, 100}},
         3,
         2,
         {{0, 6, 100, 2}, {0, 20, 100, 41}}},
        {"one rectangle for everything", {{20, 50, 60}}, 31, 1, {{0, 20, 100, 44}}},
        {"no room", {{20, 50, 60}}, 3, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ChangedSpan> spans(64, ChangedSpan{0, 0});
        for (const auto& change : c.changes) spans[(size_t)change[0]] = ChangedSpan{change[1], change[2]};
        ImageRect rects[64];
        int32_t count = changed_rects(spans.data(), 100, 64, c.frame, rects, c.capacity);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // rectangles by the returned count.
        ASSERT_EQ(count, (int32_t)c.rects.size());
        for (int32_t i = 0; i < count; i++) {
            EXPECT_EQ(rects[i].x, c.rects[i].x) << "rectangle " << i;
            EXPECT_EQ(rects[i].y, c.rects[i].y) << "rectangle " << i;
            EXPECT_EQ(rects[i].width, c.rects[i].width) << "rectangle " << i;
            EXPECT_EQ(rects[i].height, c.rects[i].height) << "rectangle " << i;
        }
    }
    ImageRect none[1];
    EXPECT_EQ(changed_rects(nullptr, 0, 0, 0, none, 1), 0) << "an empty picture";
}

// Over 32 frames every line is sent at least once, with nothing changing.
TEST(ChangedRects, TheRefreshSlicesCoverThePictureInThirtyTwoFrames) {
    // Heights below 32 leave some frames without a line to send, and 33 does not divide evenly, so
    // its slices differ in size.
    for (int32_t height : {1, 31, 32, 33, 720, 2160}) {
        std::vector<ChangedSpan> spans((size_t)height, ChangedSpan{0, 0});
        std::vector<int32_t> sent((size_t)height, 0);
        for (uint32_t frame = 0; frame < (uint32_t)picture_refresh_frames; frame++) {
            ImageRect rects[4];
            // Counting from 64 instead of 0 shows that the slices repeat with the frame number,
            // and that a full round works from a later start.
            int32_t count = changed_rects(spans.data(), 10, height, frame + 64, rects, 4);
            for (int32_t i = 0; i < count; i++) {
                EXPECT_EQ(rects[i].x, 0);
                EXPECT_EQ(rects[i].width, 10);
                for (int32_t line = rects[i].y; line < rects[i].y + rects[i].height; line++) sent[(size_t)line]++;
            }
        }
        // Exactly one is stricter than covering the picture: slices that overlapped would send a
        // line twice and fail here.
        for (int32_t line = 0; line < height; line++) EXPECT_EQ(sent[(size_t)line], 1) << height << " lines, line " << line;
    }
}
