// The frame: the first call's start-up, the order of a frame's work, the camera and wall springs, the beat clock.
#include "game/game.h"

GameState game = {};

void save_game_snapshot(GameSnapshot* snapshot) {
    snapshot->game = game;
    for (int32_t i = 0; i < voice_count; i++) snapshot->voices[i] = voice_pool[i];
    snapshot->free_voices = free_voices;
    snapshot->next_fresh_voice = next_fresh_voice;
    snapshot->reserved_voices = reserved_voices;
    snapshot->listener = listener;
    snapshot->random_state = random_state;
    snapshot->shake_offset = shake_offset;
    snapshot->total_time = total_time;
    snapshot->running = running;
    snapshot->mouse_sensitivity = mouse_sensitivity;
    snapshot->lock_fps = lock_fps;
}

void restore_game_snapshot(const GameSnapshot* snapshot) {
    game = snapshot->game;
    for (int32_t i = 0; i < voice_count; i++) voice_pool[i] = snapshot->voices[i];
    free_voices = snapshot->free_voices;
    next_fresh_voice = snapshot->next_fresh_voice;
    reserved_voices = snapshot->reserved_voices;
    listener = snapshot->listener;
    random_state = snapshot->random_state;
    shake_offset = snapshot->shake_offset;
    total_time = snapshot->total_time;
    running = snapshot->running;
    mouse_sensitivity = snapshot->mouse_sensitivity;
    lock_fps = snapshot->lock_fps;
}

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

// Shake spring, per axis.
constexpr float shake_stiffness = 1000.0f;
constexpr float shake_damping = 10.0f;

// Wall springs.
constexpr float wall_stiffness = 150.0f;
constexpr float wall_damping = 7.0f;

// Transition countdowns, per second.
constexpr float outro_rate = 3.0f;
constexpr float intro_rate = 1.3f;

// One beat of the title animation: 3/26 s.
constexpr float beat_seconds = 0.11538461f;
constexpr int32_t beats_per_bar = 12;

PlayingSound* play_slot(int32_t slot) {
    return play_sound(&sound_slots[slot], 0);
}

void set_voice_volume(PlayingSound* voice, float volume) {
    voice_store(&voice->volume, volume);
    voice_store(&voice->target_volume, volume);
}

void silence_voice(PlayingSound* voice) {
    if (voice) set_voice_volume(voice, 0);
}

// What the mixer reads for panning, written only with voice_store: by pool index, and the listener.
static float published_pan[voice_count];
static float published_listener;

void follow_with_pan(PlayingSound* voice, float* x) {
    int32_t index = (int32_t)(voice - voice_pool);
    game.pan_followed[index] = x;
    if (x) voice_store(&published_pan[index], *x);
    voice_store(&voice->pan_source, x ? &published_pan[index] : nullptr);
}

PlayingSound* play_sound_panned(Sound* sound, float variation, float* x) {
    PlayingSound* voice = play_sound_varied(sound, variation, nullptr);
    follow_with_pan(voice, x);
    return voice;
}

const float* followed_position(const PlayingSound* voice) {
    int32_t index = (int32_t)(voice - voice_pool);
    return voice->pan_source == &published_pan[index] ? game.pan_followed[index] : voice->pan_source;
}

// The end of a frame: every followed position as the frame left it. A voice taken over since it was
// given its position no longer reads its copy, which then stays as it was.
static void publish_pan_sources() {
    voice_store(&published_listener, game.paddle.position.x);
    for (int32_t i = 0; i < voice_count; i++) {
        if (game.pan_followed[i] && voice_pool[i].pan_source == &published_pan[i]) {
            voice_store(&published_pan[i], *game.pan_followed[i]);
        }
    }
}

// A persistent looping voice; the pool hands these out in order from index 0.
static PlayingSound* persistent_voice(int32_t slot, float volume, float fade_speed, float speed, float* pan_source) {
    PlayingSound* voice = play_sound(&sound_slots[slot], 1);
    set_voice_volume(voice, volume);
    voice_store(&voice->fade_speed, fade_speed);
    voice_store(&voice->speed, speed);
    follow_with_pan(voice, pan_source);
    return voice;
}

static void set_starting_values() {
    game.arena.left_x = -arena_rest_half_width;
    game.arena.right_x = arena_rest_half_width;
    game.arena.top_y = arena_rest_half_height;
    game.arena.half_width = arena_rest_half_width;
    game.arena.half_height = arena_rest_half_height;
    game.paddle.base_y = paddle_base_y;
    game.paddle.half_size = paddle_rest_half_size;
    game.on_title = 1;
    game.fresh_serve = 1;
    game.blink = 1;
    game.title_selection = mode_count;
}

static void start_up() {
    set_starting_values();
    voice_store(&published_listener, game.paddle.position.x);
    listener = &published_listener;
    load_game_assets();

    game.title_music_voice = persistent_voice(SOUND_TITLE_MUSIC, 1, 3, 1, nullptr);
    game.game_music_voice = persistent_voice(SOUND_GAME_MUSIC, 0, 3, 1, nullptr);
    game.paddle_voice = persistent_voice(SOUND_MOTION_LOOP, 0, 5, 1, nullptr);
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        PowerUp* capsule = &game.powerups[i];
        capsule->voice = persistent_voice(SOUND_MOTION_LOOP, 0, 2, 1.25f, &capsule->position.x);
    }
    for (int32_t i = 0; i < ball_voice_slot_count; i++) {
        Ball* ball = &game.balls[i];
        ball->hum_voice = persistent_voice(SOUND_BALL_HUM, 0, 10, 1, &ball->position.x);
        ball->fire_voice = persistent_voice(SOUND_FIRE_CRACKLE, 0, 3, 1, &ball->position.x);
    }
    game.shield_voice = persistent_voice(SOUND_SHIELD_HUM, 0, 3, 1, nullptr);
    voice_store(&game.title_music_voice->follow, game.game_music_voice);
    reserved_voices = next_fresh_voice;

    load_save_record();
    mouse_sensitivity = 1.0f;
    read_config();
    game.initialised = 1;
}

void choose_mode(GameMode mode) {
    game.mode = mode;
    switch_screen(0);
}

void step_spring(float* x, float* velocity, float rest, float stiffness, float damping, float dt) {
    int32_t steps = 1;
    while (dt / (float)steps > spring_step_limit) steps++;
    float step = dt / (float)steps;
    for (int32_t i = 0; i < steps; i++) {
        float a = (rest - *x) * stiffness - *velocity * damping;
        *velocity += a * step;
        *x += a * (step * step) / 2 + *velocity * step;
    }
}

static void step_shake_spring(float dt) {
    step_spring(&shake_offset.x, &game.shake_velocity.x, 0, shake_stiffness, shake_damping, dt);
    step_spring(&shake_offset.y, &game.shake_velocity.y, 0, shake_stiffness, shake_damping, dt);
}

void step_arena_walls(float dt) {
    Arena* arena = &game.arena;
    step_spring(&arena->left_x, &arena->left_velocity, -arena->half_width, wall_stiffness, wall_damping, dt);
    step_spring(&arena->right_x, &arena->right_velocity, arena->half_width, wall_stiffness, wall_damping, dt);
    step_spring(&arena->top_y, &arena->top_velocity, arena->half_height, wall_stiffness, wall_damping, dt);
    fill_around_arena(Vec2{0, 0}, arena->left_x, arena->right_x, arena->top_y, mode_colours[game.mode].frame_colour);
}

void clear_back_buffer(uint32_t colour) {
    fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, colour);
}

// The whole buffer, not only the arena as the walls stand now: the walls spring before the frame
// fill paints around them, and a wall moving outward would otherwise leave a strip of the previous
// frame between its old and its new place. Inside the walls this is the arena; outside, the frame
// fill covers it.
static void draw_arena_background() {
    clear_back_buffer(mode_colours[game.mode].arena_colour);
}

static void draw_bricks() {
    for (int32_t i = 0; i < brick_slot_count; i++) {
        Brick* brick = &game.bricks[i];
        if (brick->hits != 0) draw_rect_aa(brick->position, brick->half_size, brick->colour);
    }
}

// Above the top wall, at the arena's rest size, so the display does not shake with the walls.
static void draw_lives_and_score() {
    float left = 1.25f - game.arena.half_width;
    float y = game.arena.half_height + 2.5f;
    for (int32_t i = 0; i < game.lives; i++) {
        Vec2 centre = {left + 3.0f * (float)i, y};
        draw_rect(centre, Vec2{1.25f, 1.25f}, 0xCCCCCC);
        draw_rect(centre, Vec2{1, 1}, 0x00CCCC);
    }
    draw_number(game.score, Vec2{25 - game.arena.half_width, y}, 2.5f, 0xFFFFFF, 6, 0);
}

static void play_frame(float dt) {
    if (game.start_sound_pending) {
        game.start_sound_pending = 0;
        PlayingSound* chime = play_slot(SOUND_LEVEL_START);
        set_voice_volume(chime, 0.25f);
        voice_store(&chime->speed, 0.5f);
    }
    update_mode(game.mode, dt);
    for (int32_t i = 0; i < brick_slot_count; i++) {
        if (game.bricks[i].hits != 0) update_brick(&game.bricks[i], game.mode);
    }
    update_balls(dt);
    draw_arena_background();
    update_shield_glow(dt);
    draw_bricks();
    update_powerups(dt);
    update_and_draw_particles(dt);
    draw_balls(dt);
    step_arena_walls(dt);
    count_down_effects(dt);
    if (game.level_start_pending) start_level(game.level_start_mode);
    if (game.serve_pending) serve_ball();
    draw_lives_and_score();
    draw_effect_column();
    if (game.mode == MODE_TETRIS) make_requested_pieces();
}

// At most one beat per frame; blink is 0 during one beat in every four.
static void advance_beat_clock(float dt) {
    game.beat_timer += dt;
    if (game.beat_timer < beat_seconds) return;
    game.beat_timer -= beat_seconds;
    game.beat_step += 1;
    if (game.beat_step == beats_per_bar) game.beat_step = 0;
    game.beat_count += 1;
    if (game.beat_count == 3) {
        game.blink = 1 - game.blink;
    } else if (game.beat_count == 4) {
        game.beat_count = 0;
        game.blink = 1 - game.blink;
    }
}

static void update_and_draw(GameInput* input, float dt) {
    if (!game.initialised) start_up();

    step_shake_spring(dt);
    update_paddle(input, dt);

    if (input->escape.is_down && input->escape.changed) {
        if (game.on_title) {
            running = 0;
            return;
        }
        switch_screen(1);
    }

    if (game.on_title && game.transition_time > 0) {
        draw_title_outro(1 - game.transition_time, dt);
        game.transition_time -= outro_rate * dt;
    } else if (game.on_title) {
        draw_title_screen(input);
    } else if (game.transition_time > 0) {
        draw_level_intro(game.transition_time, dt);
        game.transition_time -= intro_rate * dt;
    } else {
        play_frame(dt);
    }

    advance_beat_clock(dt);
    finish_paddle(dt);
    publish_pan_sources();
}

void game_update_and_render(GameInput* input, float dt) {
    update_and_draw(input, dt);
    // A frame drawn in bands is only recorded until here: the whole picture is in back_buffer on return.
    finish_drawing();
}
