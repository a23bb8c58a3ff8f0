// The sound device of the page: the output loop's ring over a stream into an AudioWorklet, one pass
// of the loop per frame on the page's one thread.
#include "platform/web/web_layer.h"

// The page's main thread can stall (a garbage collection, a tab switch, a slow frame) while the
// worklet plays on: 40 ms more than the loop's own two write margins stay queued, so a stall of
// 30 ms on top of a frame's gap plays through. A whole number of frames.
constexpr uint32_t stall_margin_bytes = 40 * sound_output_rate / 1000 * 4;

static QueuedSoundDevice queued_sound;

static void append_to_worklet(void*, const void* bytes, uint32_t size) {
    page_sound_append(bytes, size);
}

// What the loop sees of the worklet's queue: the stall margin is never counted as queued.
static uint32_t worklet_held_bytes(void*) {
    uint32_t held = page_sound_held_bytes();
    return held > stall_margin_bytes ? held - stall_margin_bytes : 0;
}

static uint64_t read_sound_counter(void*) {
    return (uint64_t)(page_now_ms() * 1000.0);
}

// The loop's pass runs once per frame; it never sleeps on the page's one thread.
static void no_sleep(void*, int32_t) {}

void open_web_sound_device() {
    queued_sound.stream.context = nullptr;
    queued_sound.stream.append = append_to_worklet;
    queued_sound.stream.held_bytes = worklet_held_bytes;
    open_queued_sound_device(&queued_sound, &sound_device);
    sound_device.read_counter = read_sound_counter;
    sound_device.counter_frequency = 1e6f;
    sound_device.sleep_ms = no_sleep;
}
