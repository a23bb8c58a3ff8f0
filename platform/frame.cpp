// The portable half of the frame contract: input rules, frame timing, the shared values and the generator.
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

BackBuffer back_buffer = {};

int32_t running = 1;
float total_time = 0;
int32_t lock_fps = 1;
float mouse_sensitivity = 1.0f;
int32_t cursor_captured = 1;

// The pointer's starting target, so it can be called without a null test before another function
// is assigned.
static void no_fullscreen_toggle() {}
void (*toggle_fullscreen)() = no_fullscreen_toggle;

uint32_t random_state = 0;

void begin_input_frame(GameInput* input) {
    input->mouse_left.changed = 0;
    input->escape.changed = 0;
}

// A press while already held compares equal, so a key's auto-repeat gives changed = 0.
void escape_event(GameInput* input, int32_t is_down) {
    input->escape.changed = (is_down != input->escape.is_down);
    input->escape.is_down = is_down;
}

// Unlike escape_event, this marks a change even when the state stays the same.
void left_button_event(GameInput* input, int32_t is_down) {
    input->mouse_left.is_down = is_down;
    input->mouse_left.changed = 1;
}

void zero_input(GameInput* input) {
    memset(input, 0, sizeof *input);
}

// Flips y to grow upward, then measures from the reference: with height 720, reference (640, 360)
// and the cursor at x = 650, y_down = 350, y_up is 370 and the motion is (10, 10).
void read_cursor_motion(GameInput* input, CursorReference* reference, int32_t x, int32_t y_down,
                        int32_t buffer_height, int32_t captured, int32_t centre_x, int32_t centre_y) {
    int32_t y_up = buffer_height - y_down;
    input->mouse_dx = x - reference->x;
    input->mouse_dy = y_up - reference->y;
    // Captured motion is measured from the centre each time, so the cursor has to be put back
    // there between calls; free motion is measured from the last position.
    if (captured) {
        reset_cursor_reference(reference, centre_x, centre_y, buffer_height);
    } else {
        reference->x = x;
        reference->y = y_up;
    }
}

void reset_cursor_reference(CursorReference* reference, int32_t centre_x, int32_t centre_y,
                            int32_t buffer_height) {
    reference->x = centre_x;
    reference->y = buffer_height - centre_y;
}

float frame_seconds_for_refresh(int32_t refresh_hz) {
    if (refresh_hz <= 1) refresh_hz = 60;
    return 1.0f / (float)refresh_hz;
}

float measured_frame_seconds(uint64_t start, uint64_t now, float timer_frequency) {
    float elapsed = (float)(now - start) / timer_frequency;
    return elapsed > max_frame_seconds ? max_frame_seconds : elapsed;
}

// Gives up one millisecond because a sleep can run long: a 16.67 ms target with 10 ms elapsed
// leaves 6.67, cut to 6, and sleeps 5.
int32_t lock_fps_sleep_ms(float target_frame_seconds, float elapsed_seconds) {
    int32_t ms = (int32_t)((target_frame_seconds - elapsed_seconds) * 1000.0f);
    return ms > 1 ? ms - 1 : 0;
}

uint32_t random_next() {
    uint32_t x = random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_state = x;
    return x;
}

// Does not return. The stream is flushed first because the message box blocks until it is
// dismissed.
void fatal_error(const char* message) {
    fprintf(stderr, "klonvara: %s\n", message);
    fflush(stderr);
#ifdef _WIN32
    MessageBoxA(nullptr, message, "Klonvara", MB_OK | MB_ICONERROR);
#endif
    exit(1);
}
