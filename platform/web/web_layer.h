// Inside the browser's layer: what its C++ and its page script (web_library.js, page/) ask of each
// other. The page calls the web_* entry points between frames, from its own event handlers.
#pragma once

#include "audio/audio.h"

extern "C" {

// ---------------------------------------------------------------------------
// The page's side (web_library.js), called from the frame

// The canvas's size in device pixels, made to match the page's window first (letterboxed on a
// portrait screen, fixed in a test run): both 0 while the page shows no canvas.
void page_canvas_size(int32_t* width, int32_t* height);

// The back buffer (0x00RRGGBB, row 0 at the bottom) onto the canvas: a WebGL2 texture whose channels
// the shader swaps, or putImageData where WebGL2 is missing.
void page_present(const uint32_t* pixels, int32_t width, int32_t height);

// Switches the page between the window and the Fullscreen API's full screen; a refusal (outside a
// click or a key press) changes nothing.
void page_toggle_fullscreen();

// Lets the pointer lock go (a paused game gives the player the pointer back); nothing without one.
void page_release_pointer();

// Milliseconds since the page started, to a fraction.
double page_now_ms();

// 1 when IndexedDB took the save's folder at start-up; 0 (storage refused) means no save.
int32_t page_save_available();

// Writes the save's folder back to IndexedDB (after each job that may have written the save).
void page_flush_save();

// Hands size bytes of 16-bit stereo at 44,100 Hz to the sound worklet's ring.
void page_sound_append(const void* bytes, uint32_t size);

// Bytes handed to the worklet and not yet played; every byte handed counts as held until the sound
// has started (the first click).
uint32_t page_sound_held_bytes();

// What the frame took, in milliseconds: the game's call, the presentation, and the sound's pass
// with the jobs run after it. The page keeps the last few hundred frames (the tests and the benchmark
// read them).
void page_frame_times(double game, double present, double after);

// The test run's fixed time step in seconds and its seed, from the page's address; dt 0 when the
// page runs on the measured clock.
float page_test_dt();
uint32_t page_test_seed();

// The frame a test run draws up to and then waits at, until the page raises it (0: no end).
int32_t page_test_frames();

// A test run has drawn the frames asked for, frames in all.
void page_test_finished(int32_t frames);

// 1 when the page's address asks for the session to be recorded (record=1).
int32_t page_record_requested();

// The session is being recorded into path, in Emscripten's file system: the page offers its copy.
void page_recording_started(const char* path);

// ---------------------------------------------------------------------------
// The layer's side, called by the page's event handlers between frames

// Pointer motion from the pointer lock (movementX, movementY) or a finger's drag, in device pixels,
// right and down.
void web_pointer_motion(int32_t right, int32_t down);

// The left button or a tap: pressed (1) or released (0).
void web_left_button(int32_t is_down);

// The pointer lock was taken (1) or lost (0): a lost lock is the game's Escape, unless the game is
// paused (the pause lets the lock go itself).
void web_pointer_lock(int32_t locked);

// A key the game reads, as its event letter (P p for P and the Pause key, M m, E e for Escape while
// paused).
void web_key(int32_t letter);

// 1 while the game's play is paused (the page then lets the lock go and a click plays on).
int32_t web_game_paused();

// The page was hidden (1: the focus lost, which may pause the play) or shown again (0); the input
// starts over either way.
void web_focus_changed(int32_t hidden);

// The recording as it stands, written up to the last frame with that frame's picture for the page to
// copy (its save button); the recording goes on. Nothing without one.
void web_mark_recording();
}

// The sound device of the page: the output loop's ring over the worklet's stream (web_sound.cpp).
void open_web_sound_device();

// The output loop's passes for this frame, after the presentation: the worklet's queue filled to the
// loop's two margins and the lead the page's frames call for.
void run_web_sound_output();
