// The title screen: which column the paddle's target hovers, the highlight and its sound, the click that
// starts a mode, and the colours of the background, banner, corners, mode titles and the blinking logo.
#include "support/frame_check.h"
#include "support/game_fixture.h"

namespace {

constexpr float frame_dt = 1.0f / 60;
constexpr int32_t no_selection = mode_count;

// Mode columns of the title screen: centres 35 apart from x = -70; title and score between y = -34 and -14.
constexpr float column_left_x = -70.0f;
constexpr float column_pitch = 35.0f;

int32_t select_sounds_started() {
    int32_t count = 0;
    for (int32_t i = 0; i < voice_count; i++) {
        count += voice_pool[i].active && voice_pool[i].sound == &sound_slots[SOUND_SELECT];
    }
    return count;
}

int64_t column_count(int32_t column, uint32_t colour) {
    float x = column_left_x + column_pitch * (float)column;
    return colour_count(Vec2{x - 17, -34}, Vec2{x + 17, -14}, colour);
}

// Colour of the first pixel from the top, inside the box, that differs from background.
uint32_t top_colour(Vec2 a, Vec2 b, uint32_t background) {
    Vec2 p = world_to_screen(a);
    Vec2 q = world_to_screen(b);
    for (int32_t y = (int32_t)q.y - 1; y >= (int32_t)p.y; y--) {
        for (int32_t x = (int32_t)p.x; x < (int32_t)q.x; x++) {
            if (frame_pixel(x, y) != background) return frame_pixel(x, y);
        }
    }
    return background;
}

// The hover tests place the target by hand: with sensitivity 0 the motion moves nothing but still counts.
struct TitleTest : GameTest {
    void SetUp() override {
        GameTest::SetUp();
        mouse_sensitivity = 0;
    }

    void unlock_every_mode() {
        for (int32_t m = 0; m < mode_count; m++) {
            game.save_record.modes[m].locked = 0;
            game.save_record.modes[m].best_score = 100 * (m + 1);
        }
    }

    void hover(float target_x, int32_t dx = 1, int32_t dy = 1, const char* events = "") {
        game.paddle.target_x = target_x;
        run_frame(&input, frame_dt, dx, dy, events);
    }
};

TEST_F(TitleTest, TheTargetPicksTheColumnWithTheSumTakenInSinglePrecision) {
    struct Case {
        float target_x;
        int32_t column;
    };
    // The four near-boundary pairs separate the rule from all-single and all-double arithmetic.
    const Case cases[] = {
        {-75, 0},           {-52.500004f, 0},  {-52.5f, 1},   {-17.5000038f, 1},
        {-17.5000019f, 2},  {-17.5f, 2},       {0, 2},        {17.4999962f, 3},
        {17.5f, 3},         {52.4999924f, 3},  {52.4999962f, 4}, {52.5f, 4},
        {75, 4},
    };
    unlock_every_mode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_x);
        hover(c.target_x);
        EXPECT_EQ(game.title_selection, c.column);
    }
}

TEST_F(TitleTest, TheHighlightMovesOnlyWithDiagonalMotionAndClicksOnlyWhenItChanges) {
    struct Step {
        const char* what;
        float target_x;
        int32_t dx, dy;
        int32_t selection;
        int32_t sounds;  // selection sounds started by this frame
    };
    // Modes 0, 1 and 2 open; 3 and 4 locked.
    const Step steps[] = {
        {"onto the middle column", 0, 3, -2, 2, 1},
        {"within it", 10, -1, 1, 2, 0},
        {"within it again", -10, 2, 2, 2, 0},
        {"sideways only, into another column", -70, 5, 0, 2, 0},
        {"up and down only", -70, 0, -5, 2, 0},
        {"onto the next column", -35, 1, 1, 1, 1},
        {"back", 0, 1, 1, 2, 1},
        {"and forth", -35, -1, -1, 1, 1},
        {"onto a locked column", 35, 1, 1, no_selection, 0},
        {"onto the other locked column", 70, 1, 1, no_selection, 0},
        {"from locked back onto the column last highlighted", -35, 1, 1, 1, 1},
    };
    game.save_record.modes[1].locked = 0;
    game.save_record.modes[2].locked = 0;
    EXPECT_EQ(game.title_selection, no_selection);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        int32_t before = select_sounds_started();
        hover(step.target_x, step.dx, step.dy);
        EXPECT_EQ(game.title_selection, step.selection);
        EXPECT_EQ(select_sounds_started() - before, step.sounds);
    }
}

TEST_F(TitleTest, APressThisFrameOnAnOpenHighlightedModeStartsIt) {
    struct Case {
        const char* what;
        int32_t mode_3_locked;
        int32_t selection_before;  // set by hand, without motion
        float target_x;
        int32_t dx;                // with dy = dx; 0: no hover this frame
        const char* events;
        int32_t starts;            // the mode started, or -1
    };
    const Case cases[] = {
        {"press on the highlight", 0, 3, 0, 0, "L", 3},
        {"press while moving onto a column", 0, no_selection, -70, 1, "L", 0},
        {"press and release in one frame", 0, 3, 0, 0, "Ll", -1},
        {"press with nothing highlighted", 0, no_selection, 0, 0, "L", -1},
        {"press after moving onto a locked column", 1, 0, 35, 1, "L", -1},
        {"press on a stale highlight of a locked mode", 1, 3, 0, 0, "L", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_game(1);
        run_frame(&input, frame_dt);
        mouse_sensitivity = 0;
        unlock_every_mode();
        game.save_record.modes[3].locked = c.mode_3_locked;
        game.title_selection = c.selection_before;
        hover(c.target_x, c.dx, c.dx, c.events);
        if (c.starts >= 0) {
            EXPECT_EQ(game.on_title, 0);
            EXPECT_EQ(game.transition_time, 1);
            EXPECT_EQ(game.mode, c.starts);
        } else {
            EXPECT_EQ(game.on_title, 1);
            EXPECT_EQ(game.transition_time, 0);
        }
    }
}

TEST_F(TitleTest, AHeldButtonDoesNotStartTheModeItMovesOnto) {
    game.save_record.modes[1].locked = 0;
    hover(0, 0, 0, "L");
    hover(-35);
    EXPECT_EQ(game.title_selection, 1);
    EXPECT_EQ(game.on_title, 1);
}

TEST_F(TitleTest, TheHighlightFollowsThisFramesMotion) {
    game.save_record.modes[2].locked = 0;
    mouse_sensitivity = 1;
    hover(-19, 10, 1);  // 10 pixels at 180 rows: 5.6 units to the right, across into the middle column
    EXPECT_GT(game.paddle.target_x, -17.5f);
    EXPECT_EQ(game.title_selection, 2);
}

TEST_F(TitleTest, AFreshSaveShowsOneWhiteTitleWithItsScoreAndFourGreyOnes) {
    run_frame(&input, frame_dt);
    EXPECT_EQ(pixel_at(Vec2{-60, -45}), title_colour);
    EXPECT_EQ(pixel_at(Vec2{0, -8}), title_colour);
    EXPECT_EQ(pixel_at(Vec2{-30, 22}), 0x2b454fu);
    EXPECT_EQ(pixel_at(Vec2{30, 22}), 0x2b454fu);
    EXPECT_EQ(pixel_at(Vec2{-85, 44}), 0x15a427u);
    EXPECT_EQ(pixel_at(Vec2{85, 44}), 0x15a427u);

    EXPECT_GT(column_count(0, 0xffffff), 0);
    EXPECT_EQ(column_count(0, 0x777777), 0);
    // The 0 under the first title: white pixels in the score's row.
    EXPECT_GT(colour_count(Vec2{-72, -32}, Vec2{-68, -28}, 0xffffff), 0);
    for (int32_t column = 1; column < mode_count; column++) {
        SCOPED_TRACE(column);
        EXPECT_GT(column_count(column, 0x777777), 0);
        EXPECT_EQ(column_count(column, 0xffffff), 0);  // no score either
    }
}

TEST_F(TitleTest, TheHighlightedTitleScrollsTheWarmRampWhileTheLogoWordStaysPut) {
    unlock_every_mode();
    hover(-70);
    ASSERT_EQ(game.title_selection, 0);
    const uint32_t warm[12] = {0xff0080, 0xff2480, 0xff4880, 0xff6d80, 0xff9180, 0xffb680,
                               0xffda80, 0xffb680, 0xff9180, 0xff6d80, 0xff4880, 0xff2480};
    for (int32_t step : {0, 3, 11}) {
        SCOPED_TRACE(step);
        game.beat_step = step;
        game.beat_timer = 0;
        game.blink = 1;
        run_frame(&input, frame_dt);
        EXPECT_EQ(top_colour(Vec2{-87, -22}, Vec2{-53, -14}, title_colour), warm[step]);
        EXPECT_EQ(top_colour(Vec2{-30, 31}, Vec2{30, 44.9f}, 0x2b454f), 0xffda80u);
        EXPECT_GT(column_count(0, 0xaaaaaa), 0);  // its score
        EXPECT_EQ(column_count(0, 0xffffff), 0);
        EXPECT_GT(column_count(1, 0xffffff), 0);
    }
}

TEST_F(TitleTest, EveryFourthBeatTheLogoFlashesItsSecondImageAndCoolColours) {
    // The test pack's image in slot b has red 40 b (mod 256) and green 255 - 20 b.
    struct Case {
        int32_t blink;
        uint32_t image_red_green;
        uint32_t first_word_top;
        uint32_t second_word;
    };
    const Case cases[] = {
        {1, (uint32_t)((40 * 7) & 0xff) << 8 | (255 - 20 * 7), 0xffda80, 0xff0080},
        {0, (uint32_t)((40 * 8) & 0xff) << 8 | (255 - 20 * 8), 0x00257f, 0x00257f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blink);
        game.blink = c.blink;
        game.beat_timer = 0;
        run_frame(&input, frame_dt);
        EXPECT_EQ(pixel_at(Vec2{-20, 28}) >> 8, c.image_red_green);
        EXPECT_EQ(top_colour(Vec2{-30, 31}, Vec2{30, 44.9f}, 0x2b454f), c.first_word_top);
        EXPECT_GT(colour_count(Vec2{-11, 17.7f}, Vec2{11, 23.8f}, 0x00ff00), 0);
        EXPECT_GT(colour_count(Vec2{-11, 17.7f}, Vec2{11, 23.8f}, c.second_word), 0);
    }
}

}  // namespace
