// The frame: the first call's start-up, the order of a frame's work and the beat clock.
#include "game/game.h"

// Transition countdowns, per second.
constexpr float outro_rate = 3.0f;
constexpr float intro_rate = 1.3f;

// One beat of the title animation: 3/26 s.
constexpr float beat_seconds = 0.11538461f;
constexpr int32_t beats_per_bar = 12;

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
    // One past the last mode index, so no mode is highlighted.
    game.title_selection = mode_count;
}

// The order matters: the listener is set before any voice plays, and the persistent voices need
// the loaded pack. The sensitivity default comes before read_config, so a value read there is not
// overwritten.
static void start_up() {
    set_starting_values();
    start_listener();
    load_game_assets();
    make_persistent_voices();
    load_save_record();
    mouse_sensitivity = 1.0f;
    read_config();
    game.initialised = 1;
}

static void play_frame(float dt) {
    if (game.start_sound_pending) {
        game.start_sound_pending = 0;
        PlayingSound* chime = play_slot(SOUND_LEVEL_START);
        set_voice_volume(chime, 0.25f);
        voice_store(&chime->speed, 0.5f);
    }
    update_mode(game.mode, dt);
    // Runs after update_mode has shifted the movers and before update_balls, so balls collide with
    // this frame's brick positions.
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
    // Requests raised earlier in the frame wait until here, so bricks, balls and capsules are not
    // reset while a loop is still walking them.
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
    // Subtracting, rather than zeroing, carries the remainder over: at 0.12 s the next beat starts
    // with about 0.005 s already counted.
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

static void update_and_draw(GameInput* frame_input, float dt) {
    if (!game.initialised) start_up();

    GameInput play_input;
    // A paused frame stops here, so springs, transitions and the beat clock keep their values.
    if (update_pause(frame_input, &play_input)) {
        draw_pause_screen();
        publish_voice_gains();
        return;
    }
    GameInput* input = &play_input;

    step_shake_spring(dt);
    update_paddle(input, dt);

    // Needs a fresh press; holding the key does not go on from leaving play to quitting.
    if (input->escape.is_down && input->escape.changed) {
        if (game.on_title) {
            running = 0;
            return;
        }
        // Sets transition_time to 1, so the outro branch below already draws this frame, at 0.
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
    // Comes after every screen's drawing, so the paddle lies on top, and before
    // publish_pan_sources, which copies its final x.
    finish_paddle(dt);
    draw_sound_note(dt);
    publish_pan_sources();
    publish_voice_gains();
}

void game_update_and_render(GameInput* input, float dt) {
    update_and_draw(input, dt);
    // A frame drawn in bands is only recorded until here: the whole picture is in back_buffer on return.
    finish_drawing();
}
