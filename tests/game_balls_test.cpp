// The balls: the paddle's angle rule, walls, top and floor, the brick sweep and its responses, the serve, the trail.
#include "support/game_fixture.h"

#include <math.h>

namespace {

constexpr float frame_dt = 1.0f / 60;
constexpr float swollen_once = 0.75f + 0.2f / 0.75f;

// A play field with nothing in it: walls and paddle at rest, no bricks, only ball 0 in play.
struct BallTest : GameTest {
    void SetUp() override {
        GameTest::SetUp();
        game.on_title = 0;
        game.transition_time = 0;
        game.start_sound_pending = 0;
        memset(game.bricks, 0, sizeof game.bricks);
        game.brick_count = 0;
        game.lives = 3;
        reset_balls();
        game.fresh_serve = 0;
    }

    Ball* put_ball(Vec2 position, Vec2 velocity, float speed_scale = 1) {
        Ball* ball = &game.balls[0];
        ball->flags = BALL_ACTIVE;
        ball->position = ball->next_position = position;
        ball->velocity = velocity;
        ball->radius = ball_rest_radius;
        ball->base_speed = serve_speed;
        ball->speed_scale = speed_scale;
        return ball;
    }

    Brick* put_brick(Vec2 centre, Vec2 half_size, int32_t hits, float speed_level = 1) {
        Brick* brick = new_brick();
        brick->local_position = brick->position = centre;
        brick->half_size = half_size;
        brick->hits = hits;
        brick->speed_level = speed_level;
        brick->colour = 0xFF0080;
        return brick;
    }
};

struct PaddleBounceCase {
    float offset;        // ball x relative to the paddle centre
    float lag_speed;
    float speed_scale;
    float expected_vx;
    float expected_vy;
};

class PaddleBounce : public BallTest, public ::testing::WithParamInterface<PaddleBounceCase> {};

TEST_P(PaddleBounce, OutgoingVelocityFollowsTheOffsetAndThePaddlesMotion) {
    const PaddleBounceCase& c = GetParam();
    game.paddle.lag_speed = c.lag_speed;
    game.combo = 7;
    Ball* ball = put_ball(Vec2{c.offset, -37.5f}, Vec2{-20, -80}, c.speed_scale);
    update_balls(frame_dt);
    EXPECT_NEAR(ball->velocity.x, c.expected_vx, 1e-4f);
    EXPECT_FLOAT_EQ(ball->velocity.y, c.expected_vy);
    EXPECT_FLOAT_EQ(ball->position.y, paddle_base_y + 2);  // set onto the paddle's top edge
    EXPECT_FLOAT_EQ(ball->radius, swollen_once);
    EXPECT_EQ(game.combo, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddleBounce,
                         ::testing::Values(PaddleBounceCase{0, 0, 1, 0, 50},          // centre, at rest: straight up
                                           PaddleBounceCase{2, 0, 1, 15, 50},
                                           PaddleBounceCase{-4, 0, 1, -30, 50},
                                           PaddleBounceCase{0, 30, 1, 15, 50},        // half the lag speed is carried
                                           PaddleBounceCase{1, 200, 1, 32.5f, 50},    // carry limited to 25
                                           PaddleBounceCase{0, -5000, 1, -25, 50},
                                           PaddleBounceCase{0, 0, 1.75f, 0, 87.5f}));  // vertical speed = scale × 50

TEST_F(BallTest, ABallMovingUpPassesThroughThePaddle) {
    Ball* ball = put_ball(Vec2{0, -40}, Vec2{0, 50});
    update_balls(frame_dt);
    EXPECT_FLOAT_EQ(ball->velocity.y, 50);
    EXPECT_FLOAT_EQ(ball->position.y, -40 + 50 * frame_dt);
    EXPECT_FLOAT_EQ(ball->radius, ball_rest_radius);
}

struct WallCase {
    const char* name;
    Vec2 position;
    Vec2 velocity;
    float speed_scale;
    Vec2 expected_velocity;
};

class WallBounce : public BallTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WallBounce, WallsKeepAMinimumSpeedAndTheTopReturnsTheBallAtItsSpeed) {
    const WallCase& c = GetParam();
    Ball* ball = put_ball(c.position, c.velocity, c.speed_scale);
    update_balls(frame_dt);
    EXPECT_FLOAT_EQ(ball->velocity.x, c.expected_velocity.x);
    EXPECT_FLOAT_EQ(ball->velocity.y, c.expected_velocity.y);
    EXPECT_FLOAT_EQ(ball->radius, swollen_once);
    const Arena& arena = game.arena;
    if (c.position.x > 80) {
        EXPECT_FLOAT_EQ(ball->position.x, arena.right_x - swollen_once);
        EXPECT_EQ(arena.right_velocity, -30);
    } else if (c.position.x < -80) {
        EXPECT_FLOAT_EQ(ball->position.x, arena.left_x + swollen_once);
        EXPECT_EQ(arena.left_velocity, 30);
    } else {
        EXPECT_FLOAT_EQ(ball->position.y, arena.top_y - swollen_once);
        EXPECT_EQ(arena.top_velocity, -30);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WallBounce,
    ::testing::Values(WallCase{"right_slow", {84.2f, 0}, {10, 0}, 1, {-30, 0}},
                      WallCase{"right_fast", {84.2f, 0}, {80, 0}, 1, {-80, 0}},
                      WallCase{"left_slow", {-84.2f, 0}, {-10, 0}, 1, {30, 0}},
                      WallCase{"left_fast", {-84.2f, 0}, {-80, 0}, 1, {80, 0}},
                      WallCase{"top", {0, 44.2f}, {5, 20}, 1, {5, -50}},
                      WallCase{"top_fast_ball", {0, 44.2f}, {5, 200}, 2, {5, -100}}),
    [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

// A side wall's knocks sound from where that wall is (the listener is the paddle, in the middle), and
// follow it while it springs back.
TEST_F(BallTest, ASideWallsKnocksSoundFromThatWall) {
    for (int32_t side = -1; side <= 1; side += 2) {
        SCOPED_TRACE(side);
        put_ball(Vec2{84.2f * (float)side, 0}, Vec2{10.0f * (float)side, 0});
        clear_one_shots();
        run_frame(&input, frame_dt);
        const float* wall_x = side > 0 ? &game.arena.right_x : &game.arena.left_x;
        std::vector<PlayingSound*> knocks = voices_playing(SOUND_HIT);
        for (PlayingSound* v : voices_playing(SOUND_WHOOSH)) knocks.push_back(v);
        for (PlayingSound* v : voices_playing(SOUND_KNOCK)) knocks.push_back(v);
        ASSERT_EQ(knocks.size(), 3u);
        for (PlayingSound* knock : knocks) {
            EXPECT_EQ(followed_position(knock), wall_x);
            // What the mixer reads: the wall and the paddle as the frame left them.
            EXPECT_EQ(*knock->pan_source, *wall_x);
            EXPECT_GT((*knock->pan_source - *listener) * (float)side, 80);
        }
    }
}

TEST_F(BallTest, TheShieldBouncesTheBallOffTheFloorAndEndsTheCombo) {
    game.shield_time = 2;
    game.combo = 4;
    Ball* ball = put_ball(Vec2{30, -48.9f}, Vec2{0, -50}, 1.5f);
    update_balls(frame_dt);
    EXPECT_FLOAT_EQ(ball->position.y, ball_rest_radius - 50);
    EXPECT_FLOAT_EQ(ball->velocity.y, 75);
    EXPECT_EQ(game.combo, 0);
    EXPECT_EQ(game.lives, 3);
}

TEST_F(BallTest, WithoutAShieldTheFloorCostsALifeAndTheServeComesAtTheEndOfTheFrame) {
    put_ball(Vec2{30, -48.9f}, Vec2{0, -50});
    run_frame(&input, frame_dt);
    EXPECT_EQ(game.lives, 2);
    EXPECT_EQ(game.serve_pending, 0);
    const Ball& ball = game.balls[0];
    EXPECT_EQ(ball.flags, BALL_ACTIVE);
    EXPECT_FLOAT_EQ(ball.position.y, 40);
    EXPECT_FLOAT_EQ(ball.velocity.y, -50);
    EXPECT_EQ(game.fresh_serve, 1);
}

TEST_F(BallTest, AHitFromBelowRebondsAtTheBricksSpeedAndTakesTheRestOfTheFrame) {
    Brick* brick = put_brick(Vec2{0, 0}, Vec2{4.8f, 2.4f}, 2, 1.5f);
    Ball* ball = put_ball(Vec2{0, -3.5f}, Vec2{0, 50});
    update_balls(frame_dt);

    float face = -2.4f - 0.75f;
    float s = (face - -3.5f) / (50 * frame_dt);
    float g = swollen_once - 0.75f;
    EXPECT_EQ(brick->hits, 1);
    EXPECT_FLOAT_EQ(ball->speed_scale, 1.5f);
    EXPECT_FLOAT_EQ(ball->velocity.y, -75);
    // Back to the struck face, pushed out by 2g, then a new sub-step of 1 - s of the frame downwards.
    EXPECT_NEAR(ball->position.y, face - 2 * g - 75 * frame_dt * (1 - s), 1e-4f);
}

TEST_F(BallTest, ASideHitTurnsOnlyTheHorizontalSpeed) {
    Brick* brick = put_brick(Vec2{10, 0}, Vec2{2, 2}, 3);
    Ball* ball = put_ball(Vec2{7, 0.5f}, Vec2{60, 10});
    update_balls(frame_dt);
    EXPECT_EQ(brick->hits, 2);
    EXPECT_FLOAT_EQ(ball->velocity.x, -60);
    EXPECT_FLOAT_EQ(ball->velocity.y, 10);
    EXPECT_LT(ball->position.x, 10 - 2 - 0.75f);
}

TEST_F(BallTest, ABallOverlappingABrickAtTheEndOfItsStepIsResolvedAtFractionZero) {
    Brick* brick = put_brick(Vec2{0, 0}, Vec2{4.8f, 2.4f}, 1);
    Ball* ball = put_ball(Vec2{0, 1}, Vec2{0, -50});
    update_balls(frame_dt);
    // Stays where it was, pushed out upwards by 2g, turned, and takes a whole new sub-step.
    float g = swollen_once - 0.75f;
    EXPECT_EQ(brick->hits, 0);
    EXPECT_FLOAT_EQ(ball->velocity.y, 50);
    EXPECT_NEAR(ball->position.y, 1 + 2 * g + 50 * frame_dt, 1e-5f);
    EXPECT_FLOAT_EQ(ball->position.x, 0);
}

TEST_F(BallTest, TheEarliestFaceWinsAndALaterBrickAtTheSameFractionReplacesIt) {
    Brick* far = put_brick(Vec2{0, 4}, Vec2{4, 1}, 5);
    Brick* near = put_brick(Vec2{-1.5f, 1}, Vec2{2, 1}, 5);
    Brick* twin = put_brick(Vec2{1.5f, 1}, Vec2{2, 1}, 5);
    put_ball(Vec2{0, -2}, Vec2{0, 100});
    update_balls(frame_dt);
    EXPECT_EQ(far->hits, 5);
    EXPECT_EQ(near->hits, 5);
    EXPECT_EQ(twin->hits, 4);
}

TEST_F(BallTest, FireBurnsUpThroughADamagedBrickUntilItIsGoneUnlessBricksAreSolid) {
    Brick* brick = put_brick(Vec2{0, 0}, Vec2{4.8f, 2.4f}, 3);
    game.fire_time = 5;
    Ball* ball = put_ball(Vec2{0, -3.5f}, Vec2{0, 50});
    update_balls(frame_dt);
    EXPECT_EQ(brick->hits, 0);
    EXPECT_GT(ball->velocity.y, 0);

    Brick* solid = put_brick(Vec2{0, 0}, Vec2{4.8f, 2.4f}, 3);
    game.solid_time = 5;
    ball = put_ball(Vec2{0, -3.5f}, Vec2{0, 50});
    update_balls(frame_dt);
    EXPECT_EQ(solid->hits, 3);
    EXPECT_LT(ball->velocity.y, 0);
}

// A brick that takes no damage and closes on a ball (a piece sinking, the invaders stepping, the pong
// wall) overlaps it by 0.15 where the frame starts: the ball rebounds off it in that first frame,
// swollen once, clear of the brick, and the brick keeps its hits.
struct ClosingBrickCase {
    const char* name;
    Vec2 ball;
    Vec2 velocity;
};

class SolidClosingBrick : public BallTest, public ::testing::WithParamInterface<ClosingBrickCase> {};

TEST_P(SolidClosingBrick, TheBallReboundsInTheFirstFrame) {
    const ClosingBrickCase& c = GetParam();
    Brick* brick = put_brick(Vec2{0, 0}, Vec2{4.8f, 2.4f}, 1);
    game.solid_time = 5;
    Ball* ball = put_ball(c.ball, c.velocity);
    run_frame(&input, frame_dt);
    EXPECT_LT(ball->velocity.x * c.velocity.x + ball->velocity.y * c.velocity.y, 0) << "turned back";
    EXPECT_FLOAT_EQ(ball->radius, swollen_once - fmaxf(1, swollen_once) * frame_dt);
    float r = ball->radius;
    EXPECT_TRUE(fabsf(ball->position.x) >= 4.8f + r || fabsf(ball->position.y) >= 2.4f + r) << "clear of the brick";
    EXPECT_EQ(brick->hits, 1);
}

INSTANTIATE_TEST_SUITE_P(Balls, SolidClosingBrick,
                         ::testing::Values(ClosingBrickCase{"from_below", {0, -3}, {0, 50}},
                                           ClosingBrickCase{"from_above", {0, 3}, {0, -50}},
                                           ClosingBrickCase{"from_the_left", {-5.4f, 0}, {50, 0}},
                                           ClosingBrickCase{"from_the_right", {5.4f, 0.5f}, {-50, 0}}),
                         [](const ::testing::TestParamInfo<ClosingBrickCase>& info) {
                             return std::string(info.param.name);
                         });

// A ball wedged in bricks that take no damage (a piece fell onto it, a rebound left it there, a
// swollen ball between two rows, a wall holding it in one) moves on out of them through the real
// frame: a brick turns it once, as any contact does, and never again while it is wedged, so the ball
// grows no bigger than that rebound and the wall strikes around it make it (most_swells in all), its
// centre stays inside the walls, and the bricks are untouched.
struct SolidWedgeCase {
    const char* name;
    Vec2 brick_centre;
    Vec2 brick_half_size;
    Vec2 ball;
    Vec2 velocity;
    float radius;
    Vec2 second_brick_centre;   // of a second brick of the same size, when not (0, 0)
    int32_t most_swells;
};

class SolidWedge : public BallTest, public ::testing::WithParamInterface<SolidWedgeCase> {};

TEST_P(SolidWedge, TheBallMovesOutOfTheBricksAtItsOwnSizeAndInsideTheWalls) {
    const SolidWedgeCase& c = GetParam();
    Brick* bricks[2] = {put_brick(c.brick_centre, c.brick_half_size, 1), nullptr};
    int32_t brick_count = 1;
    if (c.second_brick_centre.x != 0 || c.second_brick_centre.y != 0) {
        bricks[brick_count++] = put_brick(c.second_brick_centre, c.brick_half_size, 1);
    }
    game.solid_time = 5;
    Ball* ball = put_ball(c.ball, c.velocity);
    ball->radius = c.radius;
    float largest = c.radius;
    for (int32_t i = 0; i < c.most_swells; i++) largest += 0.2f / largest;
    // The shield returns a ball the bricks turn down.
    game.shield_time = 5;
    int32_t frames_inside = 0;
    for (int32_t frame = 0; frame < 90; frame++) {
        run_frame(&input, frame_dt);
        SCOPED_TRACE(frame);
        ASSERT_LE(ball->radius, largest);
        ASSERT_GT(ball->position.x, game.arena.left_x);
        ASSERT_LT(ball->position.x, game.arena.right_x);
        ASSERT_LT(ball->position.y, game.arena.top_y);
        float r = ball->radius;
        for (int32_t i = 0; i < brick_count; i++) {
            const Brick* brick = bricks[i];
            frames_inside += fabsf(ball->position.x - brick->position.x) < brick->half_size.x + r &&
                             fabsf(ball->position.y - brick->position.y) < brick->half_size.y + r;
        }
    }
    EXPECT_LT(frames_inside, 60) << "the ball never left the bricks";
    for (int32_t i = 0; i < brick_count; i++) EXPECT_EQ(bricks[i]->hits, 1);
    EXPECT_EQ(game.lives, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Balls, SolidWedge,
    ::testing::Values(
        // The brick's one rebound.
        SolidWedgeCase{"deep_in_a_big_brick", {0, 10}, {20, 20}, {0, 10}, {0, -50}, ball_rest_radius, {0, 0}, 1},
        SolidWedgeCase{"swollen_between_two_rows", {0, 4}, {4, 2}, {0, 0}, {-50, 100}, 2.5f, {0, -4}, 1},
        // The rebound, then the side wall the brick turned the ball toward.
        SolidWedgeCase{"against_the_right_wall", {79, 0}, {6, 3}, {81, 0}, {40, 60}, ball_rest_radius, {0, 0}, 2},
        SolidWedgeCase{"against_the_left_wall", {-79, 0}, {6, 3}, {-81, 0.5f}, {-40, 60}, ball_rest_radius, {0, 0}, 2},
        // The top wall holds the ball in the brick: top, rebound, top again.
        SolidWedgeCase{"under_the_top_wall", {0, 42}, {4, 2}, {0, 44.2f}, {10, 50}, ball_rest_radius, {0, 0}, 3}),
    [](const ::testing::TestParamInfo<SolidWedgeCase>& info) { return std::string(info.param.name); });

TEST_F(BallTest, TheBallSwellsOnContactAndShrinksBackInAboutAQuarterSecond) {
    Ball* ball = put_ball(Vec2{0, 44.2f}, Vec2{0, 20});
    update_balls(frame_dt);
    EXPECT_NEAR(ball->radius, 1.0167f, 1e-4f);
    float elapsed = 0;
    while (ball->radius > ball_rest_radius) {
        draw_balls(0.01f);
        elapsed += 0.01f;
    }
    EXPECT_NEAR(elapsed, 0.27f, 0.011f);
    EXPECT_EQ(ball->radius, ball_rest_radius);
}

struct TrailCase {
    Vec2 velocity;
    float fire_time;
    uint32_t flags;
    uint32_t colour;
    float life;
    float stretch;   // half_size.x - radius
};

class Trail : public BallTest, public ::testing::WithParamInterface<TrailCase> {};

TEST_P(Trail, OneStreakPerFrameColouredBySpeedFireOrShot) {
    const TrailCase& c = GetParam();
    game.fire_time = c.fire_time;
    Ball* ball = put_ball(Vec2{5, 5}, c.velocity);
    ball->flags |= c.flags;
    game.particle_next = 10;
    draw_balls(frame_dt);
    EXPECT_EQ(game.particle_next, 11);
    const Particle& p = game.particles[10];
    EXPECT_EQ(p.colour, c.colour);
    EXPECT_FLOAT_EQ(p.life, c.life);
    EXPECT_FLOAT_EQ(p.fade_rate, 1);
    EXPECT_NEAR(p.half_size.x - ball_rest_radius, c.stretch, 1e-5f);
    EXPECT_FLOAT_EQ(p.position.x, 5);
    EXPECT_NEAR(p.angle, atan2f(c.velocity.y - 1, c.velocity.x) * 180 / 3.1415925f, 1e-3f);
    EXPECT_LE(fabsf(p.velocity.x), 2);
    EXPECT_LE(fabsf(p.velocity.y), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trail,
                         ::testing::Values(TrailCase{{0, -50}, 0, 0, 0x00BBEE, 0.4f, 0},
                                           TrailCase{{300, 100}, 0, 0, 0x33FFFF, 0.4f, 2},
                                           TrailCase{{0, -50}, 3, 0, 0xFF0000, 1.0f, 0},
                                           TrailCase{{0, -50}, 0, BALL_SHOT, 0xFFFF00, 0.4f, 0}));

TEST_F(BallTest, TheHumRisesNearThePaddleAndQuietensOnTheWayUp) {
    Ball* ball = put_ball(Vec2{0, -30}, Vec2{10, -50});
    draw_balls(frame_dt);
    EXPECT_FLOAT_EQ(ball->hum_voice->speed, 60.0f / 70);
    EXPECT_NEAR(ball->hum_voice->target_volume, 0.7f * (0.006f * 40 + 0.2f), 1e-6f);
    ball->velocity.y = 50;
    ball->position.y = 60;
    draw_balls(frame_dt);
    EXPECT_FLOAT_EQ(ball->hum_voice->speed, 0.6f);
    EXPECT_FLOAT_EQ(ball->hum_voice->target_volume, 0.08f);
}

TEST_F(BallTest, AServeClearsBallsCapsulesAndEffectsButLeavesTheGlow) {
    game.balls[4].flags = BALL_ACTIVE | BALL_SHOT;
    game.powerups[3].kind = POWERUP_FIRE;
    game.powerups[3].voice->target_volume = 0.5f;
    game.shield_time = game.fire_time = game.solid_time = game.reverse_time = game.slow_time = 2;
    game.gun_charges = 2;
    game.shield_glow = 0.7f;
    PlayingSound* hum = game.balls[0].hum_voice;
    game.serve_pending = 1;
    serve_ball();
    EXPECT_EQ(game.serve_pending, 0);
    EXPECT_EQ(game.balls[4].flags, 0u);
    EXPECT_EQ(game.powerups[3].kind, 0);
    EXPECT_EQ(game.powerups[3].voice->target_volume, 0);
    EXPECT_EQ(game.shield_time + game.fire_time + game.solid_time + game.reverse_time + game.slow_time, 0);
    EXPECT_EQ(game.gun_charges, 0);
    EXPECT_FLOAT_EQ(game.shield_glow, 0.7f);
    const Ball& ball = game.balls[0];
    EXPECT_EQ(ball.hum_voice, hum);
    EXPECT_EQ(ball.flags, BALL_ACTIVE);
    EXPECT_FLOAT_EQ(ball.velocity.y, -50);
    EXPECT_FLOAT_EQ(ball.base_speed, 50);
    EXPECT_FLOAT_EQ(ball.speed_scale, 1);
    EXPECT_EQ(game.fresh_serve, 1);
}

// The real frame: a served ball falls through the bricks, bounces off the paddle and only then breaks one.
TEST_F(GameTest, AServedBallPassesThroughBricksUntilItHasTouchedThePaddle) {
    start_playing(MODE_BREAKOUT);
    ASSERT_EQ(game.brick_count, 112);
    int32_t frames_to_paddle = 0;
    while (game.fresh_serve && frames_to_paddle < 200) {
        EXPECT_EQ(game.bricks_destroyed, 0);
        EXPECT_LT(game.balls[0].velocity.y, 0);
        run_frame(&input, 1.0f / 60);
        frames_to_paddle++;
    }
    ASSERT_EQ(game.fresh_serve, 0) << "the ball never reached the paddle";
    EXPECT_GT(frames_to_paddle, 80);
    EXPECT_FLOAT_EQ(game.balls[0].velocity.y, 50);
    for (int i = 0; i < 120 && game.bricks_destroyed == 0; i++) run_frame(&input, 1.0f / 60);
    EXPECT_EQ(game.bricks_destroyed, 1);
    EXPECT_EQ(game.score, 3);  // lives + combo, the combo reset by the paddle
    EXPECT_LT(game.balls[0].velocity.y, 0);
}

}  // namespace
