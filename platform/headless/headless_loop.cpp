// The headless platform's start-up and frame loop: a back buffer in memory, simulated time, and the
// real sound output loop on a device that plays 44,100 frames per simulated second.
#include "platform/headless/headless_layer.h"

#include "audio/audio.h"
#include "platform/layers.h"
#include "platform/system.h"
#include "render/render.h"

#include <math.h>
#include <stdlib.h>

int32_t headless_fullscreen_toggles = 0;

static void count_fullscreen_toggle() { headless_fullscreen_toggles++; }

// Frames of sound handed to the listener at a time.
constexpr uint32_t sound_block_frames = 8192;

// The sound side of the run: voices advance and end exactly as the simulated time says.
struct HeadlessSound {
    SimulatedSoundDevice device_state;
    SoundDevice device;
    uint64_t frames_played;
    int16_t played[2 * sound_block_frames];
};

static HeadlessSound sound;
static NullSoundDevice null_sound;
static GameInput input;

// Plays the device up to until frames in all.
static void play_sound_until(const HeadlessHooks* hooks, uint64_t until) {
    while (sound.frames_played < until) {
        uint64_t left = until - sound.frames_played;
        uint32_t frames = left > sound_block_frames ? sound_block_frames : (uint32_t)left;
        run_simulated_sound_output(&sound.device_state, &sound_output, &sound.device, frames, sound.played);
        if (hooks->heard) hooks->heard(hooks->context, sound.played, frames);
        sound.frames_played += frames;
    }
}

void resize_headless_buffer(int32_t width, int32_t height) {
    free(back_buffer.pixels);
    back_buffer.width = width;
    back_buffer.height = height;
    back_buffer.pixels = nullptr;
    if (width <= 0 || height <= 0) return;
    back_buffer.pixels = (uint32_t*)calloc((size_t)width * (size_t)height, sizeof(uint32_t));
    if (!back_buffer.pixels) fatal_error("not enough memory for the back buffer");
}

int32_t run_headless(const HeadlessSettings* settings, const HeadlessHooks* hooks) {
    resize_headless_buffer(settings->width, settings->height);

    toggle_fullscreen = count_fullscreen_toggle;

    init_sound_output(&sound_output);
    if (settings->sound_thread) {
        // The game's own threads: the output loop on the audio queue, the decoding jobs on two workers.
        open_null_sound_device(&null_sound, &sound_device);
        start_work_queues(fill_sound_output);
    } else {
        // Without workers the game's jobs run inline, as on a platform whose threads would not start.
        start_job_queue();
        open_simulated_sound_device(&sound.device_state, &sound.device);
    }
    if (settings->bands && job_queue) use_draw_bands(lend_job_workers, job_queue->workers, 0);

    random_state = settings->seed;

    int32_t frames_run = 0;
    double seconds = 0;   // the sum of the frames' own steps
    for (int32_t frame = 1; frame <= settings->frames; frame++) {
        begin_input_frame(&input);
        input.mouse_dx = 0;
        input.mouse_dy = 0;
        if (hooks->input) hooks->input(hooks->context, frame, &input);
        float dt = hooks->frame_dt ? hooks->frame_dt(hooks->context, frame) : settings->dt;

        game_update_and_render(&input, dt);
        frames_run = frame;
        if (frame == 1) wait_for_queue_idle(job_queue);
        if (hooks->drawn) hooks->drawn(hooks->context, frame);

        // Round(frames × dt × 44,100) frames in all, or the sum of the frames' own steps.
        seconds += dt;
        double until = hooks->frame_dt ? seconds : (double)frame * (double)settings->dt;
        if (!settings->sound_thread) play_sound_until(hooks, (uint64_t)llround(until * (double)sound_output_rate));
        add_frame_time(dt);
        if (!running) break;
        if (hooks->go_on && !hooks->go_on(hooks->context, frame)) break;
    }
    // A save still being written reaches the disk before the run's files are looked at.
    wait_for_queue_idle(job_queue);
    return frames_run;
}
