// The frame contract: everything that crosses between the platform layers and the game.
#pragma once

#include <stdint.h>
#include <stddef.h>

// A world position, half size or velocity: two 32-bit floats.
struct Vec2 {
    float x;
    float y;
};

// ---------------------------------------------------------------------------
// Input record

// One key or mouse button. A press made during this frame reads is_down and changed both 1.
struct Button {
    int32_t is_down;
    int32_t changed;
};

// Filled by the platform once per frame, read by the game. Deltas are raw pixels, y upwards.
struct GameInput {
    int32_t mouse_dx;
    int32_t mouse_dy;
    Button mouse_left;
    Button escape;
    Button pause;        // P or the keyboard's Pause key
    Button mute;         // M
    int32_t focus_lost;  // 1 in a frame whose events took the input focus from the window
};

// ---------------------------------------------------------------------------
// Back buffer

// 0x00RRGGBB pixels, row 0 at the bottom, stride = width; exactly the client area's size.
struct BackBuffer {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
};

// The one back buffer: owned by the platform, replaced on every resize, drawn by the game.
extern BackBuffer back_buffer;

// ---------------------------------------------------------------------------
// The one call per frame

// Longest time step the game is ever handed, in seconds.
constexpr float max_frame_seconds = 0.1f;

// Advances the game by dt seconds and draws the whole back buffer. The first call also loads the
// game's files and starts its voices.
void game_update_and_render(GameInput* input, float dt);

// Values shared by the platform and the game (main thread only).
extern int32_t running;            // the program ends when this is 0 at the end of a frame
extern float total_time;           // seconds of measured frames so far, paused frames not counted
extern int32_t lock_fps;           // sleep to the display's refresh
extern float mouse_sensitivity;    // 0.1 .. 10, applied by the game
extern int32_t cursor_captured;    // pointer warped to the centre every frame while set
extern int32_t pause_on_focus_loss; // 1: the game pauses its play when the window loses the focus
extern float music_volume;         // 0 .. 1, the music's share of its own loudness (1: as recorded)
extern float sound_volume;         // 0 .. 1, the same for every other sound
extern int32_t game_paused;        // set by the game while its play is paused: the window layers let
                                   // the pointer go, and the frame loop counts no total_time

// ---------------------------------------------------------------------------
// Random numbers

// The one generator of the whole program: 32-bit xorshift (13, 17, 5). Seeded by the platform
// before the first frame; nothing draws from it before that.
extern uint32_t random_state;
uint32_t random_next();

// The generator's rule on any state: random_next() is this on random_state. Tools and tests run it on
// states of their own.
uint32_t xorshift_next(uint32_t* state);

// A uniform value in [0, 1] from one draw: bits × 2^-32, in float.
inline float unit_from_random(uint32_t bits) {
    return (float)bits * 2.3283064365386963e-10f;
}

// A uniform value in [0, 1] from the shared generator: one draw of random_next().
inline float random_unit() {
    return unit_from_random(random_next());
}

// ---------------------------------------------------------------------------
// Shared arithmetic

// x held to 0 .. 1 (an alpha, an opacity, a fraction of a way); NaN counts as 0.
inline float clamp_unit(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

// ---------------------------------------------------------------------------
// What the game asks of the platform

// Reads the save file, wherever this run keeps it, into buffer. Returns the byte count, or -1 when
// there is none or it cannot be read. A file longer than capacity reads as its first capacity bytes.
int64_t read_save_file(void* buffer, size_t capacity);

// The most bytes replace_save_file takes.
constexpr size_t max_save_file_bytes = 256;

// Copies size bytes and replaces the save file with them off the frame, on a job (at once on this
// thread when there is no job queue): crash-safe (the old file stays whole until the new one is
// complete on the disk), making its folder first if need be. Writes follow one another, and the last
// bytes asked for are the ones left in the file. Returns 1 when the bytes were taken; 0 when this run
// has no place for a save file or they are more than max_save_file_bytes. A failed write is silent.
// The platform waits for a write in progress before the program ends.
int32_t replace_save_file(const void* bytes, size_t size);

// Reads config.txt, wherever this run keeps it, and applies its settings; a missing or empty file
// changes nothing.
void read_config();
