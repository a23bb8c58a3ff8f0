// The paddle: mouse motion to a target, the springy follow with squash and stretch, drawing and its voices.
#include "game/game.h"

#include <math.h>

constexpr float paddle_stiffness = 500.0f;
constexpr float paddle_damping = 20.0f;
constexpr float squash_stiffness = 100.0f;
constexpr float squash_damping = 10.0f;

// The squash stops here, and the spring rests against the stop: the paddle keeps at least half its
// width and grows at most five units taller, however hard the mouse pushes into a wall. Ordinary play
// stays well below it: a swipe on into a wall at 8,000 pixels a second on a 1080-line screen squashes
// the paddle by under 3 at the default sensitivity.
constexpr float max_squash = paddle_rest_half_size.x / 2;

// The walls hold the paddle's edges, stretched or not, so that it never reaches through one or carries
// a ball out of the arena: its half width is at most the room between its centre and the nearer wall,
// and a paddle flung on into a wall stops with its centre as far inside it as the squash stop's
// narrowest half width, so that it keeps at least half its width there too.
constexpr float least_half_width = paddle_rest_half_size.x - max_squash;

// The paddle's motion loop: louder with the lag speed up to a cap, higher with the distance the
// paddle lags behind its target, gliding toward that pitch rather than jumping to it.
constexpr float motion_volume = 0.2f;              // volume per unit of loudness
constexpr float motion_loudness_per_speed = 0.03f; // loudness per unit of lag speed
constexpr float motion_loudness_limit = 1.2f;
constexpr float motion_pitch_low = 0.1f;           // the pitch of a paddle at rest, and the lowest
constexpr float motion_pitch_per_lag = 0.35f;      // pitch per unit of the frame's lag distance
constexpr float motion_pitch_high = 3.0f;
constexpr float motion_pitch_glide = 5.0f;         // the pitch glides by (its aim + this) per second

// Pixels of mouse motion to world units: as far as one pixel of the view spans; the sensitivity and the
// slow and reverse effects scale it in update_paddle.
static float mouse_to_world(int32_t pixels) {
    float height = view_fit_height();
    if (height == 0) return 0;
    return (float)pixels / height / zoom;
}

void update_paddle(const GameInput* input, float dt) {
    Paddle* paddle = &game.paddle;
    float motion = mouse_to_world(input->mouse_dx);
    float slowing = game.slow_time > 0 ? slow_factor : 1.0f;
    float move = mouse_sensitivity * slowing * motion;
    float target = game.reverse_time > 0 ? paddle->target_x - move : paddle->target_x + move;

    // A target pushed past a wall is held there; the overshoot kicks the squash spring.
    float squash_velocity = paddle->squash_velocity;
    float lag_speed = paddle->lag_speed;
    float left_limit = game.arena.left_x + paddle_travel_margin;
    float right_limit = game.arena.right_x - paddle_travel_margin;
    if (target < left_limit) {
        squash_velocity = left_limit - target;
        target = left_limit;
        paddle->lag_speed = lag_speed = 0;
    }
    if (target > right_limit) {
        squash_velocity = target - right_limit;
        target = right_limit;
        paddle->lag_speed = lag_speed = 0;
    }
    paddle->frame_target_x = target;
    paddle->position.y = paddle->base_y;

    // The squash spring starts from the overshoot's speed when the target hit a wall.
    paddle->squash_velocity = squash_velocity;
    step_spring(&paddle->squash, &paddle->squash_velocity, 0, squash_stiffness, squash_damping, dt);
    if (paddle->squash > max_squash) {
        paddle->squash = max_squash;
        if (paddle->squash_velocity > 0) paddle->squash_velocity = 0;
    }
    step_spring(&paddle->position.x, &paddle->velocity.x, target, paddle_stiffness, paddle_damping, dt);
    float left_stop = game.arena.left_x + least_half_width;
    float right_stop = game.arena.right_x - least_half_width;
    if (paddle->position.x < left_stop) {
        paddle->position.x = left_stop;
        if (paddle->velocity.x < 0) paddle->velocity.x = 0;
    }
    if (paddle->position.x > right_stop) {
        paddle->position.x = right_stop;
        if (paddle->velocity.x > 0) paddle->velocity.x = 0;
    }

    // Fast motion stretches the paddle sideways and flattens it, within the walls.
    float speed = fabsf(lag_speed);
    float room = fminf(paddle->position.x - game.arena.left_x, game.arena.right_x - paddle->position.x);
    paddle->half_size.x = fminf(paddle_rest_half_size.x + dt * speed - paddle->squash, room);
    paddle->half_size.y = paddle_rest_half_size.y - 0.05f * dt * speed + paddle->squash;
    if (paddle->half_size.y < 0.5f) paddle->half_size.y = 0.5f;
}

void finish_paddle(float dt) {
    Paddle* paddle = &game.paddle;
    paddle->target_x = paddle->frame_target_x;
    paddle->lag_speed = (paddle->frame_target_x - paddle->position.x) / dt;

    uint32_t colour = 0x00FF00;
    if (game.shield_time > 0) {
        game.shield_time -= dt;
        colour = 0xFFFFFF;
    }
    draw_rect_aa(paddle->position, paddle->half_size, colour);

    float speed = fabsf(paddle->lag_speed);
    PlayingSound* voice = game.paddle_voice;
    voice_store(&voice->target_volume, motion_volume * fminf(motion_loudness_limit, motion_loudness_per_speed * speed));
    float pitch = motion_pitch_low + motion_pitch_per_lag * fabsf(dt * paddle->lag_speed);
    if (pitch < motion_pitch_low) pitch = motion_pitch_low;
    if (pitch > motion_pitch_high) pitch = motion_pitch_high;
    float step = (pitch + motion_pitch_glide) * dt;
    float current = voice_load(&voice->speed);
    if (current > pitch) {
        voice_store(&voice->speed, fmaxf(pitch, current - step));
    } else if (current < pitch) {
        voice_store(&voice->speed, fminf(pitch, current + step));
    }

    set_voice_volume(game.shield_voice, fmaxf(0, game.shield_glow));
}
