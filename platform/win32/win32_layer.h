// What the Windows layer's window side asks of its sound side.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>

// Fills sound_output and sound_device: DirectSound's one-second looping ring on window, cleared and
// playing, or the silent null device when any step of opening it fails (no sound card, no
// dsound.dll). Returns 1 for a real device. Main thread, before the audio queue starts.
int32_t open_sound_device(HWND window, float timer_frequency);
