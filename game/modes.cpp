// The mode rules: each mode's colours and title, the pong opponent wall, the sinking and turning falling pieces with their spawner, the invaders' march.
#include "game/game.h"

#include <math.h>

const ModeColours mode_colours[mode_count] = {
    {0x781D27, 0x44171D},
    {0xC25B17, 0x8D3E11},
    {0x008080, 0x00FFFF},
    {0x406949, 0x89DA59},
    {0x333333, 0x111111},
};

const char* const mode_titles[mode_count] = {
    "BREAK\\OUT", "POWER\\BREAKOUT", "\\PONG", "\\TETRIS", "SPACE\\INVADERS",
};

// Pong opponent: a damped chase of the ball that ignores a ball close to the wall's centre.
constexpr float opponent_damping = 5.0f;
constexpr float opponent_chase = 500.0f;
constexpr float opponent_dead_zone = 6.0f;
constexpr float opponent_rebound = -0.5f;
constexpr float opponent_bump_kick = 150.0f;

// Falling pieces sink toward this line, a fixed fraction of the distance per second.
constexpr float piece_sink_floor_y = -110.0f;
constexpr float piece_sink_rate = 0.02f;

// Every two seconds the later pieces turn; in stage 3 a warning sounds half-way through the step.
constexpr float piece_step_seconds = 2.0f;
constexpr float piece_warning_seconds = 1.0f;
constexpr int32_t last_fixed_piece = 10;   // pieces up to this index never turn
constexpr int32_t rotation_phase_count = 4;
constexpr int32_t turning_stage = 3;
constexpr float step_sound_volume = 0.3f;

// The small pieces of stage 1 keep coming until there are more than this many pieces.
constexpr int32_t stage_one_piece_limit = 10;

// Small linked pieces from the timer, big unlinked ones on request.
constexpr float big_piece_half_size = 4.0f;
constexpr int32_t random_column = -1;

// Invaders: steps of 2.5 sideways or down, turning at the edges; every step a little quicker and higher.
constexpr float march_step = 2.5f;
constexpr float march_right_edge = 24.5f;
constexpr float march_left_edge = -23.0f;
constexpr float march_speed_up_per_step = 0.0007f;
constexpr float march_sound_volume = 0.2f;
constexpr float march_pitch_steps = 200.0f;   // steps for the march sound to rise by a whole speed

static void update_pong(float dt) {
    PongModeState* pong = &game.mode_state.pong;
    Arena* arena = &game.arena;
    Vec2 a = {-opponent_damping * pong->opponent_velocity.x, -opponent_damping * pong->opponent_velocity.y};
    float ball_x = game.balls[0].position.x;
    if (fabsf(ball_x - pong->opponent_position.x) > opponent_dead_zone) {
        if (ball_x > pong->opponent_position.x) a.x += opponent_chase;
        if (ball_x < pong->opponent_position.x) a.x -= opponent_chase;
    }
    pong->opponent_velocity.x += a.x * dt;
    pong->opponent_velocity.y += a.y * dt;
    // The wall takes a whole a·dt² on top of its velocity step.
    Vec2 p = {pong->opponent_position.x + pong->opponent_velocity.x * dt + a.x * (dt * dt),
              pong->opponent_position.y + pong->opponent_velocity.y * dt + a.y * (dt * dt)};

    int32_t at_limit = 1;
    float right_limit = arena->right_x - pong->opponent_half_width;
    float left_limit = arena->left_x + pong->opponent_half_width;
    if (p.x > right_limit) {
        p.x = right_limit;
    } else if (p.x < left_limit) {
        p.x = left_limit;
    } else {
        at_limit = 0;
    }

    if (!at_limit) {
        pong->opponent_at_wall = 0;
        pong->opponent_position = p;
        return;
    }
    pong->opponent_velocity.x *= opponent_rebound;
    pong->opponent_velocity.y *= opponent_rebound;
    // The bump is felt and heard once, when the wall first meets the limit, not while it stays pressed there.
    if (!pong->opponent_at_wall) {
        shake_kick(opponent_bump_kick);
        PlayingSound* bump = play_sound_panned(&sound_slots[SOUND_FAST_HIT], 0.15f, &pong->opponent_position.x);
        voice_store(&bump->speed, voice_load(&bump->speed) - 0.5f);
        set_voice_volume(bump, fmaxf(0, voice_load(&bump->target_volume) + 1));
    }
    pong->opponent_at_wall = 1;
    pong->opponent_position = p;
}

static void play_step_sound() {
    set_voice_volume(play_slot(SOUND_STEP), step_sound_volume);
}

// Each phase maps (x, y) to the next position; four phases in a row turn a piece by half a turn.
static Vec2 turned(Vec2 local, int32_t phase) {
    switch (phase) {
    case 0: return Vec2{local.y, -local.x};
    case 2: return Vec2{-local.y, local.x};
    default: return Vec2{local.y, local.x};
    }
}

static void update_tetris(float dt) {
    TetrisModeState* tetris = &game.mode_state.tetris;
    int32_t pieces = tetris->piece_count < max_pieces ? tetris->piece_count : max_pieces;
    for (int32_t i = 0; i < pieces; i++) {
        Vec2* piece = &tetris->piece_positions[i];
        piece->y -= (piece->y - piece_sink_floor_y) * piece_sink_rate * dt;
    }

    tetris->step_timer += dt;
    if (tetris->stage == turning_stage && tetris->step_timer >= piece_warning_seconds && !tetris->warning_played) {
        tetris->warning_played = 1;
        play_step_sound();
    }
    tetris->rotate_now = 0;
    if (tetris->step_timer >= piece_step_seconds) {
        if (tetris->stage == turning_stage) {
            tetris->warning_played = 0;
            play_step_sound();
            tetris->rotate_now = 1;
        }
        tetris->step_timer -= piece_step_seconds;
        for (int32_t i = 0; i < brick_slot_count; i++) {
            Brick* brick = &game.bricks[i];
            if (brick->hits != 0 && brick->piece > last_fixed_piece) {
                brick->local_position = turned(brick->local_position, tetris->rotation_phase);
            }
        }
        tetris->rotation_phase += 1;
        if (tetris->rotation_phase == rotation_phase_count) tetris->rotation_phase = 0;
    }

    // Strictly greater: a timer exactly at the interval waits one more frame.
    if (tetris->spawner_on) {
        tetris->spawner_timer += dt;
        if (tetris->spawner_timer > tetris->spawner_interval) {
            tetris->spawner_timer -= tetris->spawner_interval;
            spawn_piece(random_column, small_piece_half_size, 1);
        }
    }
}

// At most one step per frame; the timer keeps the remainder.
static void update_invaders(float dt) {
    InvaderModeState* invaders = &game.mode_state.invaders;
    invaders->march_timer += dt;
    invaders->descended = 0;
    if (invaders->march_timer < invaders->march_interval) return;

    invaders->march_timer -= invaders->march_interval;
    invaders->march_interval = invaders->march_interval * (1 - march_speed_up_per_step);
    PlayingSound* step = play_slot(SOUND_STEP);
    set_voice_volume(step, march_sound_volume);
    voice_store(&step->speed, (float)invaders->march_count / march_pitch_steps + 0.5f);

    if (invaders->descend_next) {
        invaders->formation_offset.y -= march_step;
        invaders->descend_next = 0;
        invaders->descended = 1;
    } else if (invaders->moving_right) {
        invaders->formation_offset.x += march_step;
        if (invaders->formation_offset.x > march_right_edge) {
            invaders->moving_right = 0;
            invaders->descend_next = 1;
        }
    } else {
        invaders->formation_offset.x -= march_step;
        if (invaders->formation_offset.x < march_left_edge) {
            invaders->moving_right = 1;
            invaders->descend_next = 1;
        }
    }
    invaders->march_count += 1;
}

void update_mode(GameMode mode, float dt) {
    switch (mode) {
    case MODE_PONG: update_pong(dt); break;
    case MODE_TETRIS: update_tetris(dt); break;
    case MODE_SPACE_INVADERS: update_invaders(dt); break;
    default: break;
    }
}

void make_requested_pieces() {
    TetrisModeState* tetris = &game.mode_state.tetris;
    for (int32_t i = 0; i < tetris->big_pieces_pending; i++) {
        spawn_piece(random_column, big_piece_half_size, 0);
    }
    tetris->big_pieces_pending = 0;
    // Once enough small pieces have come, the timer rests until the board is empty again.
    if (tetris->stage == 1 && tetris->piece_count > stage_one_piece_limit) {
        tetris->stage = 2;
        tetris->spawner_on = 0;
        tetris->spawner_timer = 0;
    }
}
