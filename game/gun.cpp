// Gun shots: two balls marked as shots leave the middle of the paddle's top edge, up-right and up-left.
#include "game/game.h"

constexpr Vec2 shot_velocity = {45, 75};
constexpr float shot_speed = 75.0f;
constexpr int32_t shots_per_charge = 2;

static Ball* free_ball_slot() {
    for (int32_t i = 0; i < ball_slot_count; i++) {
        if (!(game.balls[i].flags & BALL_ACTIVE)) return &game.balls[i];
    }
    return nullptr;
}

// A shot needs a free ball slot: with one free slot only the up-right shot leaves, with none the
// charge is spent without a shot. Shots take the ball's speed scale as it was before any slot was
// cleared, so a shot placed in slot 0 itself still inherits it.
void fire_gun() {
    Paddle* paddle = &game.paddle;
    float speed_scale = game.balls[0].speed_scale;
    Ball* shots[shots_per_charge] = {};
    for (int32_t i = 0; i < shots_per_charge; i++) {
        Ball* shot = free_ball_slot();
        if (!shot) break;
        PlayingSound* hum_voice = shot->hum_voice;
        PlayingSound* fire_voice = shot->fire_voice;
        *shot = Ball{};
        shot->hum_voice = hum_voice;
        shot->fire_voice = fire_voice;
        shot->flags = BALL_ACTIVE | BALL_SHOT;
        shot->position = Vec2{paddle->position.x, paddle->position.y + paddle->half_size.y};
        shot->velocity = shot_velocity;
        shot->radius = ball_rest_radius;
        shot->base_speed = shot_speed;
        shot->speed_scale = speed_scale;
        play_sound_varied(&sound_slots[SOUND_HIT], 0.5f, nullptr);
        shots[i] = shot;
    }
    if (shots[1]) shots[1]->velocity.x = -shot_velocity.x;
}
