// Pause and mute: the play standing still under its panel, all sound off or on, the player's volumes.
#include "game/game.h"

// The frozen picture under a veil of the title's colour.
constexpr float pause_veil_alpha = 0.6f;
constexpr Vec2 pause_veil_half_size = {1000, 1000};   // beyond any edge of the view

constexpr Vec2 pause_panel_centre = {0, 4};
constexpr Vec2 pause_panel_half_size = {62, 15};
constexpr uint32_t pause_word_colour = 0xFFFFFF;
constexpr uint32_t pause_line_colour = 0xFFDA80;
constexpr Vec2 pause_word_position = {0, 15};
constexpr float pause_word_size = 0.45f;
constexpr Vec2 pause_line_position = {0, 1};
constexpr Vec2 pause_sound_line_position = {0, -8};
constexpr float pause_line_size = 0.14f;

// Block-font characters only: 'A'-'Z', '.', '/', space, and a backslash for a new line.
static const char pause_word[] = "PAUSED";
static const char pause_line[] = "P OR A CLICK PLAYS ON\\ESCAPE GOES TO THE TITLE";
static const char sound_off_line[] = "M TURNS THE SOUND ON";
static const char sound_on_line[] = "M TURNS THE SOUND OFF";

// The note after M, in play or on the title screen.
constexpr float sound_note_seconds = 1.5f;
constexpr Vec2 sound_note_position = {0, 38};
constexpr float sound_note_size = 0.2f;
constexpr uint32_t sound_note_colour = 0xFFFFFF;
static const char sound_off_note[] = "SOUND OFF";
static const char sound_on_note[] = "SOUND ON";

static int32_t pressed(Button button) {
    return button.is_down && button.changed;
}

static void freeze_picture() {
    game.paused = 1;
    game.frozen_width = 0;
    game.frozen_height = 0;
    game.frozen_pixels = nullptr;
}

static void play_on() {
    game.paused = 0;
    game.frozen_width = 0;
    game.frozen_height = 0;
    game.frozen_pixels = nullptr;
}

int32_t update_pause(const GameInput* input, GameInput* play_input) {
    *play_input = *input;
    if (pressed(input->mute)) {
        game.muted = !game.muted;
        game.sound_note_time = sound_note_seconds;
    }
    if (game.on_title) {
        // Back on the title screen (a restart, or Escape from a pause) nothing stays paused.
        if (game.paused) play_on();
    } else if (!game.paused) {
        if (pressed(input->pause) || (input->focus_lost && pause_on_focus_loss)) freeze_picture();
    } else if (pressed(input->escape)) {
        play_on();
    } else if (pressed(input->pause)) {
        play_on();
        play_input->pause.changed = 0;
    } else if (pressed(input->mouse_left)) {
        // The click that plays on is not a click in the play.
        play_on();
        play_input->mouse_left.changed = 0;
    }
    game_paused = game.paused;
    return game.paused;
}

void draw_pause_screen() {
    int32_t same_buffer = game.frozen_pixels == back_buffer.pixels && game.frozen_width == back_buffer.width &&
                          game.frozen_height == back_buffer.height;
    if (!same_buffer) {
        if (game.frozen_pixels) {
            // A new back buffer holds nothing: the still parts of the play are drawn again. What
            // only a frame's motion draws (ball, paddle, particles) waits for the play to go on.
            draw_arena_background();
            draw_bricks();
            draw_arena_frame();
            draw_lives_and_score();
            draw_effect_column();
        }
        draw_rect_alpha(Vec2{0, 0}, pause_veil_half_size, title_colour, pause_veil_alpha);
        game.frozen_pixels = back_buffer.pixels;
        game.frozen_width = back_buffer.width;
        game.frozen_height = back_buffer.height;
    }
    // Solid every frame, so the lines on it may change (the sound's) without a trace of the old.
    draw_rect(pause_panel_centre, pause_panel_half_size, banner_colour);
    draw_text(pause_word, pause_word_position, pause_word_size, &pause_word_colour, 1, 0, TEXT_ALIGN_CENTER);
    draw_text(pause_line, pause_line_position, pause_line_size, &pause_line_colour, 1, 0, TEXT_ALIGN_CENTER);
    draw_text(game.muted ? sound_off_line : sound_on_line, pause_sound_line_position, pause_line_size,
              &pause_line_colour, 1, 0, TEXT_ALIGN_CENTER);
}

void draw_sound_note(float dt) {
    if (!(game.sound_note_time > 0)) return;
    draw_text(game.muted ? sound_off_note : sound_on_note, sound_note_position, sound_note_size, &sound_note_colour,
              1, 0, TEXT_ALIGN_CENTER);
    game.sound_note_time -= dt;
}

void publish_voice_gains() {
    float sounds = game.muted || game.paused ? 0.0f : sound_volume;
    float music = game.muted ? 0.0f : game.paused ? music_volume * paused_music_share : music_volume;
    voice_store(&voice_group_gains[VOICE_GROUP_SOUND], sounds);
    voice_store(&voice_group_gains[VOICE_GROUP_MUSIC], music);
}
