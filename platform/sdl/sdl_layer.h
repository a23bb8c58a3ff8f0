// What the Linux layer's parts ask of one another: the window side of its sound side and of its event pump.
#pragma once

#include "platform/platform.h"

#include <stdint.h>

// Fills sound_output and sound_device: an SDL audio device at 44,100 Hz, signed 16-bit stereo,
// fed through its queue, or the silent null device when no device opens. Returns 1 for a real
// device. Main thread, before the audio queue starts.
int32_t open_sound_device();

// The pointer is captured (SDL's relative mode, the pointer held inside the window) while the window
// is active and the game not paused (captured 1), and let go otherwise; cursor_captured follows.
// Main thread.
void capture_sdl_pointer(int32_t captured);

// After the window was asked to switch between full screen and a window: the captured pointer is
// held at the window's centre and its motion measured from there, so the player's next motion counts
// whole. Main thread.
void display_mode_changed();

// One frame's events into input (begin_input_frame first, every key and button through input_event,
// so a session being recorded keeps them): Escape, P and the Pause key, M and the left button, the
// captured pointer's motion summed into mouse_dx and mouse_dy, F11 (toggle_fullscreen), Alt+F4 and a
// closed window (running 0), focus changes (capture_sdl_pointer; the events F and G). A paused game
// (game_paused) has its pointer let go and shown, and taken again when play goes on. Every motion
// event counts. Main thread.
void pump_sdl_events(GameInput* input);

// 1 when the window may no longer hold the picture last sent to it (it was shown, uncovered,
// resized, moved, or switched between full screen and a window): the next frame is sent whole. Set
// by the pump and by display_mode_changed, cleared by the side that sends the picture. Main thread.
extern int32_t window_picture_lost;
