// Mode rules in play: the pong wall's chase, dead zone and bump at the side limits; the invaders' march,
// drops and speed-up; the falling pieces' stages, turns, warning and spawner.
#include "support/game_fixture.h"

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr float frame_dt = 1.0f / 60;
// Longer runs take bigger frames, still small enough for the springs of the walls, paddle and camera.
constexpr float long_dt = 1.0f / 30;

// The ball in play held still at a point clear of every brick, so that only the mode rule moves things.
void hold_ball(Vec2 at) {
    game.balls[0].position = game.balls[0].next_position = at;
    game.balls[0].velocity = Vec2{0, 0};
}

// ---------------------------------------------------------------------------
// Pong

struct PongLimitCase {
    const char* name;
    float ball_x;
    int32_t right;   // the limit the wall is driven into
};

class PongLimits : public GameTest, public ::testing::WithParamInterface<PongLimitCase> {};

TEST_P(PongLimits, TheWallBumpsOnlyOnTheFirstFrameAtALimitAndReboundsAtHalfSpeed) {
    const PongLimitCase& c = GetParam();
    start_playing(MODE_PONG);
    PongModeState* pong = &game.mode_state.pong;
    // The walls settle from the intro first, with the ball on the wall's centre, where it does not chase.
    for (int32_t frame = 0; frame < 150; frame++) {
        hold_ball(Vec2{0, -20});
        run_frame(&input, frame_dt);
    }
    ASSERT_FLOAT_EQ(pong->opponent_position.x, 0);
    int32_t bumps = 0, pressed_frames = 0;
    for (int32_t frame = 0; frame < 300; frame++) {
        hold_ball(Vec2{c.ball_x, -20});
        int32_t was_at_wall = pong->opponent_at_wall;
        // The limits follow the moving walls as they stand when the rule runs.
        float limit = c.right ? game.arena.right_x - 18.9f : game.arena.left_x + 18.9f;
        Vec2 v0 = pong->opponent_velocity;
        // The kick is the first draw of the play frame's work, so it can be predicted.
        uint32_t state = random_state;
        float u1 = predicted_unit(&state), u2 = predicted_unit(&state);
        clear_one_shots();
        run_frame(&input, frame_dt);

        SCOPED_TRACE("frame " + std::to_string(frame));
        int32_t at_wall = pong->opponent_at_wall;
        if (at_wall) {
            EXPECT_FLOAT_EQ(pong->opponent_position.x, limit);
            float a = -5 * v0.x + (c.right ? 500 : -500);
            EXPECT_FLOAT_EQ(pong->opponent_velocity.x, -0.5f * (v0.x + a * frame_dt));
        } else {
            EXPECT_LT(fabsf(pong->opponent_position.x), fabsf(limit));
        }
        EXPECT_FLOAT_EQ(pong->opponent_position.y, 0);

        std::vector<PlayingSound*> bump = voices_playing(SOUND_FAST_HIT);
        bool kicked = game.shake_velocity.x == u1 * 300 - 150 && game.shake_velocity.y == u2 * 300 - 150;
        if (at_wall && !was_at_wall) {
            bumps++;
            ASSERT_EQ(bump.size(), 1u);
            EXPECT_TRUE(kicked);
            EXPECT_EQ(followed_position(bump[0]), &pong->opponent_position.x);
            EXPECT_LT(bump[0]->speed, 0.7f);    // 1 ± 0.15, lowered by 0.5
            EXPECT_GT(bump[0]->volume, 1.8f);   // 1 ± 0.15, raised by 1
            EXPECT_FLOAT_EQ(bump[0]->volume, bump[0]->target_volume);
        } else {
            EXPECT_TRUE(bump.empty());
            EXPECT_FALSE(kicked);
        }
        if (at_wall && was_at_wall) pressed_frames++;
    }
    EXPECT_GE(bumps, 1);
    EXPECT_GE(pressed_frames, 10) << "the chase keeps the wall pressed against the limit";
}

INSTANTIATE_TEST_SUITE_P(Pong, PongLimits,
                         ::testing::Values(PongLimitCase{"Right", 80, 1}, PongLimitCase{"Left", -80, 0}),
                         [](const ::testing::TestParamInfo<PongLimitCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, PongWallChasesABallMoreThanSixUnitsAwayAndCoastsOtherwise) {
    start_playing(MODE_PONG);
    PongModeState* pong = &game.mode_state.pong;
    struct Case {
        float ball_offset;
        float push;   // chase acceleration expected
    };
    for (Case c : {Case{6, 0}, Case{-6, 0}, Case{6.5f, 500}, Case{-6.5f, -500}, Case{0, 0}}) {
        pong->opponent_position = Vec2{4, 0};
        pong->opponent_velocity = Vec2{0, 0};
        hold_ball(Vec2{4 + c.ball_offset, -20});
        run_frame(&input, frame_dt);
        EXPECT_FLOAT_EQ(pong->opponent_velocity.x, c.push * frame_dt) << "ball offset " << c.ball_offset;
        // A whole a·dt² on top of the velocity step.
        EXPECT_FLOAT_EQ(pong->opponent_position.x, 4 + c.push * frame_dt * frame_dt * 2) << "ball offset " << c.ball_offset;
    }

    // Near the ball only the damping acts: the wall coasts to a stop without passing it.
    pong->opponent_position = Vec2{0, 0};
    pong->opponent_velocity = Vec2{20, 0};
    float v = 20;
    for (int32_t frame = 0; frame < 240; frame++) {
        hold_ball(Vec2{3, -20});
        run_frame(&input, frame_dt);
        v += -5 * v * frame_dt;
        ASSERT_FLOAT_EQ(pong->opponent_velocity.x, v) << "frame " << frame;
    }
    EXPECT_LT(pong->opponent_velocity.x, 0.01f);
    EXPECT_GT(pong->opponent_position.x, 3);
    EXPECT_LT(pong->opponent_position.x, 4);
}

// ---------------------------------------------------------------------------
// Invaders

TEST_F(GameTest, InvadersMarchTwentyStepsEachWayDroppingAtTheEdgesAndSpeedUp) {
    start_playing(MODE_SPACE_INVADERS);
    InvaderModeState* invaders = &game.mode_state.invaders;
    hold_ball(Vec2{0, -30});
    struct Step {
        Vec2 offset;
        int32_t frame;
    };
    std::vector<Step> steps;
    float interval = 2;
    for (int32_t frame = 0; frame < 2000 && steps.size() < 43; frame++) {
        int32_t count = invaders->march_count;
        clear_one_shots();
        run_frame(&input, long_dt);
        if (invaders->march_count == count) {
            ASSERT_EQ(invaders->descended, 0);
            continue;
        }
        ASSERT_EQ(invaders->march_count, count + 1) << "one step per frame";
        interval = interval * (1 - 0.0007f);
        EXPECT_FLOAT_EQ(invaders->march_interval, interval);
        std::vector<PlayingSound*> step = voices_playing(SOUND_STEP);
        ASSERT_EQ(step.size(), 1u);
        EXPECT_FLOAT_EQ(step[0]->speed, (float)count / 200 + 0.5f);
        EXPECT_FLOAT_EQ(step[0]->volume, 0.2f);
        steps.push_back({invaders->formation_offset, frame});
        size_t n = steps.size();
        bool drop = n == 21 || n == 42;
        EXPECT_EQ(invaders->descended, drop ? 1 : 0) << "step " << n;
        // After the first step the march is hurried along so the test stays short; the speed-up is
        // the same fraction of whatever the interval is.
        if (n == 1) {
            EXPECT_NEAR(frame, 59, 1) << "the first step after two seconds";
            invaders->march_interval = interval = 0.1f;
        }
    }
    ASSERT_EQ(steps.size(), 43u);
    for (size_t i = 0; i < steps.size(); i++) {
        int32_t n = (int32_t)i + 1;
        float x, y;
        if (n <= 20) {
            x = -25 + 2.5f * (float)n, y = 0;
        } else if (n == 21) {
            x = 25, y = -2.5f;
        } else if (n <= 41) {
            x = 25 - 2.5f * (float)(n - 21), y = -2.5f;
        } else {
            x = n == 42 ? -25 : -22.5f, y = -5;
        }
        EXPECT_NEAR(steps[i].offset.x, x, 1e-4f) << "step " << n;
        EXPECT_FLOAT_EQ(steps[i].offset.y, y) << "step " << n;
    }
    EXPECT_EQ(game.lives, 3);
}

TEST_F(GameTest, InvadersTakeOneStepPerUpdateAndKeepTheRemainder) {
    start_playing(MODE_SPACE_INVADERS);
    InvaderModeState* invaders = &game.mode_state.invaders;
    update_mode(MODE_SPACE_INVADERS, 3);
    EXPECT_EQ(invaders->march_count, 1);
    EXPECT_FLOAT_EQ(invaders->march_timer, 1);
    EXPECT_FLOAT_EQ(invaders->formation_offset.x, -22.5f);
    // The other modes' rules leave the formation alone.
    for (GameMode mode : {MODE_BREAKOUT, MODE_POWER_BREAKOUT}) update_mode(mode, 3);
    EXPECT_EQ(invaders->march_count, 1);
    EXPECT_FLOAT_EQ(invaders->march_timer, 1);
}

// ---------------------------------------------------------------------------
// Falling pieces

struct TetrisTest : GameTest {
    TetrisModeState* tetris = &game.mode_state.tetris;

    void SetUp() override {
        GameTest::SetUp();
        start_playing(MODE_TETRIS);
        hold_ball(Vec2{80, -45});
    }

    void frame(float dt = frame_dt) {
        hold_ball(Vec2{80, -45});
        run_frame(&input, dt);
    }

    // Destroys the bricks live now through the game's own destruction, without capsules, until at most
    // keep of them are left. Bricks made on the way (a new stage's piece) are left alone.
    void destroy_bricks(int32_t keep = 0) {
        std::vector<Brick*> live;
        for (int32_t i = 0; i < brick_slot_count; i++) {
            if (game.bricks[i].hits != 0) live.push_back(&game.bricks[i]);
        }
        for (Brick* brick : live) brick->drop_kind = POWERUP_NONE;
        for (Brick* brick : live) {
            int32_t left = 0;
            for (Brick* other : live) left += other->hits != 0;
            if (left <= keep) break;
            if (brick->hits != 0) destroy_brick(brick, &game.balls[0], 1);
        }
    }
};

TEST_F(TetrisTest, TheLevelRunsThroughItsStagesAndCanBeClearedOnlyInTheLast) {
    // Stage 0: the first small piece; emptying the board asks for one big piece at the end of the frame.
    ASSERT_EQ(tetris->stage, 0);
    ASSERT_EQ(tetris->piece_count, 1);
    destroy_bricks();
    EXPECT_EQ(tetris->big_pieces_pending, 1);
    frame();
    EXPECT_EQ(tetris->big_pieces_pending, 0);
    EXPECT_EQ(tetris->piece_count, 2);
    EXPECT_EQ(game.brick_count, 8);
    EXPECT_FLOAT_EQ(game.bricks[4].half_size.x, 4);
    EXPECT_EQ(game.bricks[4].links[0], nullptr);
    EXPECT_EQ(game.level_start_pending, 0);

    // One brick of the big piece left: stage 1, the spawner makes a small piece every second.
    destroy_bricks(1);
    EXPECT_EQ(tetris->stage, 1);
    EXPECT_EQ(tetris->spawner_on, 1);
    int32_t frames = 0;
    while (tetris->stage == 1 && frames < 1000) {
        frame(long_dt);
        frames++;
        if (tetris->stage == 1) {
            EXPECT_LE(tetris->piece_count, 10);
        }
    }
    ASSERT_EQ(tetris->stage, 2) << "after " << frames << " frames";
    EXPECT_EQ(tetris->piece_count, 11);
    EXPECT_EQ(tetris->spawner_on, 0);
    EXPECT_FLOAT_EQ(tetris->spawner_timer, 0);
    EXPECT_NEAR((float)frames * long_dt, 9, 0.1f) << "nine timed pieces, one a second";

    // Stage 2 ends with an empty board: two big pieces, then the turning stage with its warning.
    destroy_bricks();
    EXPECT_EQ(tetris->stage, 3);
    EXPECT_EQ(tetris->big_pieces_pending, 2);
    EXPECT_EQ(game.level_start_pending, 0);
    frame();
    EXPECT_EQ(tetris->piece_count, 13);
    int32_t warnings = 0, steps = 0;
    for (frames = 0; frames < 125; frames++) {   // a little over two seconds
        clear_one_shots();
        frame();
        size_t sounds = voices_playing(SOUND_STEP).size();
        if (tetris->rotate_now) {
            steps++;
            EXPECT_EQ(sounds, 1u);
            EXPECT_EQ(tetris->warning_played, 0);
        } else if (sounds) {
            warnings++;
            EXPECT_EQ(sounds, 1u);
            EXPECT_GE(tetris->step_timer, 1);
            EXPECT_EQ(tetris->warning_played, 1);
        }
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(steps, 1);

    // Stage 3 ends with an empty board: stage 4 with a new piece, the fast spawner and capsules.
    destroy_bricks();
    EXPECT_EQ(tetris->stage, 4);
    EXPECT_EQ(tetris->piece_count, 14);
    EXPECT_FLOAT_EQ(tetris->spawner_interval, 0.5f);
    EXPECT_EQ(tetris->spawner_on, 1);
    EXPECT_EQ(tetris->drops_on, 1);
    EXPECT_EQ(game.level_start_pending, 0);
    EXPECT_EQ(game.mode, MODE_TETRIS);

    // Only now does an empty board clear the level: the next mode starts at the end of the frame.
    destroy_bricks();
    EXPECT_EQ(game.level_start_pending, 1);
    frame();
    EXPECT_EQ(game.mode, MODE_SPACE_INVADERS);
    EXPECT_EQ(game.save_record.modes[MODE_SPACE_INVADERS].locked, 0);
}

TEST_F(TetrisTest, BigPieceRequestsAreMadeAtTheEndOfTheFrameOnlyInThisMode) {
    tetris->big_pieces_pending = 3;
    frame();
    EXPECT_EQ(tetris->big_pieces_pending, 0);
    EXPECT_EQ(tetris->piece_count, 4);
    EXPECT_EQ(game.brick_count, 16);
    for (int32_t i = 4; i < 16; i++) {
        EXPECT_FLOAT_EQ(game.bricks[i].half_size.x, 4) << "brick " << i;
        EXPECT_EQ(game.bricks[i].links[0], nullptr) << "brick " << i;
    }

    // Stage 1 lasts while there are at most ten pieces.
    tetris->stage = 1;
    tetris->spawner_on = 1;
    tetris->spawner_interval = 100;
    while (tetris->piece_count < 10) spawn_piece(-1, 1.5f, 1);
    tetris->spawner_timer = 3;
    frame();
    EXPECT_EQ(tetris->stage, 1);
    EXPECT_EQ(tetris->spawner_on, 1);
    spawn_piece(-1, 1.5f, 1);
    frame();
    EXPECT_EQ(tetris->stage, 2);
    EXPECT_EQ(tetris->spawner_on, 0);
    EXPECT_FLOAT_EQ(tetris->spawner_timer, 0);

    // In another mode the same storage is that mode's: a pending count there is never read as pieces.
    start_playing(MODE_PONG);
    hold_ball(Vec2{0, -20});
    game.mode_state.tetris.big_pieces_pending = 2;
    int32_t bricks = game.brick_count;
    run_frame(&input, frame_dt);
    EXPECT_EQ(game.brick_count, bricks);
}

// Each phase maps the local position (x, y) of a brick of a later piece; four phases turn it half round.
TEST_F(TetrisTest, LaterPiecesTurnEveryTwoSecondsAndTheFirstElevenNever) {
    while (tetris->piece_count < 12) spawn_piece(-1, 1.5f, 1);
    std::vector<Vec2> start(game.brick_count);
    for (int32_t i = 0; i < game.brick_count; i++) start[i] = game.bricks[i].local_position;
    auto map = [](Vec2 p, int32_t phase) {
        switch (phase) {
        case 0: return Vec2{p.y, -p.x};
        case 1: return Vec2{p.y, p.x};
        case 2: return Vec2{-p.y, p.x};
        default: return Vec2{p.y, p.x};
        }
    };
    std::vector<Vec2> expected = start;
    for (int32_t phase = 0; phase < 4; phase++) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        ASSERT_EQ(tetris->rotation_phase, phase);
        int32_t frames = 0;
        while (tetris->rotation_phase == phase && frames < 100) {
            clear_one_shots();
            frame(long_dt);
            frames++;
        }
        EXPECT_GE(frames, 59);
        EXPECT_LE(frames, 61);
        // Outside the turning stage a step turns the pieces silently and does not flash them.
        EXPECT_TRUE(voices_playing(SOUND_STEP).empty());
        EXPECT_EQ(tetris->rotate_now, 0);
        for (int32_t i = 0; i < game.brick_count; i++) {
            if (game.bricks[i].piece > 10) expected[i] = map(expected[i], phase);
            EXPECT_FLOAT_EQ(game.bricks[i].local_position.x, expected[i].x) << "brick " << i;
            EXPECT_FLOAT_EQ(game.bricks[i].local_position.y, expected[i].y) << "brick " << i;
        }
    }
    EXPECT_EQ(tetris->rotation_phase, 0);
    for (int32_t i = 44; i < 48; i++) {
        EXPECT_FLOAT_EQ(game.bricks[i].local_position.x, -start[i].x) << "half a turn, brick " << i;
        EXPECT_FLOAT_EQ(game.bricks[i].local_position.y, -start[i].y) << "half a turn, brick " << i;
    }
}

TEST_F(TetrisTest, PiecesSinkSlowerTheLowerTheyAreAndNeverPastTheirFloor) {
    tetris->piece_count = 3;
    tetris->piece_positions[1] = Vec2{5, -40};
    tetris->piece_positions[2] = Vec2{-5, -110};
    memset(game.bricks, 0, sizeof game.bricks);   // no bricks, so nothing reaches the paddle line
    frame(long_dt);
    EXPECT_FLOAT_EQ(tetris->piece_positions[0].y, 55 - 165 * 0.02f * long_dt);
    EXPECT_FLOAT_EQ(tetris->piece_positions[1].y, -40 - 70 * 0.02f * long_dt);
    EXPECT_FLOAT_EQ(tetris->piece_positions[2].y, -110);
    EXPECT_FLOAT_EQ(tetris->piece_positions[1].x, 5);
}

TEST_F(TetrisTest, TheSpawnerWaitsUntilItsTimerIsPastTheInterval) {
    tetris->spawner_on = 1;
    tetris->spawner_interval = 0.5f;
    std::vector<int32_t> piece_frames;
    for (int32_t frame_number = 1; frame_number <= 160; frame_number++) {
        int32_t pieces = tetris->piece_count;
        frame(1.0f / 64);   // exact in binary: 32 frames bring the timer to exactly 0.5
        if (tetris->piece_count != pieces) piece_frames.push_back(frame_number);
    }
    // Not at 0.5 itself but one frame later, then every 0.5 s from there.
    EXPECT_EQ(piece_frames, (std::vector<int32_t>{33, 65, 97, 129}));
    EXPECT_FLOAT_EQ(tetris->spawner_timer, 0.5f);
    EXPECT_EQ(game.bricks[4].links[0], &game.bricks[5]);
    EXPECT_FLOAT_EQ(game.bricks[4].half_size.x, 1.5f);
}

}  // namespace
