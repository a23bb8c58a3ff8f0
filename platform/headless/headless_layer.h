// The headless platform: the real game frame by frame on a back buffer in memory, with simulated time
// and a simulated sound device, for tools, tests and benchmarks. What a run does with its frames
// (where the input comes from, what it keeps of the pictures and the sound, when it ends) is the
// caller's, through hooks.
#pragma once

#include "platform/platform.h"

// How a run looks and sounds. Time passes by dt every frame, whatever the frame took.
struct HeadlessSettings {
    int32_t width;        // back buffer, in pixels
    int32_t height;
    float dt;             // seconds per frame, above 0 and up to max_frame_seconds
    uint32_t seed;        // the generator's state before the first frame; not 0
    int32_t frames;       // the run ends after this many frames, or earlier (below)
    int32_t sound_thread; // 1: sound is mixed as in the game, on an audio thread of its own, to a device
                          // that plays nothing in real time; no sound is heard and the frames do not wait
    int32_t bands;        // 1: large frames drawn in bands on the job workers (the same pixels); 0: one thread
};

// What the caller does in a frame; each hook may be null. Frames count from 1.
struct HeadlessHooks {
    void* context;
    // Before the frame's call: the input record has its buttons' changes cleared and no motion; the
    // hook adds this frame's motion and events.
    void (*input)(void* context, int32_t frame, GameInput* input);
    // After the frame is drawn (after the first frame, once every decoding job has finished, so every
    // run hears the same sounds however fast the workers are): the picture is in back_buffer.
    void (*drawn)(void* context, int32_t frame);
    // The device has played count more frames (never with sound_thread) of sound (16-bit stereo, left first), up to the end of
    // this frame: round(frame × dt × 44,100) frames in all.
    void (*heard)(void* context, const int16_t* samples, uint32_t count);
    // After the frame, while the game still runs: 0 ends the run here.
    int32_t (*go_on)(void* context, int32_t frame);
    // After input: the time step of this frame (a recorded session's own), in place of settings.dt;
    // above 0 and up to max_frame_seconds. The sound then plays to the sum of the steps.
    float (*frame_dt)(void* context, int32_t frame);
};

// From a hook, before the frame's call: a new zero-filled back buffer of width x height (0 x 0 for a
// minimised window, without pixels), as a window's resize gives. Not enough memory stops through
// fatal_error.
void resize_headless_buffer(int32_t width, int32_t height);

// Counted calls of toggle_fullscreen: a run has no window to switch.
extern int32_t headless_fullscreen_toggles;

// Makes the back buffer, the job queue (two workers, or the jobs inline when they will not start;
// lent to the renderer's bands when bands is set) and the sound output over the simulated device (or,
// with sound_thread, the game's own audio queue over a null device), seeds the generator and runs the
// frames. The sound output runs whether or not anyone listens, so listening never changes what the
// game does.
// Returns the number of frames run: fewer than settings.frames when the game ended (running 0) or
// go_on said so; the game's jobs (a save being written) have finished by then. Once per process; a
// back buffer that cannot be had stops through fatal_error.
int32_t run_headless(const HeadlessSettings* settings, const HeadlessHooks* hooks);
