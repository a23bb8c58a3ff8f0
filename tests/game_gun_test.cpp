// Gun shots: which ball slots the two shots take, where and how they leave, what a full set of slots does,
// and a charge spent by the ball's bounce off the paddle in a real frame.
#include "support/game_fixture.h"

#include <string.h>
#include <vector>

namespace {

constexpr float frame_dt = 1.0f / 60;

struct ShotCase {
    const char* name;
    std::vector<int32_t> active;       // slots in use before the gun fires
    std::vector<int32_t> shot_slots;   // slots the shots take, first (up-right) shot first
};

class GunSlots : public GameTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(GunSlots, ShotsTakeTheFirstFreeSlotsAndLeaveThePaddleTopDiagonally) {
    const ShotCase& c = GetParam();
    start_playing(MODE_BREAKOUT);
    for (int32_t i = 0; i < ball_slot_count; i++) game.balls[i].flags = 0;
    for (int32_t slot : c.active) {
        game.balls[slot].flags = BALL_ACTIVE;
        game.balls[slot].position = Vec2{-30, 10};
        game.balls[slot].velocity = Vec2{7, -50};
    }
    game.balls[0].speed_scale = 1.75f;
    // Leftovers of an earlier shot must not survive in a slot that is reused.
    for (int32_t i = 0; i < ball_slot_count; i++) {
        if (!(game.balls[i].flags & BALL_ACTIVE)) {
            game.balls[i].trail_timer = 0.5f;
            game.balls[i].next_position = Vec2{9, 9};
            game.balls[i].radius = 3;
        }
    }
    game.paddle.position = Vec2{12, -40};
    game.paddle.half_size = Vec2{9, 2.5f};
    Ball before[ball_slot_count];
    memcpy(before, game.balls, sizeof before);
    clear_one_shots();

    fire_gun();

    EXPECT_EQ(sounds_playing(SOUND_HIT), (int32_t)c.shot_slots.size());
    for (size_t n = 0; n < c.shot_slots.size(); n++) {
        const Ball& shot = game.balls[c.shot_slots[n]];
        SCOPED_TRACE("shot " + std::to_string(n) + " in slot " + std::to_string(c.shot_slots[n]));
        EXPECT_EQ(shot.flags, BALL_ACTIVE | BALL_SHOT);
        EXPECT_FLOAT_EQ(shot.position.x, 12);
        EXPECT_FLOAT_EQ(shot.position.y, -37.5f);
        EXPECT_FLOAT_EQ(shot.velocity.x, n == 0 ? 45 : -45);
        EXPECT_FLOAT_EQ(shot.velocity.y, 75);
        EXPECT_FLOAT_EQ(shot.radius, 0.75f);
        EXPECT_FLOAT_EQ(shot.base_speed, 75);
        EXPECT_FLOAT_EQ(shot.speed_scale, 1.75f);
        EXPECT_FLOAT_EQ(shot.trail_timer, 0);
        EXPECT_FLOAT_EQ(shot.next_position.x, 0);
        EXPECT_EQ(shot.hum_voice, before[c.shot_slots[n]].hum_voice);
        EXPECT_EQ(shot.fire_voice, before[c.shot_slots[n]].fire_voice);
    }
    for (int32_t i = 0; i < ball_slot_count; i++) {
        bool shot = false;
        for (int32_t s : c.shot_slots) shot = shot || s == i;
        if (!shot) {
            EXPECT_EQ(memcmp(&game.balls[i], &before[i], sizeof(Ball)), 0) << "slot " << i << " changed";
        }
    }
}

std::vector<int32_t> all_slots_but(std::vector<int32_t> free) {
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < ball_slot_count; i++) {
        bool is_free = false;
        for (int32_t f : free) is_free = is_free || f == i;
        if (!is_free) slots.push_back(i);
    }
    return slots;
}

INSTANTIATE_TEST_SUITE_P(
    Gun, GunSlots,
    ::testing::Values(ShotCase{"BallsZeroAndOneInUse", {0, 1}, {2, 3}},
                      ShotCase{"GapsAreFilledInSlotOrder", {0, 2, 4}, {1, 3}},
                      // Slot 0 itself is free: the shots still inherit its speed scale.
                      ShotCase{"BallSlotFree", {}, {0, 1}},
                      // One free slot: only the up-right shot leaves.
                      ShotCase{"OneSlotFree", all_slots_but({9}), {9}},
                      // No free slot: the charge is spent and nothing changes.
                      ShotCase{"NoSlotFree", all_slots_but({}), {}}),
    [](const ::testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, ABounceOffThePaddleSpendsAChargeOnTwoShotsThatFlyUpAndEndAtTheTop) {
    start_playing(MODE_POWER_BREAKOUT);
    // No bricks, so the shots fly to the top wall.
    memset(game.bricks, 0, sizeof game.bricks);
    Ball* ball = &game.balls[0];
    ball->position = Vec2{game.paddle.position.x, -37};
    ball->velocity = Vec2{0, -50};
    game.gun_charges = 2;

    run_frame(&input, frame_dt);

    EXPECT_GT(ball->velocity.y, 0) << "the ball bounced";
    EXPECT_EQ(game.gun_charges, 1);
    // Slot 1 is free in play; the shots move in the frame they are fired, after the ball.
    for (int32_t slot : {1, 2}) {
        const Ball& shot = game.balls[slot];
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(shot.flags, BALL_ACTIVE | BALL_SHOT);
        EXPECT_FLOAT_EQ(shot.velocity.x, slot == 1 ? 45 : -45);
        EXPECT_GT(shot.position.y, game.paddle.position.y + game.paddle.half_size.y);
    }
    EXPECT_EQ(game.balls[3].flags, 0u);

    // A ball going up never bounces off the paddle, so no further charge is spent on the way.
    int32_t frames = 0;
    while (((game.balls[1].flags | game.balls[2].flags) & BALL_ACTIVE) && frames < 120) {
        run_frame(&input, frame_dt);
        frames++;
    }
    EXPECT_EQ(game.balls[1].flags & BALL_ACTIVE, 0u);
    EXPECT_EQ(game.balls[2].flags & BALL_ACTIVE, 0u);
    EXPECT_EQ(game.gun_charges, 1);
    EXPECT_TRUE(game.balls[0].flags & BALL_ACTIVE);
}

TEST_F(GameTest, WithoutChargesTheBounceFiresNothing) {
    start_playing(MODE_BREAKOUT);
    Ball* ball = &game.balls[0];
    ball->position = Vec2{game.paddle.position.x, -37};
    ball->velocity = Vec2{0, -50};
    run_frame(&input, frame_dt);
    EXPECT_GT(ball->velocity.y, 0);
    EXPECT_EQ(game.gun_charges, 0);
    for (int32_t i = 1; i < ball_slot_count; i++) EXPECT_EQ(game.balls[i].flags, 0u) << "slot " << i;
}

}  // namespace
