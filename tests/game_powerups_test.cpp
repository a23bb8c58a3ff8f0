// Capsules and timed effects: the catch of every kind with its effect, sound and row in the effect column, the
// column's order, shields and fire adding up, the shared hum, the fall, wobble and loss of a capsule, the skull's
// life, and the shield glow fading in and out.
#include "support/frame_check.h"
#include "support/game_fixture.h"

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr float frame_dt = 1.0f / 60;
constexpr int32_t no_icon = -1;

// Which icon picture covers the world point: the test pictures differ in red and green, blue varies
// across each picture. no_icon when none does.
int32_t icon_at(Vec2 world) {
    uint32_t pixel = pixel_at(world) & 0xFFFF00;
    for (int32_t slot = 0; slot < bitmap_slot_count; slot++) {
        if ((bitmap_slots[slot].pixels[0] & 0xFFFF00) == pixel) return slot;
    }
    return no_icon;
}

// The effect column's rows: icons at x = -81, from y = -45 upwards, 5 apart; readouts to their right.
constexpr float column_x = -81.0f;
float row_y(int32_t row) {
    return -45.0f + 5.0f * (float)row;
}

// A 4:3 frame, so that the view also shows the floor below y = -50 (same scale as 320 x 180).
struct PowerUpTest : GameTest {
    void SetUp() override {
        GameTest::SetUp();
        start_playing(MODE_BREAKOUT);
        use_test_frame(320, 240, 0);
        ASSERT_FLOAT_EQ(game.paddle.position.x, 0);
        ASSERT_FLOAT_EQ(game.paddle.position.y, -40);
    }

    // A fresh capsule as a destroyed brick releases it.
    PowerUp* drop(int32_t slot, int32_t kind, Vec2 position) {
        PowerUp* capsule = &game.powerups[slot];
        capsule->kind = kind;
        capsule->position = position;
        capsule->pulse = 0;
        capsule->pulse_rising = 1;
        capsule->half_size = Vec2{2, 2};
        return capsule;
    }

    // A capsule that meets the paddle in the next frame.
    PowerUp* drop_on_paddle(int32_t slot, int32_t kind) {
        return drop(slot, kind, Vec2{game.paddle.position.x, game.paddle.position.y + 3});
    }

    void frame() { run_frame(&input, frame_dt); }
};

struct CatchCase {
    const char* name;
    int32_t kind;
    int32_t catch_sound;
    int32_t column_icon;   // the row the effect shows, or no_icon
    float GameState::*timer;   // the timer the catch starts, if any
};

class CapsuleCatch : public PowerUpTest, public ::testing::WithParamInterface<CatchCase> {};

TEST_P(CapsuleCatch, StartsItsEffectWithItsSoundAndShowsItsRowInTheEffectColumn) {
    const CatchCase& c = GetParam();
    PowerUp* capsule = drop_on_paddle(5, c.kind);
    voice_store(&capsule->voice->target_volume, 0.15f);
    clear_one_shots();

    frame();

    EXPECT_EQ(capsule->kind, POWERUP_NONE);
    EXPECT_FLOAT_EQ(capsule->voice->target_volume, 0);
    EXPECT_EQ(voices_playing(c.catch_sound).size(), 1u);
    EXPECT_EQ(voices_playing(c.catch_sound == SOUND_GOOD_CATCH ? SOUND_BAD_CATCH : SOUND_GOOD_CATCH).size(), 0u);
    // Timed effects start at 5 s and count down in the frame of the catch already.
    if (c.timer) {
        EXPECT_FLOAT_EQ(game.*c.timer, 5 - frame_dt);
    }
    EXPECT_EQ(game.gun_charges, c.kind == POWERUP_GUN ? 1 : 0);
    if (c.kind == POWERUP_SKULL) {
        EXPECT_EQ(game.lives, 2);
        EXPECT_EQ(game.level_start_pending, 0);
    }

    // The row is drawn in the same frame; the caught capsule is not drawn (its upper half clears the paddle).
    EXPECT_EQ(icon_at(Vec2{column_x, row_y(0)}), c.column_icon);
    EXPECT_EQ(icon_at(Vec2{column_x, row_y(1)}), no_icon);
    EXPECT_EQ(icon_at(Vec2{capsule->position.x, capsule->position.y + 1}), no_icon);
    int64_t readout = colour_count(Vec2{column_x + 3, row_y(0) - 1.5f}, Vec2{column_x + 12, row_y(0) + 1.5f}, 0xFFFFFF);
    if (c.column_icon == no_icon) {
        EXPECT_EQ(readout, 0);
    } else {
        EXPECT_GT(readout, 0) << "the readout beside the icon";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CapsuleCatch,
    ::testing::Values(CatchCase{"Shield", POWERUP_SHIELD, SOUND_GOOD_CATCH, 0, &GameState::shield_time},
                      CatchCase{"Fire", POWERUP_FIRE, SOUND_GOOD_CATCH, 2, &GameState::fire_time},
                      CatchCase{"Gun", POWERUP_GUN, SOUND_GOOD_CATCH, 1, nullptr},
                      CatchCase{"Skull", POWERUP_SKULL, SOUND_BAD_CATCH, no_icon, nullptr},
                      CatchCase{"Solid", POWERUP_SOLID, SOUND_BAD_CATCH, 6, &GameState::solid_time},
                      CatchCase{"Reverse", POWERUP_REVERSE, SOUND_BAD_CATCH, 3, &GameState::reverse_time},
                      CatchCase{"Slow", POWERUP_SLOW, SOUND_BAD_CATCH, 5, &GameState::slow_time}),
    [](const ::testing::TestParamInfo<CatchCase>& info) { return std::string(info.param.name); });

// The layouts draw drops with these three; each must land on the kinds it names, whatever the order of
// the kinds' table.
TEST_F(PowerUpTest, TheDropDrawsGiveTheKindsTheyName) {
    std::vector<int32_t> seen(powerup_kind_count, 0);
    for (int32_t i = 0; i < 400; i++) {
        int32_t helpful = draw_helpful_kind(), harmful = draw_harmful_kind(), maybe = draw_helpful_kind_or_none();
        ASSERT_TRUE(powerup_helps(helpful)) << helpful;
        ASSERT_TRUE(harmful > POWERUP_NONE && harmful < powerup_kind_count && !powerup_helps(harmful)) << harmful;
        ASSERT_TRUE(maybe == POWERUP_NONE || powerup_helps(maybe)) << maybe;
        seen[helpful]++, seen[harmful]++, seen[maybe]++;
    }
    for (int32_t kind = 0; kind < powerup_kind_count; kind++) EXPECT_GT(seen[kind], 0) << "kind " << kind << " never drawn";
}

struct ColumnCase {
    const char* name;
    float shield, fire, solid, reverse, slow;
    int32_t gun;
    std::vector<int32_t> icons;   // bottom row first
};

class EffectColumn : public PowerUpTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(EffectColumn, ShowsOnlyActiveEffectsInItsOrderFromTheBottomUp) {
    const ColumnCase& c = GetParam();
    game.shield_time = c.shield;
    game.fire_time = c.fire;
    game.solid_time = c.solid;
    game.reverse_time = c.reverse;
    game.slow_time = c.slow;
    game.gun_charges = c.gun;

    frame();

    for (int32_t row = 0; row < 7; row++) {
        int32_t expected = row < (int32_t)c.icons.size() ? c.icons[row] : no_icon;
        EXPECT_EQ(icon_at(Vec2{column_x, row_y(row)}), expected) << "row " << row;
    }
    if (c.icons.empty()) {
        // Nothing at all in the corner: the arena is bare there.
        Vec2 a = {column_x - 3, row_y(0) - 3};
        Vec2 b = {column_x + 20, row_y(6)};
        Vec2 p = world_to_screen(a), q = world_to_screen(b);
        int64_t pixels = (int64_t)((int32_t)q.x - (int32_t)p.x) * ((int32_t)q.y - (int32_t)p.y);
        EXPECT_EQ(colour_count(a, b, mode_colours[MODE_BREAKOUT].arena_colour), pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EffectColumn,
    ::testing::Values(ColumnCase{"NoEffect", 0, 0, 0, 0, 0, 0, {}},
                      // Timers at or below 0 (a timer may run out slightly below 0) are not active.
                      ColumnCase{"SpentTimers", -0.01f, -0.001f, 0, -0.5f, 0, 0, {}},
                      ColumnCase{"All", 3, 4, 2, 1, 6, 2, {0, 1, 2, 6, 3, 5}},
                      ColumnCase{"GunAndReverse", 0, 0, 0, 2, 0, 1, {1, 3}},
                      ColumnCase{"SlowAlone", 0, 0, 0, 0, 0.5f, 0, {5}}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

TEST_F(PowerUpTest, TwoShieldsAddUpInOneRow) {
    drop_on_paddle(0, POWERUP_SHIELD);
    frame();
    for (int32_t i = 0; i < 30; i++) frame();
    drop_on_paddle(1, POWERUP_SHIELD);
    frame();

    EXPECT_NEAR(game.shield_time, 10 - 32 * frame_dt, 1e-4f);
    EXPECT_EQ(icon_at(Vec2{column_x, row_y(0)}), 0);
    EXPECT_EQ(icon_at(Vec2{column_x, row_y(1)}), no_icon) << "one row for both";
}

TEST_F(PowerUpTest, FireSoundsOnlyWhenFireStarts) {
    drop_on_paddle(0, POWERUP_FIRE);
    clear_one_shots();
    frame();
    std::vector<PlayingSound*> fire = voices_playing(SOUND_FIRE_START);
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_FLOAT_EQ(fire[0]->volume, 0.4f);
    EXPECT_FLOAT_EQ(fire[0]->target_volume, 0.4f);

    frame();
    drop_on_paddle(1, POWERUP_FIRE);
    clear_one_shots();
    frame();
    EXPECT_EQ(voices_playing(SOUND_FIRE_START).size(), 0u);
    EXPECT_EQ(voices_playing(SOUND_GOOD_CATCH).size(), 1u);
    EXPECT_NEAR(game.fire_time, 10 - 3 * frame_dt, 1e-4f);

    // Once fire has run out, the next fire capsule starts it again with its sound.
    game.fire_time = -0.001f;
    drop_on_paddle(2, POWERUP_FIRE);
    clear_one_shots();
    frame();
    EXPECT_EQ(voices_playing(SOUND_FIRE_START).size(), 1u);
}

TEST_F(PowerUpTest, AFallingCapsuleSinksWobblesHumsAndIsDrawnWithItsIcon) {
    PowerUp* capsule = drop(3, POWERUP_SLOW, Vec2{40, 10});
    voice_store(&capsule->voice->speed, 0.5f);

    frame();

    EXPECT_FLOAT_EQ(capsule->position.y, 10 - 15 * frame_dt);
    EXPECT_FLOAT_EQ(capsule->position.x, 40);
    EXPECT_FLOAT_EQ(capsule->pulse, 3 * frame_dt);
    EXPECT_FLOAT_EQ(capsule->half_size.x, 2 + 1.5f * frame_dt * (3 * frame_dt));
    EXPECT_FLOAT_EQ(capsule->half_size.y, capsule->half_size.x);
    EXPECT_FLOAT_EQ(capsule->voice->speed, 0.5f + 0.2f * frame_dt);
    EXPECT_FLOAT_EQ(capsule->voice->target_volume, 0.15f);
    EXPECT_EQ(icon_at(capsule->position), 5);

    // The size swings up and back around 2 as the pulse rises and falls.
    float smallest = 10, largest = 0;
    int32_t turns = 0, rising = capsule->pulse_rising;
    for (int32_t i = 0; i < 120; i++) {
        frame();
        smallest = fminf(smallest, capsule->half_size.x);
        largest = fmaxf(largest, capsule->half_size.x);
        turns += capsule->pulse_rising != rising;
        rising = capsule->pulse_rising;
        EXPECT_GE(capsule->pulse, -0.1f);
        EXPECT_LE(capsule->pulse, 1.1f);
    }
    EXPECT_GE(turns, 5);
    EXPECT_GT(largest, 2.15f);
    EXPECT_LT(largest, 2.35f);
    EXPECT_GT(smallest, 1.9f);
}

TEST_F(PowerUpTest, EveryKindFallsWithItsOwnIcon) {
    const int32_t icons[8] = {no_icon, 0, 2, 1, 4, 6, 3, 5};
    for (int32_t kind = POWERUP_SHIELD; kind <= POWERUP_SLOW; kind++) {
        drop(kind, kind, Vec2{-70 + 20 * (float)kind, 0});
    }
    frame();
    for (int32_t kind = POWERUP_SHIELD; kind <= POWERUP_SLOW; kind++) {
        EXPECT_EQ(icon_at(game.powerups[kind].position), icons[kind]) << "kind " << kind;
    }
}

TEST_F(PowerUpTest, CapsulesShareTheirHumAndTheRestGetLouderWhenOneIsCaught) {
    PowerUp* caught = drop_on_paddle(0, POWERUP_GUN);
    PowerUp* others[3] = {drop(4, POWERUP_SKULL, Vec2{-50, 20}), drop(9, POWERUP_FIRE, Vec2{50, 20}),
                          drop(15, POWERUP_SOLID, Vec2{60, 0})};

    frame();
    EXPECT_FLOAT_EQ(caught->voice->target_volume, 0);
    for (PowerUp* other : others) EXPECT_FLOAT_EQ(other->voice->target_volume, 0.15f / 4);

    frame();
    for (PowerUp* other : others) EXPECT_FLOAT_EQ(other->voice->target_volume, 0.05f);
    EXPECT_FLOAT_EQ(caught->voice->target_volume, 0) << "a free slot's voice stays silent";
}

struct CatchEdgeCase {
    const char* name;
    Vec2 offset;   // from the paddle's centre, before the frame's fall of 0.25
    int32_t caught;
};

class CatchEdge : public PowerUpTest, public ::testing::WithParamInterface<CatchEdgeCase> {};

// The paddle's half size is (10, 2) at rest and a fresh capsule's about 2: they meet below 12 and 4 apart.
TEST_P(CatchEdge, OnlyAnOverlapWithThePaddleCatches) {
    const CatchEdgeCase& c = GetParam();
    ASSERT_FLOAT_EQ(game.paddle.half_size.x, 10);
    ASSERT_FLOAT_EQ(game.paddle.half_size.y, 2);
    PowerUp* capsule = drop(2, POWERUP_REVERSE, Vec2{game.paddle.position.x + c.offset.x,
                                                      game.paddle.position.y + c.offset.y});
    frame();
    EXPECT_EQ(capsule->kind == POWERUP_NONE, c.caught != 0);
    EXPECT_EQ(game.reverse_time > 0, c.caught != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CatchEdge,
    ::testing::Values(CatchEdgeCase{"RightEndInside", {11.9f, 0}, 1}, CatchEdgeCase{"RightEndOutside", {12.1f, 0}, 0},
                      CatchEdgeCase{"LeftEndInside", {-11.9f, 0}, 1}, CatchEdgeCase{"LeftEndOutside", {-12.1f, 0}, 0},
                      CatchEdgeCase{"AboveInside", {0, 4.2f}, 1}, CatchEdgeCase{"AboveOutside", {0, 4.3f}, 0},
                      CatchEdgeCase{"BelowInside", {0, -3.7f}, 1}, CatchEdgeCase{"BelowOutside", {0, -3.8f}, 0}),
    [](const ::testing::TestParamInfo<CatchEdgeCase>& info) { return std::string(info.param.name); });

TEST_F(PowerUpTest, ACapsuleIsDrawnInTheFrameItFallsPastTheLineAndFreedAfter) {
    PowerUp* capsule = drop(7, POWERUP_SHIELD, Vec2{50, -51.7f});
    frame();
    EXPECT_GT(capsule->position.y, -52);
    EXPECT_EQ(capsule->kind, POWERUP_SHIELD) << "below the floor line, above the line of loss";
    EXPECT_FLOAT_EQ(capsule->voice->target_volume, 0.15f);
    EXPECT_EQ(icon_at(capsule->position), 0);

    frame();
    EXPECT_LT(capsule->position.y, -52);
    EXPECT_EQ(capsule->kind, POWERUP_NONE);
    EXPECT_FLOAT_EQ(capsule->voice->target_volume, 0);
    EXPECT_EQ(icon_at(capsule->position), 0) << "drawn in its last frame";

    float last_y = capsule->position.y;
    frame();
    EXPECT_EQ(icon_at(capsule->position), no_icon);
    EXPECT_FLOAT_EQ(capsule->position.y, last_y) << "a free slot does not move";
    EXPECT_FLOAT_EQ(game.shield_time, 0);
}

TEST_F(PowerUpTest, ASkullOnTheLastLifeRestartsTheLevelAndStillSoundsItsCatch) {
    game.lives = 1;
    game.score = 40;
    drop_on_paddle(0, POWERUP_SKULL);
    game.balls[0].position = Vec2{30, 10};
    clear_one_shots();
    frame();
    EXPECT_EQ(voices_playing(SOUND_BAD_CATCH).size(), 1u);
    EXPECT_EQ(voices_playing(SOUND_LEVEL_LOST).size(), 1u);
    // The restart ran at the end of the frame: a fresh level of the same mode.
    EXPECT_EQ(game.level_start_pending, 0);
    EXPECT_EQ(game.mode, MODE_BREAKOUT);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.score, 0);
    EXPECT_FLOAT_EQ(game.balls[0].position.x, 0);
}

TEST_F(PowerUpTest, TheShieldGlowFadesInWhileTheShieldLastsAndOutAfter) {
    // A point in the glow, away from the ball and the paddle, and a point above it.
    const Vec2 in_glow = {40, -45.5f};
    const Vec2 above_glow = {40, -25};
    const uint32_t arena = mode_colours[MODE_BREAKOUT].arena_colour;
    // Steps of 5/64 are exact, so the fade ends on exactly 0, drawn as nothing.
    const float dt = 1.0f / 64;
    game.shield_time = 0.3f;
    float shield = game.shield_time, glow = 0;
    int32_t frames_glowing = 0;
    for (int32_t i = 0; i < 40; i++) {
        run_frame(&input, dt);
        if (shield > 0) {
            if (glow < 1) glow += 5 * dt;
        } else if (glow > 0) {
            glow -= 5 * dt;
        }
        if (shield > 0) shield -= dt;
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_FLOAT_EQ(game.shield_glow, glow);
        EXPECT_FLOAT_EQ(game.shield_voice->volume, fmaxf(0, glow));
        if (glow > 0.05f) {
            EXPECT_NE(pixel_at(in_glow), arena);
            frames_glowing++;
        } else if (glow <= 0) {
            EXPECT_EQ(pixel_at(in_glow), arena);
        }
        EXPECT_EQ(pixel_at(above_glow), arena);
    }
    EXPECT_LE(game.shield_glow, 0);
    EXPECT_GT(frames_glowing, 20);
}

TEST_F(PowerUpTest, EffectTimersCountDownInPlayAndEndSlightlyBelowZero) {
    game.fire_time = 0.05f;
    game.solid_time = 1;
    game.reverse_time = 0;
    game.slow_time = -0.5f;
    for (int32_t i = 0; i < 4; i++) frame();
    EXPECT_NEAR(game.fire_time, 0.05f - 3 * frame_dt, 1e-6f) << "stops once at or below 0";
    EXPECT_NEAR(game.solid_time, 1 - 4 * frame_dt, 1e-6f);
    EXPECT_FLOAT_EQ(game.reverse_time, 0);
    EXPECT_FLOAT_EQ(game.slow_time, -0.5f);

    // The level intro is not play: the timers hold.
    choose_mode(MODE_BREAKOUT);
    game.solid_time = 1;
    frame();
    EXPECT_GT(game.transition_time, 0);
    EXPECT_FLOAT_EQ(game.solid_time, 1);
}

}  // namespace
