// What the Linux layer's window side asks of its sound side.
#pragma once

#include <stdint.h>

// Fills sound_output and sound_device: an SDL audio device at 44,100 Hz, signed 16-bit stereo,
// fed through its queue, or the silent null device when no device opens. Returns 1 for a real
// device. Main thread, before the audio queue starts.
int32_t open_sound_device();
