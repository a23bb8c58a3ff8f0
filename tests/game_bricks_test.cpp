// Bricks by mode and the level transitions: where a brick is, the falling-pieces and invader hazards at the
// paddle line, the intro's fading background, landing sounds and whoosh, and the outro.
#include "support/game_fixture.h"
#include "support/frame_check.h"

#include <string.h>
#include <string>

namespace {

constexpr float frame_dt = 1.0f / 60;

TEST_F(GameTest, EveryBrickFollowsWhatMovesItInItsMode) {
    Vec2 mover = {-25, 7};
    Brick brick = {};
    brick.local_position = Vec2{3, 4};
    brick.half_size = Vec2{0.8f, 0.8f};
    brick.hits = 1;

    update_brick(&brick, MODE_BREAKOUT);
    EXPECT_FLOAT_EQ(brick.position.x, 3);
    EXPECT_FLOAT_EQ(brick.position.y, 4);

    brick.parent = &mover;
    for (GameMode mode : {MODE_PONG, MODE_SPACE_INVADERS}) {
        update_brick(&brick, mode);
        EXPECT_FLOAT_EQ(brick.position.x, -22) << "mode " << mode;
        EXPECT_FLOAT_EQ(brick.position.y, 11) << "mode " << mode;
    }

    // A falling piece's brick hangs on its piece position, and flashes on a turning step.
    game.mode = MODE_TETRIS;
    game.mode_state.tetris.piece_positions[2] = Vec2{10, 20};
    game.mode_state.tetris.rotate_now = 1;
    brick.piece = 2;
    game.particle_next = 0;
    update_brick(&brick, MODE_TETRIS);
    EXPECT_FLOAT_EQ(brick.position.x, 13);
    EXPECT_FLOAT_EQ(brick.position.y, 24);
    EXPECT_EQ(game.particle_next, 10);
    EXPECT_EQ(brick.hits, 1);
    EXPECT_FLOAT_EQ(brick.local_position.x, 3);  // nothing else changes
}

struct PieceLineCase {
    const char* name;
    int32_t big_piece;        // 0: the level's first piece (linked); 1: a big unlinked piece
    int32_t lives;
    int32_t expect_lives;
    int32_t expect_restart;
};

class PieceAtThePaddleLine : public GameTest, public ::testing::WithParamInterface<PieceLineCase> {};

TEST_P(PieceAtThePaddleLine, CostsALifeForEachBrickThatIsStillThere) {
    const PieceLineCase& c = GetParam();
    start_playing(MODE_TETRIS);
    TetrisModeState* tetris = &game.mode_state.tetris;
    int32_t piece = 0;
    if (c.big_piece) {
        for (int32_t i = 0; i < 4; i++) game.bricks[i].hits = 0;
        game.bricks_destroyed = 4;
        spawn_piece(2, 4.0f, 0);
        piece = 1;
        tetris->piece_positions[1].y = -60;  // every brick below the line
    } else {
        tetris->piece_positions[0].y = -34;  // the lowest row below the line
    }
    game.lives = c.lives;
    clear_one_shots();
    run_frame(&input, frame_dt);

    EXPECT_EQ(game.lives, c.expect_lives);
    EXPECT_EQ(sounds_playing(SOUND_LEVEL_LOST), c.expect_restart);
    if (c.expect_restart) {
        EXPECT_EQ(game.brick_count, 4);
        EXPECT_EQ(game.bricks_destroyed, 0);
        EXPECT_FLOAT_EQ(tetris->piece_positions[0].y, 55);
    } else {
        for (int32_t i = 4 * piece; i < 4 * piece + 4; i++) EXPECT_EQ(game.bricks[i].hits, 0) << "brick " << i;
        EXPECT_EQ(game.bricks_destroyed, 4 * piece + 4);  // they count as destroyed
        EXPECT_EQ(game.fresh_serve, 1);                        // and a new ball was served
        EXPECT_FLOAT_EQ(game.balls[0].position.y, 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PieceAtThePaddleLine,
                         ::testing::Values(PieceLineCase{"LinkedPieceOneLife", 0, 3, 2, 0},
                                           PieceLineCase{"UnlinkedPieceALifePerBrick", 1, 9, 5, 0},
                                           PieceLineCase{"LastLifeRestartsTheLevel", 0, 1, 3, 1}),
                         [](const ::testing::TestParamInfo<PieceLineCase>& info) { return std::string(info.param.name); });

struct InvaderLineCase {
    const char* name;
    int32_t descended;
    float offset_y;
    int32_t expect_lives_lost;
};

class InvadersAtThePaddleLine : public GameTest, public ::testing::WithParamInterface<InvaderLineCase> {};

TEST_P(InvadersAtThePaddleLine, AreTestedOnlyAfterAStepDownAndCostALifePerBrickBelowTheLine) {
    const InvaderLineCase& c = GetParam();
    start_playing(MODE_SPACE_INVADERS);
    InvaderModeState* invaders = &game.mode_state.invaders;
    invaders->descended = c.descended;
    invaders->formation_offset.y = c.offset_y;
    game.lives = 100;
    for (int32_t i = 0; i < game.brick_count; i++) update_brick(&game.bricks[i], MODE_SPACE_INVADERS);
    EXPECT_EQ(100 - game.lives, c.expect_lives_lost);
    EXPECT_EQ(game.level_start_pending, c.expect_lives_lost > 0 ? 1 : 0);
    if (c.expect_lives_lost > 0) {
        EXPECT_EQ(game.level_start_mode, MODE_SPACE_INVADERS);
    }
}

// At an offset of -27 only the bottom row of the lowest five figures (four bricks each) is below.
INSTANTIATE_TEST_SUITE_P(Cases, InvadersAtThePaddleLine,
                         ::testing::Values(InvaderLineCase{"BottomRowBelow", 1, -27, 20},
                                           InvaderLineCase{"NoStepDownThisFrame", 0, -27, 0},
                                           InvaderLineCase{"AboveTheLine", 1, -25, 0}),
                         [](const ::testing::TestParamInfo<InvaderLineCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, InvadersReachingThePaddleRestartTheLevelAtTheEndOfTheFrame) {
    start_playing(MODE_SPACE_INVADERS);
    // The next march step is a drop that takes the formation's bottom row below the paddle line.
    InvaderModeState* invaders = &game.mode_state.invaders;
    invaders->descend_next = 1;
    invaders->march_timer = invaders->march_interval;
    invaders->formation_offset.y = -24.5f;
    game.bricks[100].hits = 0;
    game.lives = 2;
    clear_one_shots();
    run_frame(&input, frame_dt);
    // A life for every brick below the line, one restart: the level-lost sound starts once.
    EXPECT_EQ(sounds_playing(SOUND_LEVEL_LOST), 1);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.mode, MODE_SPACE_INVADERS);
    EXPECT_EQ(game.bricks[100].hits, 1);
    EXPECT_FLOAT_EQ(game.mode_state.invaders.formation_offset.y, 0);
    EXPECT_EQ(game.mode_state.invaders.descended, 0);
}

class IntroLandings : public GameTest, public ::testing::WithParamInterface<GameMode> {};

TEST_P(IntroLandings, AboutTwentyBricksPerLevelLandWithASoundExceptFallingPieces) {
    GameMode mode = GetParam();
    choose_mode(mode);
    int32_t count = game.brick_count;

    // Each landing draws once, and a sounding one draws again for its sound, whatever the order of the bricks.
    uint32_t state = random_state;
    int32_t expected_sounds = 0;
    int32_t k = count / 20 > 1 ? count / 20 : 1;
    if (mode != MODE_TETRIS) {
        for (int32_t i = 0; i < count; i++) {
            if (predicted_next(&state) % (uint32_t)k == 0) {
                predicted_next(&state);
                expected_sounds++;
            }
        }
    }

    int32_t landings = 0;
    int32_t whooshes = 0;
    int32_t frames = 0;
    while (game.transition_time > 0) {
        float t = game.transition_time;
        clear_one_shots();
        run_frame(&input, frame_dt);
        int32_t now = sounds_playing(SOUND_BRICK_FIRST, 5);
        if (frames == 0) {
            EXPECT_EQ(now, 0) << "a brick landed at once";
        }
        landings += now;
        int32_t whoosh = sounds_playing(SOUND_WHOOSH);
        if (whoosh) {
            EXPECT_LT(t, 0.5f);
        }
        whooshes += whoosh;
        frames++;
    }
    EXPECT_EQ(landings, expected_sounds);
    EXPECT_EQ(random_state, state);
    EXPECT_EQ(whooshes, 1);
    int32_t landed = 0;
    for (int32_t n = 0; n < count; n++) landed += game.brick_landed[n];
    EXPECT_EQ(landed, mode == MODE_TETRIS ? 0 : count);
    if (mode == MODE_PONG) {
        EXPECT_EQ(landings, 36);  // below forty bricks every one sounds
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, IntroLandings,
                         ::testing::Values(MODE_BREAKOUT, MODE_POWER_BREAKOUT, MODE_PONG, MODE_TETRIS,
                                           MODE_SPACE_INVADERS));

TEST_F(GameTest, TheIntroFadesFromTheTitleColourToTheArenaAndDropsTheBricksIn) {
    choose_mode(MODE_BREAKOUT);
    run_frame(&input, frame_dt);  // t = 1
    EXPECT_EQ(frame_pixel(back_buffer.width / 2, 0), title_colour);
    EXPECT_FLOAT_EQ(game.arena.left_x, -100);  // the walls wait for the second half

    while (game.transition_time > 0.4f) run_frame(&input, frame_dt);
    float t = game.transition_time;
    run_frame(&input, frame_dt);
    EXPECT_EQ(frame_pixel(back_buffer.width / 2, 0), mode_colours[MODE_BREAKOUT].arena_colour);
    EXPECT_GT(game.arena.left_x, -100);
    // Brick j of n falls 100 units per unit of t and lands at t = 0.5 (n - 1 - j) / n.
    const Brick& falling = game.bricks[40];
    float drop = t - (71.0f / 112.0f) * 0.5f;
    ASSERT_GT(drop, 0.05f);
    EXPECT_EQ(pixel_at(Vec2{falling.position.x, falling.position.y + 100 * drop}), falling.colour);

    while (game.transition_time > 0) run_frame(&input, frame_dt);
    run_frame(&input, frame_dt);
    EXPECT_EQ(pixel_at(falling.position), falling.colour);  // landed
}

TEST_F(GameTest, TheOutroShowsOnlyTheLiveBricksAndVeilsThemInTheTitleColour) {
    start_playing(MODE_BREAKOUT);
    Brick* kept = &game.bricks[55];
    Brick* broken = &game.bricks[56];
    broken->hits = 0;
    clear_one_shots();
    run_frame(&input, frame_dt, 0, 0, "E");  // a = 0
    ASSERT_EQ(game.on_title, 1);
    EXPECT_EQ(pixel_at(kept->position), kept->colour);
    EXPECT_EQ(pixel_at(broken->position), mode_colours[MODE_BREAKOUT].arena_colour);
    int32_t whooshes = sounds_playing(SOUND_WHOOSH);

    uint32_t last_kept = 0;
    while (game.transition_time > 0) {
        clear_one_shots();
        run_frame(&input, frame_dt);
        whooshes += sounds_playing(SOUND_WHOOSH);
        last_kept = pixel_at(kept->position);
    }
    EXPECT_EQ(whooshes, 1);
    // Near the end the veil has almost hidden the brick.
    uint32_t kept_red = last_kept >> 16;
    EXPECT_LT(kept_red, 0x40u) << std::hex << last_kept;
    EXPECT_EQ(game.mode, MODE_BREAKOUT);
    EXPECT_EQ(kept->hits, 1);  // the bricks stay where they were
}

}  // namespace
