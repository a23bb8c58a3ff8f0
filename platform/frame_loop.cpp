// The portable half of the frame contract: input rules, frame timing, the window layers' loop, the shared values, the generator.
#include "platform/layers.h"
#include "platform/system.h"

#include <stdlib.h>
#include <string.h>

BackBuffer back_buffer = {};

int32_t running = 1;
float total_time = 0;

// The sum behind total_time. A float sum stops growing once a frame is under half its last bit (after
// 2^17 s, 36 hours, at 144 Hz), so the clock adds in double and publishes the float the game reads.
static double total_time_sum = 0;
int32_t lock_fps = 1;
float mouse_sensitivity = 1.0f;
int32_t cursor_captured = 1;
int32_t pause_on_focus_loss = 0;
float music_volume = 1.0f;
float sound_volume = 1.0f;
int32_t game_paused = 0;

static void no_fullscreen_toggle() {}
void (*toggle_fullscreen)() = no_fullscreen_toggle;

// Xorshift never leaves zero, so random_next needs a nonzero state to give anything but zeros.
uint32_t random_state = 0;

// Clears only what lasts one frame; is_down stays, so a held button is still held in the next
// frame.
void begin_input_frame(GameInput* input) {
    input->mouse_left.changed = 0;
    input->escape.changed = 0;
    input->pause.changed = 0;
    input->mute.changed = 0;
    input->focus_lost = 0;
}

void key_button_event(Button* key, int32_t is_down) {
    key->changed = (is_down != key->is_down);
    key->is_down = is_down;
}

void escape_event(GameInput* input, int32_t is_down) {
    key_button_event(&input->escape, is_down);
}

void left_button_event(GameInput* input, int32_t is_down) {
    input->mouse_left.is_down = is_down;
    input->mouse_left.changed = 1;
}

void zero_input(GameInput* input) {
    memset(input, 0, sizeof *input);
}

// Zeroing also drops held buttons, whose releases may never arrive once focus is gone. The flag is
// set afterwards, or it would be wiped too.
void focus_lost_event(GameInput* input) {
    zero_input(input);
    input->focus_lost = 1;
}

// Applies the letters in order: from a released key, "Ee" ends with is_down 0 and changed 1. An
// unknown letter returns 0 with the events before it already applied.
int32_t apply_input_events(GameInput* input, const char* events) {
    for (const char* e = events; *e; e++) {
        switch (*e) {
        case 'L': left_button_event(input, 1); break;
        case 'l': left_button_event(input, 0); break;
        case 'E': escape_event(input, 1); break;
        case 'R': escape_event(input, 1); break;  // an auto-repeat is a press while held
        case 'e': escape_event(input, 0); break;
        case 'P': key_button_event(&input->pause, 1); break;
        case 'p': key_button_event(&input->pause, 0); break;
        case 'M': key_button_event(&input->mute, 1); break;
        case 'm': key_button_event(&input->mute, 0); break;
        case 'F': focus_lost_event(input); break;
        case 'G': zero_input(input); break;
        default: return 0;
        }
    }
    return 1;
}

void read_cursor_motion(GameInput* input, CursorReference* reference, int32_t x, int32_t y_down,
                        int32_t buffer_height, int32_t captured, int32_t centre_x, int32_t centre_y) {
    int32_t y_up = buffer_height - y_down;
    input->mouse_dx = x - reference->x;
    input->mouse_dy = y_up - reference->y;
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

// Subtracts as integers first, since a large counter turned into a float would lose its low ticks.
// The cap keeps a long stall from reaching the game as one huge step.
float measured_frame_seconds(uint64_t start, uint64_t now, float timer_frequency) {
    float elapsed = (float)(now - start) / timer_frequency;
    return elapsed > max_frame_seconds ? max_frame_seconds : elapsed;
}

int32_t lock_fps_sleep_ms(float target_frame_seconds, float elapsed_seconds) {
    int32_t ms = (int32_t)((target_frame_seconds - elapsed_seconds) * 1000.0f);
    return ms > 1 ? ms - 1 : 0;
}

float frame_budget_seconds(float refresh_seconds) {
    return refresh_seconds * 0.75f;
}

// The first job runs whatever it costs, so work advances even when one job exceeds the budget.
// Later ones are judged by the longest: 9 ms elapsed plus 4 ms is over a 12.5 ms budget, so the
// answer is 0.
int32_t another_job_fits(int32_t jobs_run, float elapsed_seconds, float longest_job_seconds, float budget_seconds) {
    return jobs_run == 0 || elapsed_seconds + longest_job_seconds <= budget_seconds;
}

void start_frame_clock(FrameClock* clock, uint64_t now, float timer_frequency, float target_frame_seconds) {
    clock->frame_start = now;
    clock->timer_frequency = timer_frequency;
    clock->target_frame_seconds = target_frame_seconds;
    // No frame has been measured yet, so the first one gets the target length.
    clock->dt = target_frame_seconds;
    random_state = (uint32_t)now;
}

// The first counter reading measures the work and sets the sleep; the second, taken after it,
// makes dt cover both. That same reading starts the next frame, so no time between frames goes
// uncounted.
void finish_frame(FrameClock* clock, uint64_t (*read_counter)()) {
    float elapsed = measured_frame_seconds(clock->frame_start, read_counter(), clock->timer_frequency);
    if (lock_fps) {
        int32_t sleep_ms = lock_fps_sleep_ms(clock->target_frame_seconds, elapsed);
        if (sleep_ms > 0) sleep_milliseconds(sleep_ms);
    }
    uint64_t frame_end = read_counter();
    clock->dt = measured_frame_seconds(clock->frame_start, frame_end, clock->timer_frequency);
    add_frame_time(clock->dt);
    clock->frame_start = frame_end;
}

void add_frame_time(float seconds) {
    // A pause stops the game's clock with the rest of the game.
    if (game_paused) return;
    // A mismatch means total_time was assigned elsewhere, so the sum restarts from it. Comparing
    // as floats keeps the sum's extra bits from counting as a mismatch.
    if ((float)total_time_sum != total_time) total_time_sum = total_time;
    total_time_sum += seconds;
    total_time = (float)total_time_sum;
}

// The test of running comes only between frames, so a frame that clears it is still presented,
// timed and traced.
void run_frame_loop(GameInput* input, const FrameLoopSteps* steps, float timer_frequency,
                    float target_frame_seconds) {
    FrameClock clock;
    start_frame_clock(&clock, steps->read_counter(), timer_frequency, target_frame_seconds);
    start_frame_trace(getenv(frame_trace_variable), target_frame_seconds);
    begin_session_record(clock.dt);
    while (running) {
        steps->gather_input();
        // Comes after gathering and before the update, so the record gets the same input and dt
        // that the update is handed.
        record_session_frame(input, clock.dt);
        uint64_t game_start = steps->read_counter();
        steps->update_and_render(input, clock.dt);
        uint64_t game_end = steps->read_counter();
        steps->present();
        uint64_t presented = steps->read_counter();
        finish_frame(&clock, steps->read_counter);
        // Has to follow finish_frame: clock.dt now holds this frame's own length, while the update
        // above was given the previous one's.
        trace_frame({measured_frame_seconds(game_start, game_end, clock.timer_frequency),
                     measured_frame_seconds(game_end, presented, clock.timer_frequency), clock.dt});
    }
    finish_frame_trace();
    finish_session_record();
    // The trace's writer runs as a job on this queue, so the loop returns only after the queue has
    // drained.
    wait_for_queue_idle(job_queue);
}

// The caller owns the state, so a separate sequence can be drawn without disturbing random_state.
uint32_t xorshift_next(uint32_t* state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

uint32_t random_next() {
    return xorshift_next(&random_state);
}
