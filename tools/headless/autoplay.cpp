// The --autoplay player: before every frame it reads the game and writes the mouse motion and clicks a
// player would make. It plays by looking ahead: it runs copies of the game to see where the ball will
// meet the paddle line and what each way of returning it would break, then steers the paddle there.
#include "tools/headless/headless.h"

#include "game/game.h"

#include <math.h>
#include <string.h>

namespace {

// ---------------------------------------------------------------------------
// Tuning

constexpr int32_t look_ahead_frames = 600;       // longest prediction of the ball's next return
constexpr int32_t candidate_frames = 480;        // longest run of one way of returning the ball
constexpr int32_t candidate_count = 13;          // paddle offsets tried at a contact
constexpr float widest_offset = 8.5f;            // ball x minus paddle x at the widest return tried
constexpr float parked_paddle_y = -1000.0f;      // where the look-ahead puts the paddle, out of play
constexpr float path_tolerance = 0.02f;          // the real ball this far off the prediction: plan again
constexpr float paddle_line_top = paddle_base_y + paddle_rest_half_size.y;  // the paddle's top edge at rest

// Scores of a look-ahead
constexpr double level_clear_score = 1e6;
constexpr double life_score = -5000;
constexpr double brick_score = 100;
constexpr double likely_miss_score = -3000;
constexpr double skull_at_contact_score = -2000;
constexpr double bad_capsule_at_contact_score = -400;
constexpr double good_capsule_at_contact_score = 300;

// Capsules: the band of heights in which one overlaps the paddle at rest (a capsule's half size
// wobbles a little above capsule_half_size).
constexpr float capsule_wobbled_half_height = 2.2f;
constexpr float capsule_band_top = paddle_base_y + paddle_rest_half_size.y + capsule_wobbled_half_height;
constexpr float capsule_band_bottom = paddle_base_y - paddle_rest_half_size.y - capsule_wobbled_half_height;
constexpr float capsule_clearance = 16.0f;       // paddle centre this far from a capsule misses it
constexpr float capsule_reach = 13.5f;           // a paddle at rest this close to a capsule may touch it

// ---------------------------------------------------------------------------
// Looking ahead: copies of the game run from a snapshot, then the real game is put back

// A look-ahead draws into a tiny frame of its own, and the game is told not to write its save file.
constexpr int32_t scratch_width = 32;
constexpr int32_t scratch_height = 18;
uint32_t scratch_pixels[scratch_width * scratch_height];

struct LookAhead {
    GameSnapshot real;
    BackBuffer buffer;
};

LookAhead look_ahead;

void begin_look_ahead() {
    save_game_snapshot(&look_ahead.real);
    look_ahead.buffer = back_buffer;
    back_buffer.width = scratch_width;
    back_buffer.height = scratch_height;
    back_buffer.pixels = scratch_pixels;
    save_file_writes = 0;
}

void end_look_ahead() {
    restore_game_snapshot(&look_ahead.real);
    back_buffer = look_ahead.buffer;
    save_file_writes = 1;
}

void simulate_frame(float dt) {
    GameInput input = {};
    game_update_and_render(&input, dt);
    total_time += dt;
}

// The ball in play reaches the paddle's line in the coming frame.
int32_t ball_meets_paddle_line(float dt) {
    const Ball& ball = game.balls[0];
    if (!(ball.flags & BALL_ACTIVE) || ball.velocity.y >= 0) return 0;
    return ball.position.y + ball.velocity.y * dt - ball.radius < paddle_line_top;
}

// Something ended the level as it stood: a clear, a restart or the way back to the title screen.
struct LevelMark {
    GameMode mode;
    int32_t bricks_destroyed;
    int32_t lives;
};

LevelMark mark_level() { return LevelMark{game.mode, game.bricks_destroyed, game.lives}; }

int32_t level_ended(const LevelMark& mark) {
    return game.on_title || game.mode != mark.mode || game.bricks_destroyed < mark.bricks_destroyed ||
           game.lives > mark.lives;
}

// Bricks lower down are worth more: they are the ones that reach the paddle's line.
double brick_weight(const Brick& brick) {
    float y = brick.position.y;
    if (game.mode == MODE_TETRIS) return 1.0 + (55.0 - y) / 10.0;
    double lower = 30.0 - y;
    return 1.0 + (lower > 0 ? lower / 15.0 : 0.0);
}

// Time the paddle needs to settle on a point dx away, with a margin: its spring is quick but lags.
float paddle_travel_seconds(float dx) { return 0.12f + fabsf(dx) / 400.0f; }

// ---------------------------------------------------------------------------
// The plan: where the ball will meet the paddle's line and where the paddle should be then

struct Plan {
    int32_t made;             // a plan is there
    int32_t made_at;          // frame count of the bot when it was made
    int32_t path_length;      // frames predicted
    Vec2 path[look_ahead_frames + 1];  // slot 0's position at the start of each predicted frame
    int32_t contact_found;
    int32_t contact_frame;    // frames after made_at at whose start the ball meets the line
    float paddle_x;           // where the paddle's centre should be for that contact
};

struct Bot {
    int32_t frame;            // frames the bot has seen
    uint32_t random;          // the bot's own generator; the game's is never drawn from here
    int32_t cleared[mode_count];  // modes this run has cleared
    GameMode previous_mode;    // the mode of the frame before
    int32_t previous_on_title;
    int32_t button_down;
    char* events;             // this frame's event letters, for the record
    size_t events_capacity;
    Plan plan;
    GameSnapshot contact;     // the game at the start of the contact frame
};

Bot bot;

float bot_unit() { return unit_from_random(xorshift_next(&bot.random)); }

// The live brick the ball should go for when no return breaks anything: the lowest one.
int32_t goal_brick() {
    int32_t goal = -1;
    for (int32_t i = 0; i < brick_slot_count; i++) {
        if (game.bricks[i].hits == 0) continue;
        if (goal < 0 || game.bricks[i].position.y < game.bricks[goal].position.y) goal = i;
    }
    return goal;
}

// Capsules passing the paddle's line about the time of a contact with the paddle near x: the paddle
// stands still then, so it catches what falls within reach.
double capsules_at_contact(float x, float reach) {
    double score = 0;
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        const PowerUp& capsule = game.powerups[i];
        if (capsule.kind == 0) continue;
        float highest_then = capsule.position.y + 0.2f * capsule_fall_speed;
        float lowest_then = capsule.position.y - 0.25f * capsule_fall_speed;
        if (lowest_then > capsule_band_top || highest_then < capsule_band_bottom) continue;
        if (fabsf(capsule.position.x - x) >= reach) continue;
        if (powerup_helps(capsule.kind)) score += good_capsule_at_contact_score;
        else if (capsule.kind == POWERUP_SKULL) score += skull_at_contact_score;
        else score += bad_capsule_at_contact_score;
    }
    return score;
}

// Runs the ball from the contact world back to the paddle's line with the paddle at ball x - offset
// and says how good that return is. The world is left in whatever state the run ended in.
double score_return(float offset, float dt) {
    restore_game_snapshot(&bot.contact);
    Ball* ball = &game.balls[0];
    Paddle* paddle = &game.paddle;
    float x = ball->position.x - offset;
    float lowest = game.arena.left_x + paddle_travel_margin;
    float highest = game.arena.right_x - paddle_travel_margin;
    if (x < lowest || x > highest) return -1e9;

    double score = capsules_at_contact(x, capsule_reach);

    paddle->position.x = x;
    paddle->target_x = x;
    paddle->frame_target_x = x;
    paddle->velocity = Vec2{0, 0};
    paddle->lag_speed = 0;
    paddle->squash = 0;
    paddle->squash_velocity = 0;
    paddle->base_y = paddle_base_y;
    LevelMark mark = mark_level();
    int32_t goal = goal_brick();
    static int32_t hits_before[brick_slot_count];
    for (int32_t i = 0; i < brick_slot_count; i++) hits_before[i] = game.bricks[i].hits;
    static Vec2 where_before[brick_slot_count];
    for (int32_t i = 0; i < brick_slot_count; i++) where_before[i] = game.bricks[i].position;

    simulate_frame(dt);
    if (level_ended(mark)) return game.on_title || game.mode != mark.mode ? level_clear_score : life_score;
    if (!(ball->flags & BALL_ACTIVE) || ball->velocity.y <= 0) return -1e9;  // the paddle missed it
    paddle->base_y = parked_paddle_y;

    float closest = 1e9f;
    int32_t frames = 1;
    int32_t returned = 0;
    for (; frames < candidate_frames; frames++) {
        if (ball_meets_paddle_line(dt)) {
            returned = 1;
            break;
        }
        simulate_frame(dt);
        if (level_ended(mark)) {
            if (game.on_title || game.mode != mark.mode) return level_clear_score - frames;
            return score + life_score;
        }
        if (goal >= 0 && game.bricks[goal].hits != 0) {
            float gx = game.bricks[goal].position.x - ball->position.x;
            float gy = game.bricks[goal].position.y - ball->position.y;
            float distance = sqrtf(gx * gx + gy * gy);
            if (distance < closest) closest = distance;
        } else {
            closest = 0;
        }
    }

    for (int32_t i = 0; i < brick_slot_count; i++) {
        if (hits_before[i] == 0 || game.bricks[i].hits != 0) continue;
        Brick before = game.bricks[i];
        before.position = where_before[i];
        score += brick_score * brick_weight(before);
    }
    score -= 0.5 * closest;
    if (game.lives < mark.lives) score += life_score * (mark.lives - game.lives);
    if (returned) {
        float reach = ball->position.x - x;
        float reach_time = (float)frames * dt;
        if (reach < 0) reach += 8.0f;
        else reach -= 8.0f;
        if (reach_time < paddle_travel_seconds(reach)) score += likely_miss_score;
        // Where the ball comes back the paddle stands within the widest offset of it.
        double next = capsules_at_contact(ball->position.x, capsule_reach + widest_offset);
        if (next < 0) score += 0.75 * next;
    } else {
        score -= 50;  // the ball stays away long: fine, but a return that comes back is easier to follow
    }
    return score;
}

// Looks ahead from the real world: where the ball meets the paddle's line next, and which offset to
// return it with there.
void make_plan(float dt) {
    Plan* plan = &bot.plan;
    plan->made = 1;
    plan->made_at = bot.frame;
    plan->contact_found = 0;
    plan->path_length = 0;
    plan->paddle_x = game.balls[0].position.x;

    begin_look_ahead();
    game.paddle.base_y = parked_paddle_y;
    LevelMark mark = mark_level();
    for (int32_t k = 0; k <= look_ahead_frames; k++) {
        plan->path[k] = game.balls[0].position;
        plan->path_length = k + 1;
        if (!game.on_title && game.transition_time <= 0 && ball_meets_paddle_line(dt)) {
            plan->contact_found = 1;
            plan->contact_frame = k;
            break;
        }
        if (k == look_ahead_frames) break;
        simulate_frame(dt);
        if (level_ended(mark)) break;
    }
    if (plan->contact_found) {
        save_game_snapshot(&bot.contact);
        bot.contact.game.paddle.base_y = paddle_base_y;
        plan->paddle_x = bot.contact.game.balls[0].position.x;
        double best = -1e18;
        for (int32_t c = 0; c < candidate_count; c++) {
            float offset = -widest_offset + 2.0f * widest_offset * (float)c / (float)(candidate_count - 1);
            // A little noise settles ties a different way each time, so the ball wanders.
            double score = score_return(offset, dt) + 0.01 * bot_unit();
            if (score > best) {
                best = score;
                plan->paddle_x = bot.contact.game.balls[0].position.x - offset;
            }
        }
    }
    end_look_ahead();
}

// The plan still describes the real ball.
int32_t plan_holds() {
    const Plan& plan = bot.plan;
    if (!plan.made) return 0;
    int32_t k = bot.frame - plan.made_at;
    if (k >= plan.path_length) return 0;
    if (plan.contact_found && k > plan.contact_frame) return 0;
    Vec2 at = game.balls[0].position;
    return fabsf(at.x - plan.path[k].x) <= path_tolerance && fabsf(at.y - plan.path[k].y) <= path_tolerance;
}

// Where the paddle should head this frame: the planned contact point, a helpful capsule on the way,
// away from a harmful one; lead_limit: how far the target may run ahead of the paddle.
float paddle_goal(float dt, float* lead_limit) {
    const Plan& plan = bot.plan;
    float paddle_x = game.paddle.position.x;
    float goal = plan.paddle_x;
    if (!plan.contact_found) goal = game.balls[0].position.x;
    float contact_in = plan.contact_found ? (float)(plan.contact_frame - (bot.frame - plan.made_at)) * dt : 0.0f;

    float best_catch = 1e9f;
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        const PowerUp& capsule = game.powerups[i];
        if (!powerup_helps(capsule.kind)) continue;
        float enter = (capsule.position.y - capsule_band_top) / capsule_fall_speed;
        float leave = (capsule.position.y - capsule_band_bottom) / capsule_fall_speed;
        if (leave < 0) continue;
        if (enter < 0) enter = 0;
        if (paddle_travel_seconds(capsule.position.x - paddle_x) > leave) continue;
        if (plan.contact_found &&
            enter + paddle_travel_seconds(plan.paddle_x - capsule.position.x) > contact_in) {
            continue;
        }
        if (enter < best_catch) {
            best_catch = enter;
            goal = capsule.position.x;
        }
    }

    // Harmful capsules about to pass the paddle's line: wait on this side of them until they are
    // gone, unless the ball could not be reached in time afterwards. The paddle also stretches by as
    // much as its target leads it, so near a capsule the target leads it only a little.
    float lowest = game.arena.left_x + paddle_travel_margin;
    float highest = game.arena.right_x - paddle_travel_margin;
    *lead_limit = 1e9f;
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        const PowerUp& capsule = game.powerups[i];
        if (capsule.kind == 0 || powerup_helps(capsule.kind)) continue;
        float enter = (capsule.position.y - capsule_band_top) / capsule_fall_speed;
        float leave = (capsule.position.y - capsule_band_bottom) / capsule_fall_speed;
        if (leave < 0 || enter > 0.8f) continue;
        float side = paddle_x < capsule.position.x ? -1.0f : 1.0f;
        float safe = capsule.position.x + side * capsule_clearance;
        if (safe < lowest || safe > highest) {
            side = -side;
            safe = capsule.position.x + side * capsule_clearance;
        }
        if (plan.contact_found && contact_in < leave + paddle_travel_seconds(plan.paddle_x - safe)) continue;
        if ((goal - capsule.position.x) * side < capsule_clearance) goal = safe;
        if (enter > 0.3f) continue;
        // The stretch follows the lead a frame late, while the paddle moves on: half the room is safe.
        float gap = 0.5f * (fabsf(capsule.position.x - paddle_x) - capsule_reach);
        if (gap < 0.5f) gap = 0.5f;
        if (gap < *lead_limit) *lead_limit = gap;
    }
    return goal;
}

// Mouse pixels that move the paddle target by world_dx in the coming frame, through the same rules
// the game applies: effective height, sensitivity, and the slow and reverse effects.
int32_t mouse_pixels_for(float world_dx) {
    float per_pixel = mouse_sensitivity / (view_fit_height() * zoom);
    if (game.slow_time > 0) per_pixel *= slow_factor;
    if (game.reverse_time > 0) per_pixel = -per_pixel;
    float pixels = world_dx / per_pixel;
    if (pixels > 100000.0f) pixels = 100000.0f;
    if (pixels < -100000.0f) pixels = -100000.0f;
    return (int32_t)lroundf(pixels);
}

// The left button goes down (1) or up (0) through the platform's input rules, noted for the record.
void press_button(GameInput* input, int32_t down) {
    const char* letter = down ? "L" : "l";
    apply_input_events(input, letter);
    bot.button_down = down;
    size_t used = strlen(bot.events);
    if (used + 1 < bot.events_capacity) {
        bot.events[used] = letter[0];
        bot.events[used + 1] = 0;
    }
}

// The title screen: hover over the mode to play and click it.
void play_title(GameInput* input) {
    if (bot.button_down) press_button(input, 0);
    int32_t all_cleared = 1;
    for (int32_t m = 0; m < mode_count; m++) all_cleared &= bot.cleared[m];
    if (all_cleared) {
        for (int32_t m = 0; m < mode_count; m++) bot.cleared[m] = 0;
    }
    int32_t choice = 0;
    for (int32_t m = 0; m < mode_count; m++) {
        if (!game.save_record.modes[m].locked && !bot.cleared[m]) {
            choice = m;
            break;
        }
    }
    int32_t dx = mouse_pixels_for(title_column_x(choice) - game.paddle.target_x);
    // The highlight follows only motion on both axes.
    if (dx == 0) dx = (bot.frame & 1) ? 1 : -1;
    input->mouse_dx = dx;
    input->mouse_dy = (bot.frame & 1) ? 1 : -1;
    if (game.transition_time <= 0 && game.title_selection == choice && input->mouse_left.is_down == 0) {
        press_button(input, 1);
    }
}

// Notes a cleared mode: play went straight on to the next mode, or the last mode led to the title.
void note_progress() {
    if (!bot.previous_on_title) {
        if (!game.on_title && game.mode == bot.previous_mode + 1) bot.cleared[bot.previous_mode] = 1;
        if (game.on_title && bot.previous_mode == last_mode && game.mode == MODE_BREAKOUT) {
            bot.cleared[last_mode] = 1;
        }
    }
    bot.previous_mode = game.mode;
    bot.previous_on_title = game.on_title;
}

}  // namespace

void autoplay_begin(uint32_t seed) {
    memset(&bot, 0, sizeof bot);
    bot.random = seed ? seed : 1;
    bot.previous_on_title = 1;
}

void autoplay_input(GameInput* input, float dt, char* events, size_t capacity) {
    bot.frame++;
    bot.events = events;
    bot.events_capacity = capacity;
    if (!game.initialised || !running) return;
    note_progress();
    if (game.on_title) {
        bot.plan.made = 0;
        play_title(input);
        return;
    }
    if (bot.button_down) press_button(input, 0);
    if (!plan_holds()) make_plan(dt);
    float lead_limit = 0;
    float goal = paddle_goal(dt, &lead_limit);
    float paddle_x = game.paddle.position.x;
    if (goal > paddle_x + lead_limit) goal = paddle_x + lead_limit;
    if (goal < paddle_x - lead_limit) goal = paddle_x - lead_limit;
    // A target pushed past a wall would only set the paddle wobbling narrower.
    if (goal > game.arena.right_x - paddle_travel_margin) goal = game.arena.right_x - paddle_travel_margin;
    if (goal < game.arena.left_x + paddle_travel_margin) goal = game.arena.left_x + paddle_travel_margin;
    input->mouse_dx = mouse_pixels_for(goal - game.paddle.target_x);
    input->mouse_dy = 0;
}
