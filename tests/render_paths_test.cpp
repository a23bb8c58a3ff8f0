// Pixel paths and bands: every instruction set this processor has draws exactly the pixels of the plain
// loops, and a frame drawn in bands on worker threads exactly the pixels drawn on one thread, over random
// frames, placements, sizes, clips, angles and alphas.
#include "platform/layers.h"
#include "platform/system.h"
#include "render/pixel_paths.h"
#include "render/render.h"
#include "support/frame_check.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The game's generator on a state of the test's own, so the game's is left alone.
struct Draws {
    uint32_t state;
    uint32_t next() { return xorshift_next(&state); }
    float unit() { return (float)(next() >> 8) / 16777216.0f; }
    float range(float low, float high) { return low + (high - low) * unit(); }
    int32_t below(int32_t n) { return (int32_t)(next() % (uint32_t)n); }
    // Mostly inside 0 .. 1, with the values that are easy to get wrong: the ends, outside, NaN.
    float alpha() {
        switch (below(10)) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return range(-1.0f, 0.0f);
        case 3: return range(1.0f, 3.0f);
        case 4: return NAN;
        default: return unit();
        }
    }
};

// One random call of a primitive on the current back buffer; every draw comes from draws.
struct Primitive {
    const char* name;
    void (*draw)(Draws* draws);
};

Vec2 random_centre(Draws* d) {
    return Vec2{d->range(-120.0f, 120.0f), d->range(-70.0f, 70.0f)};
}

// Half-unit steps: on the test's grid frames (2 pixels per unit, no shake) edges fall on whole pixels,
// where the inside test's "on the edge counts" decides.
float grid_value(Draws* d, int32_t steps) {
    return 0.5f * (float)(d->below(2 * steps + 1) - steps);
}

// A rotated rectangle: on the grid (unturned or half-turned) one time in three.
void random_turned_rect(Draws* d, Vec2* centre, Vec2* half, float* angle) {
    if (d->below(3) == 0) {
        *centre = Vec2{grid_value(d, 200), grid_value(d, 100)};
        *half = Vec2{0.5f * (float)d->below(40), 0.5f * (float)d->below(40)};
        *angle = 180.0f * (float)d->below(3);
        return;
    }
    *centre = random_centre(d);
    float size = d->below(2) ? d->range(0.1f, 3.0f) : d->range(0.0f, 60.0f);
    *half = Vec2{size, d->below(2) ? size : d->range(0.0f, 60.0f)};
    if (d->below(8) == 0) half->x = 0;
    *angle = d->below(6) == 0 ? 90.0f * (float)d->below(5) : d->range(-400.0f, 400.0f);
}

const Primitive primitives[] = {
    {"fill_pixel_rect",
     [](Draws* d) {
         int32_t w = back_buffer.width, h = back_buffer.height;
         int32_t whole_rows = d->below(3) == 0;
         int32_t x0 = whole_rows ? 0 : d->below(w + 40) - 20, x1 = whole_rows ? w : d->below(w + 40) - 20;
         fill_pixel_rect(x0, d->below(h + 40) - 20, x1, d->below(h + 40) - 20, d->next());
     }},
    {"blend_pixel_rect",
     [](Draws* d) {
         int32_t w = back_buffer.width, h = back_buffer.height;
         int32_t whole_rows = d->below(3) == 0;
         int32_t x0 = whole_rows ? 0 : d->below(w + 40) - 20, x1 = whole_rows ? w : d->below(w + 40) - 20;
         blend_pixel_rect(x0, d->below(h + 40) - 20, x1, d->below(h + 40) - 20, d->next(), d->alpha());
     }},
    {"draw_rect_aa",
     [](Draws* d) {
         draw_rect_aa(random_centre(d), Vec2{d->range(0.0f, 30.0f), d->range(0.0f, 30.0f)}, d->next());
     }},
    {"draw_rotated_rect",
     [](Draws* d) {
         Vec2 centre, half;
         float angle;
         random_turned_rect(d, &centre, &half, &angle);
         draw_rotated_rect(centre, half, angle, d->next());
     }},
    {"draw_rotated_rect_alpha",
     [](Draws* d) {
         Vec2 centre, half;
         float angle;
         random_turned_rect(d, &centre, &half, &angle);
         draw_rotated_rect_alpha(centre, half, angle, d->next(), d->alpha());
     }},
    {"draw_bitmap",
     [](Draws* d) {
         static std::vector<uint32_t> pixels(80 * 80);
         Bitmap image = {pixels.data(), 1 + d->below(80), 1 + d->below(80)};
         for (uint32_t& p : pixels) {
             uint32_t pick = d->below(4);
             uint32_t alpha = pick == 0 ? 0u : pick == 1 ? 255u : d->next() >> 24;
             p = (alpha << 24) | (d->next() & 0xffffffu);
         }
         float scale = d->below(3) == 0 ? d->range(100.0f, 400.0f) : d->range(0.0f, 60.0f);
         draw_bitmap(&image, random_centre(d), Vec2{scale * d->unit(), scale * d->unit()}, d->alpha());
     }},
};

// Frames of random sizes (odd widths included, so rows end off the lanes) filled with noise, top bytes too.
struct FrameCase {
    std::vector<uint32_t> start, plain, fast;
};

void random_frame(Draws* d, FrameCase* frame, int32_t width, int32_t height) {
    frame->start.resize((size_t)width * (size_t)height);
    for (uint32_t& p : frame->start) p = d->next();
    back_buffer.width = width;
    back_buffer.height = height;
}

// Draws the same random call on the same frame with the plain path and with path; the number of
// words (all 32 bits) that differ.
int64_t differing_words(const Primitive& primitive, int32_t path, uint32_t seed, FrameCase* frame) {
    Draws d = {seed};
    // One frame in four is the grid frame: 400 x 200, at rest.
    int32_t grid = d.below(4) == 0;
    int32_t width = grid ? 400 : 1 + d.below(d.below(4) == 0 ? 700 : 300), height = grid ? 200 : 1 + d.below(200);
    random_frame(&d, frame, width, height);
    shake_offset = grid ? Vec2{0, 0} : Vec2{d.range(-5.0f, 5.0f), d.range(-5.0f, 5.0f)};
    std::vector<uint32_t>* outputs[2] = {&frame->plain, &frame->fast};
    int32_t paths[2] = {PIXEL_PATH_PLAIN, path};
    for (int32_t i = 0; i < 2; i++) {
        *outputs[i] = frame->start;
        back_buffer.pixels = outputs[i]->data();
        EXPECT_TRUE(use_pixel_path(paths[i]));
        Draws call = d;
        primitive.draw(&call);
    }
    int64_t differing = 0;
    for (size_t i = 0; i < frame->plain.size(); i++) differing += frame->plain[i] != frame->fast[i];
    return differing;
}

struct PathsTest : ::testing::Test {
    int32_t started_with = current_pixel_path();
    void TearDown() override {
        use_pixel_path(started_with);
        shake_offset = Vec2{0, 0};
        use_test_frame(400, 300, 0);
    }
};

TEST_F(PathsTest, StartsWithTheWidestPathTheProcessorHas) {
    int32_t widest = PIXEL_PATH_PLAIN;
    for (int32_t p = 0; p < pixel_path_count; p++) {
        if (pixel_path_available(p)) widest = p;
    }
    EXPECT_EQ(current_pixel_path(), widest);
    if (KLONVARA_TEST_X86) {
        EXPECT_TRUE(pixel_path_available(PIXEL_PATH_SSE2)) << "SSE2 is part of every x86-64 processor";
    } else {
        EXPECT_EQ(widest, PIXEL_PATH_SIMD128) << "WebAssembly's build has its 128-bit lanes and no x86 set";
    }
    EXPECT_FALSE(use_pixel_path(pixel_path_count));
    EXPECT_FALSE(use_pixel_path(-1));
    EXPECT_EQ(current_pixel_path(), widest) << "a path the processor lacks changes nothing";
}

TEST_F(PathsTest, EveryPathDrawsThePlainPixels) {
    FrameCase frame;
    for (int32_t path = PIXEL_PATH_SSE2; path < pixel_path_count; path++) {
        if (!pixel_path_available(path)) {
            printf("pixel path %d: not on this processor, not compared\n", path);
            continue;
        }
        for (const Primitive& primitive : primitives) {
            for (uint32_t seed = 1; seed <= 200; seed++) {
                int64_t differing = differing_words(primitive, path, seed * 2654435761u + 1, &frame);
                if (differing == 0) continue;
                ADD_FAILURE() << primitive.name << " on path " << path << ", case " << seed << ": " << differing
                              << " words differ from the plain path";
                break;
            }
        }
    }
}

// Wide frames: whole-buffer runs, a full-screen veil and an image stretched across more columns than
// the blit maps at once.
TEST_F(PathsTest, WideFramesDrawThePlainPixels) {
    FrameCase frame;
    std::vector<uint32_t> pixels(3 * 5);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint32_t)(i * 0x3f000000u) | (uint32_t)(i * 0x10305u);
    const Bitmap image = {pixels.data(), 3, 5};
    for (int32_t path = PIXEL_PATH_SSE2; path < pixel_path_count; path++) {
        if (!pixel_path_available(path)) continue;
        Draws d = {77};
        random_frame(&d, &frame, 5000, 7);
        for (int32_t i = 0; i < 2; i++) {
            std::vector<uint32_t>& out = i == 0 ? frame.plain : frame.fast;
            out = frame.start;
            back_buffer.pixels = out.data();
            use_pixel_path(i == 0 ? PIXEL_PATH_PLAIN : path);
            draw_bitmap(&image, Vec2{0, 0}, Vec2{300, 2}, 0.7f);
            draw_rect_alpha(Vec2{0, 0}, Vec2{400, 400}, 0x80ff10, 0.37f);
            blend_pixel_rect(3, 0, 4990, 7, 0x10e0a0, 0.81f);
            draw_bitmap(&image, Vec2{10, 0}, Vec2{280, 3}, 1.0f);
            fill_pixel_rect(0, 2, 5000, 4, 0x12345678);
        }
        EXPECT_TRUE(frame.plain == frame.fast) << "path " << path;
    }
}

// The integer form of a large blend, wherever one is found, is the float rule for every channel value.
TEST_F(PathsTest, IntegerBlendsMatchTheFloatRuleForAllChannelValues) {
    Draws d = {12345};
    int32_t found = 0;
    const float alphas[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.1f, 0.9f};
    for (int32_t i = 0; i < 600; i++) {
        float alpha = i < 6 ? alphas[i] : d.unit();
        uint32_t colour = d.next();
        BlendColour c = translucent_colour(colour, alpha);
        FixedBlend fixed;
        if (!find_fixed_blend(c, &fixed)) continue;
        found++;
        const float adds[3] = {c.b, c.g, c.r};
        for (int32_t lane = 0; lane < 3; lane++) {
            for (uint32_t v = 0; v < 256; v++) {
                ASSERT_EQ(fixed_channel(v, fixed.factor[lane], fixed.addend[lane]), blend_channel(v, 0, c.keep, adds[lane]))
                    << "alpha " << alpha << ", colour " << std::hex << colour << ", lane " << lane << ", value " << v;
            }
        }
        EXPECT_EQ(fixed.factor[3], 0);
        EXPECT_EQ(fixed.addend[3], 0);
    }
    EXPECT_GT(found, 300) << "the integer form is found for most alphas";
}


// ---------------------------------------------------------------------------
// Bands

// Images for a banded scene: made before it and kept until the scene is drawn, as the game's are.
struct SceneImages {
    std::vector<uint32_t> pixels[6];
    Bitmap bitmaps[6];
    explicit SceneImages(Draws* d) {
        for (int32_t i = 0; i < 6; i++) {
            int32_t w = 1 + d->below(80), h = 1 + d->below(80);
            pixels[i].resize((size_t)w * (size_t)h);
            for (uint32_t& p : pixels[i]) {
                uint32_t pick = d->below(4);
                p = ((pick == 0 ? 0u : pick == 1 ? 255u : d->next() >> 24) << 24) | (d->next() & 0xffffffu);
            }
            bitmaps[i] = Bitmap{pixels[i].data(), w, h};
        }
    }
};

// One random call of any primitive, the lettering and the arena fill among them.
void random_scene_call(Draws* d, const SceneImages& images) {
    static const uint32_t inks[3] = {0xff0000, 0x00ff80, 0x2040ff};
    static const char* const texts[] = {"POWER\\BREAKOUT", "A.B/C Q", "\\GAME OVER"};
    switch (d->below(11)) {
    case 0: draw_text(texts[d->below(3)], random_centre(d), d->range(0.2f, 4.0f), inks, 3, d->below(5), d->below(3)); break;
    case 1: draw_number((int32_t)d->next(), random_centre(d), d->range(1.0f, 8.0f), d->next(), d->below(8), d->below(2)); break;
    case 2: draw_decimal(d->range(-5.0f, 500.0f), random_centre(d), 2.0f, d->next()); break;
    case 3: fill_around_arena(random_centre(d), d->range(-90.0f, 0.0f), d->range(0.0f, 90.0f), d->range(-50.0f, 60.0f), d->next()); break;
    case 4: draw_rect_alpha(random_centre(d), Vec2{d->range(0.0f, 120.0f), d->range(0.0f, 70.0f)}, d->next(), d->alpha()); break;
    case 5: {
        float scale = d->below(3) == 0 ? d->range(100.0f, 400.0f) : d->range(0.0f, 60.0f);
        draw_bitmap(&images.bitmaps[d->below(6)], random_centre(d), Vec2{scale * d->unit(), scale * d->unit()}, d->alpha());
        break;
    }
    default: primitives[d->below(5)].draw(d); break;  // fills, blends, aa and rotated rectangles
    }
}

struct BandsTest : PathsTest {
    WorkQueue* started_queue = job_queue;
    void TearDown() override {
        use_draw_bands(nullptr, 0, 0);
        hand_drawn_rows_to(nullptr);
        job_queue = started_queue;
        PathsTest::TearDown();
    }
    // workers threads of the test's own, lent as the game lends job_queue's: one queue for each count
    // asked for, kept for the rest of the run.
    void lend_workers(int32_t workers) {
        static WorkQueue queues[max_draw_threads];
        WorkQueue* queue = &queues[workers];
        if (queue->workers == 0) {
            ASSERT_EQ(create_work_queue(queue, workers), workers);
        }
        job_queue = queue;
    }
};

// The window's picture as a window layer gets it from the bands: each band's rows copied top-down
// into a padded image the moment they are drawn, through the layers' copy.
constexpr int32_t window_padding = 3;
constexpr uint32_t window_unwritten = 0x5a5a5a5au;
std::vector<uint32_t> window_image;

int32_t window_pitch() {
    return (back_buffer.width + window_padding) * 4;
}

void copy_rows_to_window(int32_t y0, int32_t y1) {
    copy_back_buffer_rows_top_down(&back_buffer, window_image.data(), window_pitch(), y0, y1);
}

// Random scenes of every primitive on random frames: drawn in bands (a count asked for, or the count
// chosen for the size and the threads; more bands than rows too; a record longer than the steps it
// holds; bands switched off and on in the middle) with 1 to max_draw_threads - 1 lent threads, every word is
// the one-thread word, and the picture the bands copied to the window as they went is the one-thread
// frame copied whole.
TEST_F(BandsTest, BandedScenesDrawTheOneThreadPixels) {
    struct Case {
        int32_t width, height, bands, calls;
        int32_t switch_midway;
    };
    const Case cases[] = {
        {320, 180, 3, 150, 0},  {1, 1, 2, 40, 0},      {37, 5, 16, 120, 0},   {640, 360, 7, 300, 0},
        {1280, 720, 0, 300, 0}, {2000, 9, 4, 200, 0},  {401, 300, 1, 150, 0}, {400, 300, 5, 9000, 0},
        {333, 222, 6, 300, 1},  {50, 300, max_draw_bands, 300, 0},
    };
    for (int32_t workers : {1, 2, 3, max_job_workers, max_draw_threads - 1}) {
        lend_workers(workers);
        for (const Case& c : cases) {
            // The record that overflows is drawn with the two workers of a small machine alone.
            if (workers != 2 && c.calls > 1000) continue;
            // Six scenes each with the two workers of a small machine, one with every other count.
            for (uint32_t seed = 1; seed <= (workers == 2 ? 6u : 1u); seed++) {
                SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.bands) +
                             " bands, " + std::to_string(workers) + " workers, seed " + std::to_string(seed));
                Draws d = {seed * 2246822519u + 7};
                FrameCase frame;
                random_frame(&d, &frame, c.width, c.height);
                SceneImages images(&d);
                Vec2 shake = d.below(3) == 0 ? Vec2{0, 0} : Vec2{d.range(-5.0f, 5.0f), d.range(-5.0f, 5.0f)};
                std::vector<uint32_t>* outputs[2] = {&frame.plain, &frame.fast};
                for (int32_t banded = 0; banded < 2; banded++) {
                    *outputs[banded] = frame.start;
                    back_buffer.pixels = outputs[banded]->data();
                    shake_offset = shake;
                    use_draw_bands(banded ? lend_job_workers : nullptr, workers, c.bands);
                    window_image.assign((size_t)window_pitch() / 4 * (size_t)c.height, window_unwritten);
                    hand_drawn_rows_to(banded ? copy_rows_to_window : nullptr);
                    Draws calls = d;
                    for (int32_t i = 0; i < c.calls; i++) {
                        if (banded && c.switch_midway && i == c.calls / 3) use_draw_bands(nullptr, 0, 0);
                        if (banded && c.switch_midway && i == c.calls / 2) use_draw_bands(lend_job_workers, workers, 2);
                        random_scene_call(&calls, images);
                    }
                    finish_drawing();
                }
                int64_t differing = 0;
                for (size_t i = 0; i < frame.plain.size(); i++) differing += frame.plain[i] != frame.fast[i];
                EXPECT_EQ(differing, 0) << "words differ from the one-thread frame";

                ASSERT_EQ(drawn_rows_taken(), 1);
                std::vector<uint32_t> whole(window_image.size(), window_unwritten);
                back_buffer.pixels = frame.plain.data();
                copy_back_buffer_top_down(&back_buffer, whole.data(), window_pitch());
                int64_t window_differing = 0;
                for (size_t i = 0; i < whole.size(); i++) window_differing += whole[i] != window_image[i];
                EXPECT_EQ(window_differing, 0) << "the window's picture differs from the one-thread frame copied whole";
            }
        }
    }
}

// The window's image as the Linux layer keeps it, and the spans its changed copy records.
std::vector<ChangedSpan> window_changes;

void copy_changed_rows_to_window(int32_t y0, int32_t y1) {
    copy_changed_rows_top_down(&back_buffer, window_image.data(), window_pitch(), y0, y1, window_changes.data());
}

// Frames in a row, each cleared and drawn again like the game's (one still scene, a few small pieces
// that move, some frames shaken, most in two drawings), copied by the bands into the
// window's image through the changed copy; a window that holds what it was sent before takes only the
// rectangles of the changes (sometimes few enough that they must merge). After every frame it shows
// exactly the frame's picture.
TEST_F(BandsTest, AWindowSentOnlyTheChangesShowsEveryFrame) {
    lend_workers(3);
    const int32_t width = 480, height = 270;
    std::vector<uint32_t> pixels((size_t)width * height, 0);
    back_buffer = BackBuffer{width, height, pixels.data()};
    use_draw_bands(lend_job_workers, 3, 7);
    window_image.assign((size_t)window_pitch() / 4 * (size_t)height, window_unwritten);
    std::vector<uint32_t> shown = window_image;
    window_changes.assign((size_t)height, ChangedSpan{0, 0});
    hand_drawn_rows_to(copy_changed_rows_to_window);
    Draws still_seed = {12345};
    SceneImages images(&still_seed);
    for (uint32_t frame = 0; frame < 40; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::fill(window_changes.begin(), window_changes.end(), ChangedSpan{0, 0});
        shake_offset = frame % 9 == 4 ? Vec2{0.5f * (float)frame, 1.0f} : Vec2{0, 0};
        fill_pixel_rect(0, 0, width, height, 0x202020);
        Draws still = {777};
        for (int32_t i = 0; i < 60; i++) random_scene_call(&still, images);
        // Most frames are drawn in two drawings, as a frame whose record fills up is: the changes of
        // the first (all of the picture after a shaken frame) must reach the window as well.
        if (frame % 3 != 0) finish_drawing();
        Draws moving = {frame * 2246822519u + 3};
        int32_t pieces = 1 + moving.below(12);
        for (int32_t i = 0; i < pieces; i++) {
            draw_rect(random_centre(&moving), Vec2{moving.range(0.0f, 4.0f), moving.range(0.0f, 4.0f)}, moving.next());
        }
        if (frame % 4 == 1) random_scene_call(&moving, images);
        finish_drawing();
        ASSERT_EQ(drawn_rows_taken(), 1);

        ImageRect rects[16];
        int32_t capacity = frame % 5 == 2 ? 2 : 16;
        int32_t count = changed_rects(window_changes.data(), width, height, frame, rects, capacity);
        ASSERT_LE(count, capacity);
        for (int32_t i = 0; i < count; i++) {
            for (int32_t line = rects[i].y; line < rects[i].y + rects[i].height; line++) {
                size_t at = (size_t)line * (size_t)window_pitch() / 4 + (size_t)rects[i].x;
                memcpy(&shown[at], &window_image[at], (size_t)rects[i].width * 4);
            }
        }
        std::vector<uint32_t> whole(window_image.size(), window_unwritten);
        copy_back_buffer_top_down(&back_buffer, whole.data(), window_pitch());
        int64_t differing = 0;
        for (size_t i = 0; i < whole.size(); i++) differing += whole[i] != shown[i];
        ASSERT_EQ(differing, 0) << "words the window shows differ from the frame";
    }
    shake_offset = Vec2{0, 0};
}

// Whether the window already holds the picture: only after a banded drawing went to a taker and nothing
// was drawn since; never for a small buffer drawn at once (its layer copies it whole).
TEST_F(BandsTest, TakenRowsSayWhetherTheWindowHoldsThePicture) {
    lend_workers(2);
    struct Case {
        const char* what;
        int32_t width, height, bands;
        int32_t taker, draw_after_finish, finish;
        int32_t taken;
    };
    const Case cases[] = {
        {"banded, finished", 400, 300, 4, 1, 0, 1, 1},
        {"banded, no taker", 400, 300, 4, 0, 0, 1, 0},
        {"banded, a step recorded after the finish", 400, 300, 4, 1, 1, 1, 0},
        {"banded, not finished", 400, 300, 4, 1, 0, 0, 0},
        {"too small for bands of their own", 320, 180, 0, 1, 0, 1, 0},
        {"large, bands chosen for the size", 1280, 720, 0, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_test_frame(c.width, c.height, 0x111111);
        use_draw_bands(lend_job_workers, 2, c.bands);
        window_image.assign((size_t)window_pitch() / 4 * (size_t)c.height, window_unwritten);
        hand_drawn_rows_to(c.taker ? copy_rows_to_window : nullptr);
        EXPECT_EQ(drawn_rows_taken(), 0) << "before any drawing";
        draw_rect(Vec2{0, 0}, Vec2{20, 20}, 0xabcdef);
        if (c.finish) finish_drawing();
        if (c.draw_after_finish) draw_rect(Vec2{30, 0}, Vec2{2, 2}, 0x123456);
        EXPECT_EQ(drawn_rows_taken(), c.taken);
        finish_drawing();
    }
}

// The anti-aliased rectangle as four one-pixel strips and a fill, each a primitive call of its own:
// the edges' arithmetic written out again, the reference its single step is held to.
void rect_aa_in_strips(Vec2 centre, Vec2 half_size, uint32_t colour) {
    float s = view_scale();
    Vec2 c = world_to_screen(centre);
    float left = c.x - s * half_size.x + 0.5f, right = c.x + s * half_size.x + 0.5f;
    float bottom = c.y - s * half_size.y + 0.5f, top = c.y + s * half_size.y + 0.5f;
    int32_t l = trunc_to_pixel(left), r = trunc_to_pixel(right), b = trunc_to_pixel(bottom), t = trunc_to_pixel(top);
    blend_pixel_rect(l, b + 1, l + 1, t, colour, 1.0f - (left - (float)l));
    blend_pixel_rect(r, b + 1, r + 1, t, colour, right - (float)r);
    blend_pixel_rect(l + 1, b, r, b + 1, colour, 1.0f - (bottom - (float)b));
    blend_pixel_rect(l + 1, t, r, t + 1, colour, top - (float)t);
    fill_pixel_rect(l + 1, b + 1, r, t, colour);
}

// One screen extent of a random anti-aliased rectangle along an axis of size pixels: its centre and
// half size in pixels, from under a pixel to past the buffer, partly off either end or wholly off,
// on whole and half pixels now and then (edges on pixel boundaries), at times NaN, huge or inverted.
void random_extent(Draws* d, int32_t size, float* centre, float* half) {
    float span = (float)size;
    switch (d->below(6)) {
    case 0: *half = d->range(0.0f, 1.0f); break;
    case 1: *half = d->range(1.0f, 12.0f); break;
    case 2: *half = d->range(0.0f, 0.6f * span); break;
    case 3: *half = d->range(span, 3.0f * span); break;
    case 4: *half = 0.5f * (float)d->below(24); break;
    default: *half = d->range(0.0f, 40.0f); break;
    }
    *centre = d->below(5) == 0 ? 0.5f * (float)(d->below(2 * size + 40) - 20) : d->range(-0.3f * span, 1.3f * span);
    switch (d->below(40)) {
    case 0: *centre = NAN; break;
    case 1: *half = NAN; break;
    case 2: *centre = d->below(2) ? 3e9f : -3e9f; break;
    case 3: *half = INFINITY; break;
    case 4: *half = -*half; break;
    default: break;
    }
}

// draw_rect_aa's one step draws every word the four strips and the fill drew, over random rectangles
// on random frames, on every path, at once and in bands.
TEST_F(BandsTest, AntiAliasedRectanglesDrawTheirStripsPixels) {
    lend_workers(3);
    Draws d = {20261221};
    FrameCase frame;
    for (int32_t trial = 0; trial < 400; trial++) {
        int32_t width = 1 + d.below(d.below(3) == 0 ? 500 : 90), height = 1 + d.below(d.below(3) == 0 ? 300 : 60);
        random_frame(&d, &frame, width, height);
        shake_offset = d.below(2) ? Vec2{0, 0} : Vec2{d.range(-3.0f, 3.0f), d.range(-3.0f, 3.0f)};
        float s = view_scale();
        // Centres and half sizes in pixels, turned into world units through the view.
        struct Rect {
            Vec2 centre, half;
            uint32_t colour;
        } rects[24];
        int32_t rect_count = 1 + d.below(24);
        for (int32_t i = 0; i < rect_count; i++) {
            float cx, cy, hx, hy;
            random_extent(&d, width, &cx, &hx);
            random_extent(&d, height, &cy, &hy);
            rects[i] = Rect{Vec2{(cx - 0.5f * (float)width) / s + shake_offset.x, (cy - 0.5f * (float)height) / s + shake_offset.y},
                            Vec2{hx / s, hy / s}, d.next()};
        }
        use_draw_bands(nullptr, 0, 0);
        use_pixel_path(PIXEL_PATH_PLAIN);
        frame.plain = frame.start;
        back_buffer.pixels = frame.plain.data();
        for (int32_t i = 0; i < rect_count; i++) rect_aa_in_strips(rects[i].centre, rects[i].half, rects[i].colour);
        for (int32_t path = PIXEL_PATH_PLAIN; path < pixel_path_count; path++) {
            if (!pixel_path_available(path)) continue;
            for (int32_t banded = 0; banded < 2; banded++) {
                use_pixel_path(path);
                use_draw_bands(banded ? lend_job_workers : nullptr, 3, banded ? 1 + d.below(9) : 0);
                frame.fast = frame.start;
                back_buffer.pixels = frame.fast.data();
                for (int32_t i = 0; i < rect_count; i++) draw_rect_aa(rects[i].centre, rects[i].half, rects[i].colour);
                finish_drawing();
                int64_t differing = 0;
                for (size_t i = 0; i < frame.plain.size(); i++) differing += frame.plain[i] != frame.fast[i];
                ASSERT_EQ(differing, 0) << "trial " << trial << ", " << width << "x" << height << ", path " << path
                                        << (banded ? ", in bands" : ", at once") << ": words differ from the strips'";
            }
        }
    }
}

// Drawn in bands, nothing reaches the buffer before finish_drawing; with the tally running, every
// primitive draws at once (the benchmarks' breakdown times the drawing itself).
TEST_F(BandsTest, BandsDrawAtFinishAndNotWhileTheTallyRuns) {
    lend_workers(2);
    use_test_frame(200, 100, 0x111111);
    use_draw_bands(lend_job_workers, 2, 4);
    draw_rect(Vec2{0, 0}, Vec2{20, 20}, 0xabcdef);
    EXPECT_EQ(painted_box(0xabcdef).count, 0);
    finish_drawing();
    PixelBox drawn = painted_box(0xabcdef);
    EXPECT_GT(drawn.count, 0);
    draw_tally_clock = [] { return (uint64_t)0; };
    draw_rect(Vec2{30, 0}, Vec2{2, 2}, 0x123456);
    draw_tally_clock = nullptr;
    EXPECT_GT(painted_box(0x123456).count, 0);
}

}  // namespace
