// Brick behaviour by mode (where each brick is, and the paddle-line hazards), the bricks drawn in play, the level intro and outro.
#include "game/game.h"

// The title screen's corner pieces slide this far beyond the side walls to leave the screen.
constexpr float corner_hidden_inset = 70.0f;

// Falling bricks make about this many landing sounds per intro, spread over the drop.
constexpr int32_t landing_sounds_per_level = 20;
constexpr float landing_volume = 0.2f;

// Bricks fall 100 units per unit of t; the last-made brick starts the full height above its place.
constexpr float intro_drop_height = 100.0f;
constexpr float intro_stagger = 0.5f;
constexpr float intro_landing_margin = 0.05f;

constexpr float whoosh_volume = 2.0f;

// A brick whose bottom edge is below the top of the paddle at its rest line has reached the paddle.
static int32_t below_paddle_line(const Brick* brick) {
    return brick->position.y - brick->half_size.y < game.paddle.base_y + game.paddle.half_size.y;
}

static void follow_parent(Brick* brick) {
    brick->position = brick->local_position;
    if (brick->parent) {
        brick->position.x += brick->parent->x;
        brick->position.y += brick->parent->y;
    }
}

void update_brick(Brick* brick, GameMode mode) {
    if (mode == MODE_TETRIS) {
        TetrisModeState* tetris = &game.mode_state.tetris;
        Vec2 piece = tetris->piece_positions[brick->piece];
        brick->position = Vec2{piece.x + brick->local_position.x, piece.y + brick->local_position.y};
        // A piece at the paddle costs a life and is gone, still counted as destroyed.
        if (below_paddle_line(brick)) {
            lose_life(0);
            destroy_brick(brick, &game.balls[0], 1);
        }
        if (tetris->rotate_now) spawn_particle_burst(10, brick->position, 17, 2, 0.35f, brick->colour);
        return;
    }
    follow_parent(brick);
    // The formation can only reach the paddle by stepping down.
    if (mode == MODE_SPACE_INVADERS && game.mode_state.invaders.descended && below_paddle_line(brick)) {
        lose_life(1);
    }
}

// The title screen's two corner pieces, at x = ∓(h + 20) when shown (s = 1) and ∓(h + 70) when gone.
static void draw_corner_pieces(float s) {
    float h = game.arena.half_width;
    float y = game.arena.half_height;
    float left_x = (-h - corner_title_inset) * s - (1 - s) * (h + corner_hidden_inset);
    float right_x = (h + corner_title_inset) * s + (1 - s) * (h + corner_hidden_inset);
    draw_rotated_rect(Vec2{left_x, y}, corner_half_size, corner_angle, corner_colour);
    draw_rotated_rect(Vec2{right_x, y}, corner_half_size, -corner_angle, corner_colour);
}

// The walls spring in (and are drawn) only in the second half of the transition; the whoosh sounds once.
static void whoosh_and_walls(float dt) {
    if (!game.intro_whoosh_played) {
        game.intro_whoosh_played = 1;
        PlayingSound* whoosh = play_slot(SOUND_WHOOSH);
        set_voice_volume(whoosh, whoosh_volume);
    }
    step_arena_walls(dt);
}

// About one brick in k lands with a sound, k chosen for some twenty sounds per level.
static void landing_sound(int32_t n) {
    game.brick_landed[n] = 1;
    int32_t k = game.brick_count / landing_sounds_per_level;
    if (k < 1) k = 1;
    if (random_next() % (uint32_t)k != 0) return;
    PlayingSound* landing = play_slot(SOUND_BRICK_FIRST + (int32_t)(random_next() % brick_sound_count));
    set_voice_volume(landing, landing_volume);
}

void draw_bricks() {
    for (int32_t i = 0; i < brick_slot_count; i++) {
        Brick* brick = &game.bricks[i];
        if (brick->hits != 0) draw_rect_aa(brick->position, brick->half_size, brick->colour);
    }
}

void draw_level_intro(float t, float dt) {
    float d = clamp_unit((t - 0.4f) / 0.6f);
    clear_back_buffer(lerp_color(mode_colours[game.mode].arena_colour, d, title_colour));
    draw_rect_alpha(banner_centre, banner_half_size, banner_colour, d);
    draw_corner_pieces(d);

    // Every slot made for the level falls, live or not; the first-made start nearest and land first.
    int32_t count = game.brick_count;
    for (int32_t j = 0; j < count; j++) {
        Brick* brick = &game.bricks[j];
        int32_t n = count - 1 - j;
        update_brick(brick, game.mode);
        float drop = t - ((float)n / (float)count) * intro_stagger;
        if (game.mode != MODE_TETRIS && drop <= intro_landing_margin && !game.brick_landed[n]) landing_sound(n);
        float height = drop > 0 ? intro_drop_height * drop : 0;
        draw_rect_aa(Vec2{brick->position.x, brick->position.y + height}, brick->half_size, brick->colour);
    }

    if (t < 0.5f) whoosh_and_walls(dt);
}

void draw_title_outro(float a, float dt) {
    clear_back_buffer(lerp_color(mode_colours[game.mode].arena_colour, a, title_colour));
    for (int32_t j = 0; j < game.brick_count; j++) {
        Brick* brick = &game.bricks[j];
        if (brick->hits == 0) continue;
        update_brick(brick, game.mode);
        draw_rect_aa(brick->position, brick->half_size, brick->colour);
    }
    if (a < 0.5f) whoosh_and_walls(dt);
    draw_rect_alpha(Vec2{0, 0}, Vec2{200, 200}, title_colour, a);
    draw_rect_alpha(banner_centre, banner_half_size, banner_colour, a);
    draw_corner_pieces(a);
}
