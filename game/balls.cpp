// The balls: sub-stepped motion with paddle, wall, floor and brick collisions; hums, trails and drawing; the serve.
#include "game/game.h"

#include <math.h>

// A ball wedged between bricks that take no damage could rebound without end; its motion for the frame
// ends after this many sub-steps.
constexpr int32_t max_sub_steps = 64;

constexpr float paddle_angle_factor = 7.5f;
constexpr float paddle_carry_limit = 25.0f;
constexpr float wall_bounce_min_speed = 30.0f;
constexpr float wall_kick_speed = 30.0f;
constexpr float contact_kick = 20.0f;
constexpr float hard_kick = 50.0f;
constexpr float swell_amount = 0.2f;
constexpr uint32_t spark_colour = 0xFFFFFF;

static void swell(Ball* ball, float* r) {
    *r = *r + swell_amount / *r;
    ball->radius = *r;
}

static void sparks(Vec2 at) {
    spawn_particle_burst(10, at, 8, 1, 0.3f, spark_colour);
}

// The three knocks of a wall strike, sounding from pan_source (a side wall's x, so they follow the wall
// as it springs; none for the top wall); the last is a quieter, higher hit.
static void wall_sounds(float* pan_source) {
    play_sound_panned(&sound_slots[SOUND_WHOOSH], 0.3f, pan_source);
    play_sound_panned(&sound_slots[SOUND_KNOCK], 0.3f, pan_source);
    PlayingSound* hit = play_sound_panned(&sound_slots[SOUND_HIT], 0.2f, pan_source);
    set_voice_volume(hit, fmaxf(0, voice_load(&hit->target_volume) - 0.6f));
    voice_store(&hit->speed, hit->speed + 0.7f);
}

// A shot that has done its work: voices silenced, one hit sound, slot freed.
static void retire_shot(Ball* ball) {
    silence_voice(ball->hum_voice);
    silence_voice(ball->fire_voice);
    play_sound_panned(&sound_slots[SOUND_HIT], 0.5f, &ball->position.x);
    ball->flags &= ~BALL_ACTIVE;
}

static int32_t overlaps(Vec2 a, Vec2 a_half, Vec2 b, Vec2 b_half) {
    return a.x - a_half.x < b.x + b_half.x && a.x + a_half.x > b.x - b_half.x &&
           a.y - a_half.y < b.y + b_half.y && a.y + a_half.y > b.y - b_half.y;
}

struct SweepHit {
    Brick* brick;
    float fraction;
    int32_t axis_y;
    int32_t overlapping;   // no face was crossed: the square at n overlaps the brick (fraction 0)
};

// Where along the segment (0 .. best) the square's leading edge on one axis ("along") reaches the
// brick's near face on that axis, while the square spans the brick across the other axis; -1 for
// nowhere, and for no motion along the axis.
static float face_crossing(float p_along, float n_along, float v_along, float brick_along, float half_along,
                           float p_across, float n_across, float brick_across, float half_across, float r,
                           float best) {
    if (n_along == p_along) return -1;
    float face = v_along > 0 ? brick_along - half_along - r : brick_along + half_along + r;
    float s = (face - p_along) / (n_along - p_along);
    if (!(s >= 0 && s <= best)) return -1;
    float across = (1 - s) * p_across + s * n_across;
    if (across + r > brick_across - half_across && across - r < brick_across + half_across) return s;
    return -1;
}

// Earliest face of any live brick crossed by the segment p → n of a square of half side r, the
// horizontal faces of a brick before its vertical ones; a brick the square already overlaps at n ends
// the sweep at fraction 0.
static SweepHit sweep_bricks(const Ball* ball, Vec2 p, Vec2 n, float r, float best) {
    SweepHit hit = {nullptr, best, 0, 0};
    for (int32_t i = 0; i < brick_slot_count; i++) {
        Brick* brick = &game.bricks[i];
        if (brick->hits == 0) continue;
        Vec2 at = brick->position, half = brick->half_size;
        float s = face_crossing(p.y, n.y, ball->velocity.y, at.y, half.y, p.x, n.x, at.x, half.x, r, hit.fraction);
        if (s >= 0) {
            hit = {brick, s, 1, 0};
            continue;
        }
        s = face_crossing(p.x, n.x, ball->velocity.x, at.x, half.x, p.y, n.y, at.y, half.y, r, hit.fraction);
        if (s >= 0) {
            hit = {brick, s, 0, 0};
            continue;
        }
        if (overlaps(n, Vec2{r, r}, at, half)) {
            return {brick, 0, fabsf(p.y - n.y) > fabsf(p.x - n.x), 1};
        }
    }
    return hit;
}

// The paddle's top sends the ball back up at its speed, angled by where it struck and by the paddle's
// motion; a gun charge fires. Returns 1 when the ball touched the paddle.
static int32_t bounce_off_paddle(Ball* ball, float* r) {
    Paddle* paddle = &game.paddle;
    if (!(ball->velocity.y < 0 && overlaps(ball->next_position, Vec2{*r, *r}, paddle->position, paddle->half_size))) {
        return 0;
    }
    game.combo = 0;
    shake_kick(contact_kick);
    swell(ball, r);
    ball->velocity.y = ball->speed_scale * ball->base_speed;
    float carry = 0.5f * paddle->lag_speed;
    if (carry < -paddle_carry_limit) carry = -paddle_carry_limit;
    if (carry > paddle_carry_limit) carry = paddle_carry_limit;
    ball->velocity.x = paddle_angle_factor * (ball->position.x - paddle->position.x) + carry;
    ball->next_position.y = paddle->position.y + paddle->half_size.y;
    game.fresh_serve = 0;
    sparks(ball->next_position);
    if (game.gun_charges != 0) {
        game.gun_charges -= 1;
        fire_gun();
    }
    play_sound_varied(&sound_slots[SOUND_HIT], 0.5f, nullptr);
    if (fabsf(paddle->lag_speed) > 1000) play_sound_varied(&sound_slots[SOUND_FAST_HIT], 0.25f, nullptr);
    return 1;
}

// A side wall the ball's square crosses holds it inside, turns it back at no less than the wall bounce
// speed and springs inward. Returns 1 when a wall was struck.
static int32_t bounce_off_side_walls(Ball* ball, float* r) {
    Arena* arena = &game.arena;
    float* struck = nullptr;
    if (ball->next_position.x + *r > arena->right_x) {
        shake_kick(contact_kick);
        arena->right_velocity = -wall_kick_speed;
        swell(ball, r);
        ball->next_position.x = arena->right_x - *r;
        ball->velocity.x = -fmaxf(wall_bounce_min_speed, ball->velocity.x);
        struck = &arena->right_x;
    } else if (ball->next_position.x - *r < arena->left_x) {
        ball->velocity.x = fmaxf(wall_bounce_min_speed, -ball->velocity.x);
        arena->left_velocity = wall_kick_speed;
        shake_kick(contact_kick);
        swell(ball, r);
        ball->next_position.x = arena->left_x + *r;
        struck = &arena->left_x;
    }
    if (!struck) return 0;
    sparks(ball->next_position);
    wall_sounds(struck);
    return 1;
}

// The top wall sends the ball down at its speed and retires a shot. Returns 1 when it was struck.
static int32_t bounce_off_top(Ball* ball, float* r) {
    Arena* arena = &game.arena;
    if (!(ball->next_position.y + *r > arena->top_y)) return 0;
    shake_kick(contact_kick);
    swell(ball, r);
    ball->next_position.y = arena->top_y - *r;
    ball->velocity.y = -(ball->speed_scale * ball->base_speed);
    if (ball->flags & BALL_SHOT) retire_shot(ball);
    arena->top_velocity = -wall_kick_speed;
    sparks(ball->next_position);
    wall_sounds(nullptr);
    return 1;
}

// Below the floor line the shield bounces the ball back up; without it a life is lost. Returns 1 when
// the ball reached the line.
static int32_t reach_floor(Ball* ball, float r) {
    if (!(ball->next_position.y - r < floor_line_y)) return 0;
    if (game.shield_time > 0) {
        ball->next_position.y = r + floor_line_y;
        ball->velocity.y = ball->speed_scale * ball->base_speed;
        game.combo = 0;
        shake_kick(hard_kick);
        play_sound_panned(&sound_slots[SOUND_KNOCK], 0.3f, &ball->position.x);
    } else {
        lose_life(0);
    }
    return 1;
}

// The brick struck at hit.fraction of the way: damage (none while bricks are solid), a swell, the speed
// raised to the brick's level, and the rebound off the struck face, nudged out by twice the swell.
// Returns the fraction of the sub-step left.
static float strike_brick(Ball* ball, SweepHit hit, float r) {
    Brick* brick = hit.brick;
    float best = hit.fraction;
    shake_kick(hard_kick);
    int32_t damaged = 0;
    if (!(game.solid_time > 0)) {
        damaged = 1;
        brick->hits -= 1;
        if (brick->hits == 0) destroy_brick(brick, ball, 1);
    }
    float old_r = r;
    swell(ball, &r);
    float g = r - old_r;
    ball->speed_scale = fmaxf(ball->speed_scale, brick->speed_level);

    Vec2 q = {0, 0};
    if (hit.axis_y && ball->velocity.y > 0) {
        q.y = -2 * g;
        // Fire burns on through the bricks it damages from below.
        if (!(game.fire_time > 0 && damaged)) {
            ball->velocity.y = -(ball->speed_scale * ball->base_speed);
            if (ball->flags & BALL_SHOT) retire_shot(ball);
        }
    } else if (hit.axis_y) {
        q.y = 2 * g;
        ball->velocity.y = ball->speed_scale * ball->base_speed;
    } else {
        q.x = ball->velocity.x > 0 ? -2 * g : 2 * g;
        ball->velocity.x = -ball->velocity.x;
    }
    ball->position.x = (1 - best) * ball->position.x + best * ball->next_position.x + q.x;
    ball->position.y = (1 - best) * ball->position.y + best * ball->next_position.y + q.y;
    return 1 - best;
}

// One sub-step covering the fraction t of the frame: the end point, the paddle or a side wall, the top,
// the floor, then the bricks on the way. Returns the fraction left for the next one (0: done).
static float ball_sub_step(Ball* ball, float dt, float t) {
    float r = ball->radius;
    ball->next_position.x = ball->position.x + ball->velocity.x * dt * t;
    ball->next_position.y = ball->position.y + ball->velocity.y * dt * t;

    if (bounce_off_paddle(ball, &r) || bounce_off_side_walls(ball, &r)) t = 0;
    if (bounce_off_top(ball, &r)) t = 0;
    if (reach_floor(ball, r)) t = 0;

    if (game.fresh_serve == 1 && t >= 0.00001f) {
        ball->position = ball->next_position;
        return 0;
    }

    // A ball that meets a brick it already overlaps, in the sub-step after a brick turned it, is wedged:
    // deep in a brick, between two, or held in one by a wall. While bricks take no damage, rebounding
    // again would turn it back and forth on the spot in every sub-step, each rebound swelling and
    // nudging it, until it is many times its size and beyond a wall. So a wedged ball moves on to its
    // end point, which the walls have held, and out of the bricks in the frames that follow. A ball
    // that finds itself in a brick without a brick having just turned it (one closed on it) rebounds
    // from it like any other.
    SweepHit hit = sweep_bricks(ball, ball->position, ball->next_position, r, t);
    int32_t wedged = hit.brick && hit.overlapping && ball->met_brick && game.solid_time > 0;
    ball->met_brick = hit.brick != nullptr;
    if (!hit.brick || wedged) {
        ball->position = ball->next_position;
        return 0;
    }
    return strike_brick(ball, hit, r);
}

void update_balls(float dt) {
    for (int32_t i = 0; i < ball_slot_count; i++) {
        Ball* ball = &game.balls[i];
        if (!(ball->flags & BALL_ACTIVE)) continue;
        float t = 1;
        // A retired shot, or a ball cleared by the level it just finished, takes no further sub-steps.
        for (int32_t step = 0; step < max_sub_steps && t > 0 && (ball->flags & BALL_ACTIVE); step++) {
            t = ball_sub_step(ball, dt, t);
        }
    }
}

static void steer_hum(const Ball* ball) {
    PlayingSound* hum = ball->hum_voice;
    float dy = ball->position.y - game.paddle.position.y;
    float speed = (70 - dy) / 70;
    if (speed < 0.6f) speed = 0.6f;
    if (speed > 1.0f) speed = 1.0f;
    voice_store(&hum->speed, speed);
    if (ball->velocity.y > 0) {
        voice_store(&hum->target_volume, 0.08f);
    } else {
        float nearness = fminf(1, fmaxf(0, 2 / dy));
        voice_store(&hum->target_volume, 0.7f * (0.006f * fabsf(ball->velocity.x + ball->velocity.y) + nearness));
    }
}

// At most one trail particle per frame; faster balls leave longer, paler streaks more often.
static void leave_trail(Ball* ball, float dt) {
    ball->trail_timer -= dt;
    if (ball->trail_timer > 0) return;
    float vx = ball->velocity.x, vy = ball->velocity.y;
    float f = (vx * vx + vy * vy - 2500) / 97500;
    if (f < 0) f = 0;
    if (f > 1) f = 1;
    ball->trail_timer += 0.001f / (1 + 4 * f);
    uint32_t red = (uint32_t)(int32_t)(51 * f) & 0xFF;
    uint32_t green = (uint32_t)(int32_t)(187 * (1 - f) + 255 * f) & 0xFF;
    uint32_t blue = (uint32_t)(int32_t)(238 * (1 - f) + 255 * f) & 0xFF;
    uint32_t colour = red << 16 | green << 8 | blue;
    float life = 0.4f;
    if (game.fire_time > 0) {
        colour = 0xFF0000;
        life = 1.0f;
    } else if (ball->flags & BALL_SHOT) {
        colour = 0xFFFF00;
    }
    float angle = atan2f(vy - 1, vx) * 180 / 3.1415925f;
    float r = ball->radius;
    spawn_particle(ball->position, 2, Vec2{2 * f + r, r}, angle, life, 1, colour);
}

void draw_balls(float dt) {
    for (int32_t i = 0; i < ball_slot_count; i++) {
        Ball* ball = &game.balls[i];
        if (!(ball->flags & BALL_ACTIVE)) continue;
        if (ball->hum_voice) steer_hum(ball);
        leave_trail(ball, dt);
        if (ball->fire_voice) voice_store(&ball->fire_voice->target_volume, game.fire_time > 0 ? 0.3f : 0);
        draw_rect_aa(ball->position, Vec2{ball->radius, ball->radius}, 0xFFFFFF);
        ball->radius -= fmaxf(1, ball->radius) * dt;
        if (ball->radius < ball_rest_radius) ball->radius = ball_rest_radius;
    }
}

void serve_ball() {
    game.serve_pending = 0;
    PlayingSound* serve = play_slot(SOUND_SERVE);
    set_voice_volume(serve, 0.35f);
    put_first_ball_in_play();
}
