// The paddle: mouse motion to target, the wall limits with their squash, the spring, the shape, the shield colour.
#include "support/frame_check.h"
#include "support/game_fixture.h"

#include <math.h>

namespace {

constexpr float frame_dt = 1.0f / 60;

// On the 320 x 180 test frame one world unit is 1.8 pixels of mouse motion.
constexpr int32_t pixels_per_ten_units = 18;

struct TargetCase {
    const char* name;
    float sensitivity;
    float slow_time;
    float reverse_time;
    float expected_move;
};

using PaddleTest = GameTest;

class PaddleTarget : public GameTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(PaddleTarget, MouseMotionMovesTheTargetBySensitivitySlowAndReverse) {
    const TargetCase& c = GetParam();
    mouse_sensitivity = c.sensitivity;
    game.slow_time = c.slow_time;
    game.reverse_time = c.reverse_time;
    run_frame(&input, frame_dt, pixels_per_ten_units, 5);
    EXPECT_NEAR(game.paddle.target_x, c.expected_move, 1e-4f);
    EXPECT_EQ(game.paddle.position.y, paddle_base_y);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddleTarget,
                         ::testing::Values(TargetCase{"plain", 1, 0, 0, 10}, TargetCase{"sensitive", 2.5f, 0, 0, 25},
                                           TargetCase{"slow", 1, 3, 0, 1}, TargetCase{"reversed", 1, 0, 3, -10},
                                           TargetCase{"slow_and_reversed", 1, 3, 3, -1}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST_F(PaddleTest, NarrowWindowsMeasureMotionAgainstTheFittedHeight) {
    use_test_frame(160, 180, 0);
    run_frame(&input, frame_dt, 18, 0);
    EXPECT_NEAR(game.paddle.target_x, 18.0f / (160.0f / 1.77f) / 0.01f, 1e-3f);
}

TEST_F(PaddleTest, AZeroSizedWindowMovesNothing) {
    use_test_frame(0, 0, 0);
    run_frame(&input, frame_dt, 40, 40);
    EXPECT_EQ(game.paddle.target_x, 0);
    EXPECT_EQ(game.paddle.position.x, 0);
}

TEST_F(PaddleTest, ATargetPastAWallIsHeldThereAndKicksTheSquashSpring) {
    for (int side = -1; side <= 1; side += 2) {
        SCOPED_TRACE(side);
        reset_game(1);
        run_frame(&input, frame_dt);
        game.paddle.target_x = 70.0f * (float)side;
        game.paddle.lag_speed = 400;
        run_frame(&input, frame_dt, side * pixels_per_ten_units, 0);

        const Paddle& p = game.paddle;
        EXPECT_FLOAT_EQ(p.target_x, 75.0f * (float)side);
        // The overshoot (5) is the squash spring's speed before this frame's step.
        float a = -10.0f * 5.0f;
        float expected_velocity = 5.0f + a * frame_dt;
        EXPECT_NEAR(p.squash_velocity, expected_velocity, 1e-4f);
        EXPECT_NEAR(p.squash, a * frame_dt * frame_dt / 2 + expected_velocity * frame_dt, 1e-5f);
        // The lag speed was dropped before the shape was taken: no stretch, only the squash.
        EXPECT_FLOAT_EQ(p.half_size.x, 10.0f - p.squash);
        EXPECT_FLOAT_EQ(p.half_size.y, 2.0f + p.squash);
        EXPECT_GT(p.half_size.y, 2.0f);
    }
}

// The mouse pushed on into a wall, frame after frame, from the paddle at rest in the middle.
struct WallPushCase {
    const char* name;
    int32_t side;             // -1 left, 1 right
    float sensitivity;
    int32_t pixels;           // mouse motion per frame on the 320 x 180 frame
    float dt;
    int32_t reaches_stop;     // 0: an ordinary swipe, which the squash stop never touches
};

class WallPush : public GameTest, public ::testing::WithParamInterface<WallPushCase> {};

// However hard the push, the paddle keeps at least half its width, grows at most five units taller
// and still returns a ball that falls onto it.
TEST_P(WallPush, ThePaddleKeepsItsShapeAndStillReturnsTheBall) {
    const WallPushCase& c = GetParam();
    start_playing(MODE_BREAKOUT);
    mouse_sensitivity = c.sensitivity;
    const Paddle& p = game.paddle;
    float most_squash = 0;
    int32_t frames = (int32_t)(1.0f / c.dt);
    for (int32_t i = 0; i < frames; i++) {
        SCOPED_TRACE(i);
        // Half-way through the push a ball drops onto the paddle, just above its top edge.
        if (i == frames / 2) {
            Ball* ball = &game.balls[0];
            ball->position = ball->next_position = Vec2{p.position.x, paddle_base_y + p.half_size.y + 1.5f};
            ball->velocity = Vec2{0, -1.0f / c.dt};
            game.fresh_serve = 0;
        }
        run_frame(&input, c.dt, c.side * c.pixels, 0);
        most_squash = fmaxf(most_squash, p.squash);
        ASSERT_GE(p.half_size.x, 5.0f);
        ASSERT_LE(p.half_size.y, 7.0f);
        if (i == frames / 2) {
            EXPECT_GT(game.balls[0].velocity.y, 0) << "the ball went through the paddle";
            EXPECT_EQ(game.lives, 3);
        }
    }
    EXPECT_NEAR(p.target_x, 75.0f * (float)c.side, 0.1f);  // held at the wall (still settling from the intro)
    if (c.reaches_stop) {
        EXPECT_FLOAT_EQ(most_squash, 5.0f);
    } else {
        EXPECT_GT(most_squash, 1.0f);
        EXPECT_LT(most_squash, 5.0f);
    }
}

// 25 pixels on this frame are 150 on a 1080-line screen; the ordinary swipe crosses a 1080-line screen
// about seven times a second.
INSTANTIATE_TEST_SUITE_P(Cases, WallPush,
                         ::testing::Values(WallPushCase{"HardPushRight", 1, 3, 25, 1.0f / 60, 1},
                                           WallPushCase{"HardPushLeftAt144Hz", -1, 3, 25, 1.0f / 144, 1},
                                           WallPushCase{"HighestSensitivity", 1, 10, 100, 1.0f / 60, 1},
                                           WallPushCase{"OrdinarySwipeRight", 1, 1, 22, 1.0f / 60, 0},
                                           WallPushCase{"OrdinarySwipeLeftAt144Hz", -1, 1, 9, 1.0f / 144, 0}),
                         [](const ::testing::TestParamInfo<WallPushCase>& info) { return std::string(info.param.name); });

// Hard mouse motion, back and forth at random, flings and stretches the paddle far past the arena's
// width; the walls as they stood when the frame shaped it hold its edges all the same, and it keeps at
// least half its width.
TEST_F(PaddleTest, TheWallsHoldTheEdgesOfAFlungPaddle) {
    start_playing(MODE_BREAKOUT);
    const Paddle& p = game.paddle;
    uint32_t state = 99;
    float widest = 0;
    for (int32_t i = 0; i < 3000; i++) {
        SCOPED_TRACE(i);
        float left = game.arena.left_x, right = game.arena.right_x;
        int32_t dx = (int32_t)(predicted_next(&state) % 301) - 150;
        run_frame(&input, frame_dt, dx, 0);
        ASSERT_GE(p.position.x - p.half_size.x, left - 1e-4f);
        ASSERT_LE(p.position.x + p.half_size.x, right + 1e-4f);
        ASSERT_GE(p.half_size.x, 5.0f);
        widest = fmaxf(widest, p.half_size.x);
    }
    EXPECT_GT(widest, 60.0f) << "the stretch is kept";
}

// A fast ball about to cross a side wall just above the paddle's top, the paddle stretched toward that
// wall: the wall turns the ball back inside; a paddle reaching through the wall would catch it beyond
// and carry it out of the arena for the frame.
TEST_F(PaddleTest, AStretchedPaddleCarriesNoBallThroughAWall) {
    for (int side = -1; side <= 1; side += 2) {
        SCOPED_TRACE(side);
        start_playing(MODE_BREAKOUT);
        Paddle* p = &game.paddle;
        p->position.x = p->target_x = 60.0f * (float)side;
        p->velocity.x = 0;
        p->lag_speed = 6000;   // a stretch of 100 units at 60 frames a second
        Ball* ball = &game.balls[0];
        ball->position = Vec2{84.0f * (float)side, paddle_base_y + paddle_rest_half_size.y};
        ball->velocity = Vec2{300.0f * (float)side, -60};
        game.fresh_serve = 0;
        run_frame(&input, frame_dt);
        EXPECT_GT(p->half_size.x, paddle_rest_half_size.x) << "stretched, within the walls";
        EXPECT_LE(ball->position.x + ball->radius, game.arena.right_x + 1.0f);
        EXPECT_GE(ball->position.x - ball->radius, game.arena.left_x - 1.0f);
        EXPECT_EQ(ball->velocity.x > 0 ? 1 : -1, -side) << "the wall turned the ball back";
    }
}

TEST_F(PaddleTest, SettlesOnItsTargetWithASlightOvershoot) {
    run_frame(&input, frame_dt, pixels_per_ten_units, 0);
    float highest = 0;
    for (int i = 0; i < 120; i++) {
        run_frame(&input, frame_dt);
        highest = fmaxf(highest, game.paddle.position.x);
    }
    EXPECT_NEAR(game.paddle.target_x, 10, 1e-4f);
    EXPECT_GT(highest, 10.05f);
    EXPECT_NEAR(game.paddle.position.x, 10, 0.01f);
    EXPECT_NEAR(game.paddle.half_size.x, 10, 0.01f);
    EXPECT_NEAR(game.paddle.half_size.y, 2, 0.01f);
}

TEST_F(PaddleTest, FastMotionStretchesAndFlattensAndSpeedsTheMotionSound) {
    float speed_before = game.paddle_voice->speed;
    run_frame(&input, frame_dt, 2 * pixels_per_ten_units, 0);
    float lag = game.paddle.lag_speed;
    EXPECT_NEAR(lag, (game.paddle.target_x - game.paddle.position.x) / frame_dt, 1e-2f);
    EXPECT_NEAR(game.paddle_voice->target_volume, 0.2f * fminf(1.2f, 0.03f * fabsf(lag)), 1e-6f);
    // The motion loop's pitch moves towards its goal by at most (goal + 5) × dt per frame.
    float goal = fminf(3.0f, 0.1f + 0.35f * fabsf(frame_dt * lag));
    ASSERT_LT(speed_before, goal);
    EXPECT_NEAR(game.paddle_voice->speed, fminf(goal, speed_before + (goal + 5) * frame_dt), 1e-5f);

    run_frame(&input, frame_dt);
    EXPECT_NEAR(game.paddle.half_size.x, 10 + frame_dt * fabsf(lag) - game.paddle.squash, 1e-4f);
    EXPECT_NEAR(game.paddle.half_size.y, fmaxf(0.5f, 2 - 0.05f * frame_dt * fabsf(lag) + game.paddle.squash), 1e-4f);
    EXPECT_GT(game.paddle.half_size.x, 10.5f);
}

TEST_F(PaddleTest, TheShieldWhitensThePaddleAndCountsDownOnEveryScreen) {
    // Paddle centre (0, -40) lands on pixel (160, 18) of the 320 x 180 frame.
    game.shield_time = 1.0f;
    game.shield_glow = 0.5f;
    run_frame(&input, frame_dt);
    EXPECT_EQ(frame_pixel(160, 18), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(game.shield_time, 1.0f - frame_dt);
    EXPECT_FLOAT_EQ(game.shield_voice->volume, 0.5f);
    EXPECT_FLOAT_EQ(game.shield_voice->target_volume, 0.5f);

    game.shield_time = 0;
    game.shield_glow = -0.2f;
    run_frame(&input, frame_dt);
    EXPECT_EQ(frame_pixel(160, 18), 0x00FF00u);
    EXPECT_EQ(game.shield_voice->volume, 0);
}

}  // namespace
