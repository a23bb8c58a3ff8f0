// Level start and layouts: each mode's bricks, the drops and their draws, the invader links, the ring, the screen switch.
#include "support/game_fixture.h"

#include <math.h>
#include <vector>

namespace {

using LevelTest = GameTest;

// One row of the layout table. The count covers the whole level, while the remaining fields
// describe a single sample brick. A negative slot means no sample brick is compared, so its zero
// fields are never read.
struct LayoutCase {
    const char* name;
    GameMode mode;
    int32_t count;
    int32_t slot;          // a brick to look at
    Vec2 local_position;
    Vec2 half_size;
    uint32_t colour;
    float speed_level;
};

class Layout : public GameTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every field start_level must reset is first given a leftover value, because a reset that did
// nothing would pass on a game that was already clean. Particle 500 and the particle_next index of
// 501 serve the same purpose for the particle ring.
TEST_P(Layout, EachModeLaysItsBricksAndStartsAFreshLevel) {
    const LayoutCase& c = GetParam();
    game.score = 77;
    game.lives = 1;
    game.bricks_destroyed = 5;
    game.shield_glow = 0.6f;
    game.fire_time = 3;
    game.particles[500].life = 1;
    game.particle_next = 501;
    start_level(c.mode);

    EXPECT_EQ(game.mode, c.mode);
    EXPECT_EQ(game.brick_count, c.count);
    int32_t live = 0;
    // Runs over the whole brick array and not just the first brick_count slots, so a brick left
    // alive by an earlier level would make the count too high.
    for (const Brick& brick : game.bricks) live += brick.hits == 1;
    EXPECT_EQ(live, c.count);
    EXPECT_EQ(game.bricks_destroyed, 0);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.fire_time, 0);
    // The glow is the exception: a level start leaves it alone, while the switch to the title sets
    // it to zero.
    EXPECT_FLOAT_EQ(game.shield_glow, 0.6f);
    EXPECT_EQ(game.particles[500].life, 0);
    EXPECT_EQ(game.particle_next, 0);
    EXPECT_EQ(game.level_start_pending, 0);
    EXPECT_EQ(game.fresh_serve, 1);
    const Ball& ball = game.balls[0];
    EXPECT_EQ(ball.flags, BALL_ACTIVE);
    EXPECT_FLOAT_EQ(ball.position.x, 0);
    EXPECT_FLOAT_EQ(ball.position.y, 40);
    EXPECT_FLOAT_EQ(ball.velocity.y, -50);

    // Reached only after the checks that hold for every mode, so a row without a sample brick
    // still tests the count, the reset and the serve.
    if (c.slot < 0) return;
    const Brick& brick = game.bricks[c.slot];
    EXPECT_NEAR(brick.local_position.x, c.local_position.x, 1e-3f);
    EXPECT_NEAR(brick.local_position.y, c.local_position.y, 1e-3f);
    EXPECT_FLOAT_EQ(brick.half_size.x, c.half_size.x);
    EXPECT_FLOAT_EQ(brick.half_size.y, c.half_size.y);
    EXPECT_EQ(brick.colour, c.colour);
    // The table rounds to three decimals, hence the tolerance. Breakout row 1, for example, fits 1
    // + 1.25 / 7 = 1.17857, written as 1.179.
    EXPECT_NEAR(brick.speed_level, c.speed_level, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Layout,
    ::testing::Values(
        LayoutCase{"breakout_first", MODE_BREAKOUT, 112, 0, {-79.2f, -1}, {4.8f, 2.4f}, 0xFF0080, 1.0f},
        LayoutCase{"breakout_row1", MODE_BREAKOUT, 112, 17, {-68.64f, 4.28f}, {4.8f, 2.4f}, 0xFF2480, 1.179f},
        LayoutCase{"breakout_last", MODE_BREAKOUT, 112, 111, {79.2f, 30.68f}, {4.8f, 2.4f}, 0xFFDA80, 2.071f},
        LayoutCase{"power_first", MODE_POWER_BREAKOUT, 189, 0, {-78, 0}, {4, 2}, 0x0000FF, 1.0f},
        LayoutCase{"power_row0_half", MODE_POWER_BREAKOUT, 189, 20, {80, 0}, {2, 2}, 0x0000FF, 1.0f},
        LayoutCase{"power_row1_half", MODE_POWER_BREAKOUT, 189, 21, {-80, 4}, {2, 2}, 0x0E1CFF, 1.139f},
        LayoutCase{"power_row1_second", MODE_POWER_BREAKOUT, 189, 22, {-74, 4}, {4, 2}, 0x0E1CFF, 1.139f},
        LayoutCase{"power_last", MODE_POWER_BREAKOUT, 189, 188, {80, 32}, {2, 2}, 0x71E2FF, 2.111f},
        LayoutCase{"pong_first", MODE_PONG, 36, 0, {-17.325f, 30}, {1.5f, 1.5f}, 0xFF0080, 2.0f},
        LayoutCase{"pong_top", MODE_PONG, 36, 35, {17.325f, 36.3f}, {1.5f, 1.5f}, 0xFFAA80, 2.833f},
        LayoutCase{"tetris", MODE_TETRIS, 4, -1, {}, {}, 0, 0},
        LayoutCase{"invaders_first", MODE_SPACE_INVADERS, 690, 0, {-55.6f, 0}, {0.8f, 0.8f}, 0xFFFFFF, 1.5f},
        LayoutCase{"invaders_second_figure", MODE_SPACE_INVADERS, 690, 46, {-30.6f, 0}, {0.8f, 0.8f}, 0xFFFFFF, 1.5f},
        LayoutCase{"invaders_last", MODE_SPACE_INVADERS, 690, 689, {52.4f, 28.8f}, {0.8f, 0.8f}, 0xFFFFFF, 1.0625f}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// This is not a remainder: 5 and 9 both give MODE_BREAKOUT, and -1 and -7 both give
// MODE_SPACE_INVADERS, so how far the request lies outside the range makes no difference.
TEST_F(LevelTest, RequestedModesOutOfRangeWrapAround) {
    struct { int32_t requested; GameMode mode; } cases[] = {
        {5, MODE_BREAKOUT}, {9, MODE_BREAKOUT}, {-1, MODE_SPACE_INVADERS}, {-7, MODE_SPACE_INVADERS}, {2, MODE_PONG}};
    for (const auto& c : cases) {
        start_level(c.requested);
        EXPECT_EQ(game.mode, c.mode) << c.requested;
    }
}

// A brick's parent points at a position inside the mode's state, so moving that one position can
// carry all the bricks attached to it.
TEST_F(LevelTest, MoversAreSetUpForTheirModes) {
    start_level(MODE_PONG);
    // Twelve bricks a row at a spacing of 3.15 make 37.8, and half of that is 18.9.
    EXPECT_FLOAT_EQ(game.mode_state.pong.opponent_half_width, 18.9f);
    EXPECT_EQ(game.bricks[0].parent, &game.mode_state.pong.opponent_position);

    start_level(MODE_SPACE_INVADERS);
    const InvaderModeState& invaders = game.mode_state.invaders;
    EXPECT_FLOAT_EQ(invaders.formation_offset.x, -25);
    EXPECT_FLOAT_EQ(invaders.formation_offset.y, 0);
    EXPECT_FLOAT_EQ(invaders.march_interval, 2);
    EXPECT_EQ(invaders.moving_right, 1);
    for (int32_t i = 0; i < 690; i++) ASSERT_EQ(game.bricks[i].parent, &invaders.formation_offset);

    start_level(MODE_TETRIS);
    const TetrisModeState& tetris = game.mode_state.tetris;
    EXPECT_EQ(tetris.piece_count, 1);
    EXPECT_NEAR(tetris.piece_positions[0].x, 0, 1e-4f);
    // The first piece starts 10 above the top wall's resting height of 45.
    EXPECT_FLOAT_EQ(tetris.piece_positions[0].y, 55);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(game.bricks[i].piece, 0);
        EXPECT_EQ(game.bricks[i].drop_kind, 0);
    }
}

// Seeds the generator directly before the level starts, so the first draw of the level start is
// the first one after the seed.
std::vector<int32_t> drops_after_start(GameMode mode, uint32_t seed) {
    random_state = seed;
    start_level(mode);
    std::vector<int32_t> drops;
    for (int32_t i = 0; i < game.brick_count; i++) drops.push_back(game.bricks[i].drop_kind);
    return drops;
}

// Comparing the generator's final state as well as the drops also catches an extra draw that
// happens to leave the drops unchanged but would shift everything drawn later.
TEST_F(LevelTest, TheSameSeedGivesTheSameDropsAndTheGridDrawsNothing) {
    for (GameMode mode : {MODE_POWER_BREAKOUT, MODE_PONG, MODE_SPACE_INVADERS}) {
        SCOPED_TRACE(mode);
        std::vector<int32_t> first = drops_after_start(mode, 99);
        uint32_t state_after = random_state;
        EXPECT_EQ(drops_after_start(mode, 99), first);
        EXPECT_EQ(random_state, state_after);
        EXPECT_NE(drops_after_start(mode, 12345), first);
        int32_t with_drop = 0;
        for (int32_t d : first) with_drop += d != 0;
        EXPECT_GT(with_drop, 0);
    }
    random_state = 4242;
    start_level(MODE_BREAKOUT);
    // An untouched state shows that the whole level start, serve included, draws nothing in this
    // mode.
    EXPECT_EQ(random_state, 4242u);
    for (int32_t i = 0; i < game.brick_count; i++) EXPECT_EQ(game.bricks[i].drop_kind, 0);
}

// The draws in the order the layouts make them, on a generator of the test's own.
TEST_F(LevelTest, DropsFollowTheirDrawsInLayoutOrder) {
    uint32_t state = 777;
    std::vector<int32_t> power;
    for (int32_t b = 0; b < 9; b++) {
        for (int32_t k = 0; k < 21; k++) {
            int32_t drop = 0;
            // The order of the conditions matters: the row test comes first, so rows 3 to 5 use up
            // no draws. A second draw follows only a hit: a draw of 10 passes % 5, and a next draw
            // of 7 gives kind 7 % 3 + 1 = 2.
            if (b <= 2 && predicted_next(&state) % 5 == 0) drop = (int32_t)(predicted_next(&state) % 3 + 1);
            // The top three rows hit one time in six and give kinds 4 to 7, since & 3 leaves 0 to
            // 3.
            if (b >= 6 && predicted_next(&state) % 6 == 0) drop = (int32_t)((predicted_next(&state) & 3) + 4);
            power.push_back(drop);
        }
    }
    EXPECT_EQ(drops_after_start(MODE_POWER_BREAKOUT, 777), power);

    state = 31337;
    std::vector<int32_t> pong;
    for (int32_t i = 0; i < 36; i++) {
        // The condition is evaluated before the chosen branch, so the chance is drawn first and
        // the kind second, and a miss costs one draw.
        pong.push_back(predicted_next(&state) % 3 == 0 ? (int32_t)((predicted_next(&state) & 3) + 4) : 0);
    }
    EXPECT_EQ(drops_after_start(MODE_PONG, 31337), pong);

    state = 5;
    std::vector<int32_t> invaders;
    for (int32_t i = 0; i < 690; i++) {
        invaders.push_back(predicted_next(&state) % 20 == 0 ? (int32_t)(predicted_next(&state) % 3 + 1) : 0);
    }
    EXPECT_EQ(drops_after_start(MODE_SPACE_INVADERS, 5), invaders);
}

// Links must be packed from the front. The count stops at the first null, and the loop after it
// fails the test if a link follows a gap.
int32_t link_count(const Brick& brick) {
    int32_t n = 0;
    while (n < brick_link_count && brick.links[n]) n++;
    for (int32_t i = n; i < brick_link_count; i++) EXPECT_EQ(brick.links[i], nullptr);
    return n;
}

TEST_F(LevelTest, InvaderBricksAreLinkedToTheirDirectNeighboursOnly) {
    start_level(MODE_SPACE_INVADERS);
    // Rows of the figure hold 2, 2, 7, 7, 11, 9, 4 and 4 bricks: row 4 starts at slot 18, row 5 at 29.
    const Brick& row4_first = game.bricks[18];
    // An assertion that stops the test, because the next lines rely on exactly these two links:
    // the neighbour to the right, then the one above.
    ASSERT_EQ(link_count(row4_first), 2);
    EXPECT_EQ(row4_first.links[0], &game.bricks[19]);
    EXPECT_EQ(row4_first.links[1], &game.bricks[29]);
    // The third brick of row 4 has neighbours on all four sides.
    EXPECT_EQ(link_count(game.bricks[20]), 4);

    for (int32_t i = 0; i < 690; i++) {
        const Brick& p = game.bricks[i];
        for (int32_t l = 0; l < link_count(p); l++) {
            const Brick* q = p.links[l];
            float dx = q->local_position.x - p.local_position.x;
            float dy = q->local_position.y - p.local_position.y;
            // Bricks are 1.6 wide and high, so touching neighbours have a squared distance of
            // 2.56. A diagonal link would give 5.12 and fail. Local positions can be compared
            // directly because all these bricks share one parent.
            EXPECT_NEAR(dx * dx + dy * dy, 1.6f * 1.6f, 1e-3f) << "brick " << i << " link " << l;
        }
    }
}

TEST_F(LevelTest, TheBrickRingWrapsAfterItsLastSlot) {
    // In the ring brick_count is the index of the next slot to hand out, so it returns to 0 once
    // the last slot is taken. The 5 hits planted there show that a reused slot is cleared.
    game.brick_count = brick_slot_count - 1;
    game.bricks[brick_slot_count - 1].hits = 5;
    Brick* last = new_brick();
    EXPECT_EQ(last, &game.bricks[brick_slot_count - 1]);
    EXPECT_EQ(last->hits, 0);
    EXPECT_EQ(game.brick_count, 0);
    EXPECT_EQ(new_brick(), &game.bricks[0]);
}

TEST_F(LevelTest, ResetBallsEmptiesEverySlotButKeepsAndSilencesItsVoices) {
    for (Ball& ball : game.balls) ball.flags = BALL_ACTIVE;
    // Both the target and the current volume are raised, since the reset must silence the voice at
    // once and not leave it to fade.
    game.balls[1].fire_voice->target_volume = 0.3f;
    game.balls[1].fire_voice->volume = 0.3f;
    PlayingSound* hum = game.balls[2].hum_voice;
    reset_balls();
    for (const Ball& ball : game.balls) EXPECT_EQ(ball.flags, 0u);
    EXPECT_EQ(game.balls[2].hum_voice, hum);
    EXPECT_EQ(game.balls[1].fire_voice->target_volume, 0);
    EXPECT_EQ(game.balls[1].fire_voice->volume, 0);
    // Only the first three balls own voices, so the reset also has to cope with slots whose voice
    // pointers are null.
    EXPECT_EQ(game.balls[5].hum_voice, nullptr);
}

TEST_F(LevelTest, SwitchingToPlayThrowsTheWallsOutAndCrossFadesTheMusic) {
    // The mode is set beforehand because switch_screen takes no mode and builds the level for the
    // current one, here Pong's 36 bricks.
    game.mode = MODE_PONG;
    switch_screen(0);
    EXPECT_EQ(game.on_title, 0);
    EXPECT_FLOAT_EQ(game.transition_time, 1);
    EXPECT_EQ(game.start_sound_pending, 1);
    // Each wall starts 15 beyond its resting place of -85, 85 or 45, and the arena springs then
    // pull it back in.
    EXPECT_EQ(game.arena.left_x, -100);
    EXPECT_EQ(game.arena.right_x, 100);
    EXPECT_EQ(game.arena.top_y, 60);
    EXPECT_EQ(game.brick_count, 36);
    // Only the targets change here; the volumes move towards them later, which makes the
    // cross-fade.
    EXPECT_EQ(game.title_music_voice->target_volume, 0);
    EXPECT_EQ(game.game_music_voice->target_volume, 1);
    EXPECT_LE(fabsf(game.shake_velocity.x), 200);
    EXPECT_LE(fabsf(game.shake_velocity.y), 200);
}

TEST_F(LevelTest, SwitchingToTheTitleEndsEverythingButKeepsTheBricksAndTheMode) {
    game.mode = MODE_POWER_BREAKOUT;
    switch_screen(0);
    // Ends the intro by hand, so that the value of 1 found later must come from the second switch.
    game.transition_time = 0;
    game.shield_glow = 0.8f;
    game.shield_time = game.fire_time = 3;
    game.gun_charges = 2;
    game.score = 40;
    game.powerups[0].kind = POWERUP_SLOW;
    game.brick_landed[3] = 1;
    game.intro_whoosh_played = 1;
    game.title_selection = 2;
    switch_screen(1);
    EXPECT_EQ(game.on_title, 1);
    EXPECT_FLOAT_EQ(game.transition_time, 1);
    EXPECT_EQ(game.mode, MODE_POWER_BREAKOUT);
    EXPECT_EQ(game.brick_count, 189);
    // The bricks stay alive as well as counted, unlike the balls, power-ups and timers, which are
    // all cleared.
    EXPECT_EQ(game.bricks[0].hits, 1);
    EXPECT_EQ(game.shield_glow, 0);
    EXPECT_EQ(game.shield_time + game.fire_time, 0);
    EXPECT_EQ(game.gun_charges, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.powerups[0].kind, 0);
    EXPECT_EQ(game.balls[0].flags, 0u);
    EXPECT_EQ(game.brick_landed[3], 0);
    EXPECT_EQ(game.intro_whoosh_played, 0);
    // Back to the same selection that start-up sets, whatever was chosen before.
    EXPECT_EQ(game.title_selection, 5);
    EXPECT_EQ(game.title_music_voice->target_volume, 1);
    EXPECT_EQ(game.game_music_voice->target_volume, 0);
}

}  // namespace
