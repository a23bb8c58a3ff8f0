// The sound device of the page: the output loop's ring over a stream into an AudioWorklet, its passes
// run once a frame on the page's one thread.
#include "platform/web/web_layer.h"

// The loop keeps two write margins queued, enough for passes one 60 Hz frame apart. The page's
// thread can also stall (a garbage collection, a slow frame) while the worklet plays on, and its
// frames can come further apart (a slower display, a busy machine): 30 ms more are kept queued, and
// as much again as the longest gap between passes lately runs over a 60 Hz frame.
constexpr float stall_seconds = 0.030f;
constexpr float pass_seconds = 1.0f / 60.0f;
constexpr float longest_lead_seconds = 0.25f;

// Gaps between passes, the longest of this second and of the one before.
struct PassGaps {
    uint64_t last_pass;
    uint64_t window_start;
    float this_window;
    float last_window;
};

// At most this many passes in one frame: enough to queue the whole lead again after a long gap.
constexpr int32_t most_passes_per_frame = 8;

static QueuedSoundDevice queued_sound;
static PassGaps gaps;
static uint32_t lead_bytes = 0;   // this frame's extra lead
static uint64_t pass_start = 0;

static uint64_t read_sound_counter(void*) {
    return (uint64_t)(page_now_ms() * 1000.0);
}

// What the loop is to leave unseen of the queue beyond its margins, in bytes (whole frames), for the
// frame at counter now (microseconds).
static uint32_t extra_lead_bytes(uint64_t now) {
    if (gaps.last_pass != 0) {
        float gap = (float)(now - gaps.last_pass) * 1e-6f;
        if (gap > gaps.this_window) gaps.this_window = gap;
    }
    gaps.last_pass = now;
    if (now - gaps.window_start >= 1000000) {
        gaps.last_window = gaps.this_window;
        gaps.this_window = 0;
        gaps.window_start = now;
    }
    float longest = gaps.this_window > gaps.last_window ? gaps.this_window : gaps.last_window;
    float lead = stall_seconds + (longest > pass_seconds ? longest - pass_seconds : 0.0f);
    if (lead > longest_lead_seconds) lead = longest_lead_seconds;
    return (uint32_t)(lead * (float)sound_output_rate) * 4;
}

static void append_to_worklet(void*, const void* bytes, uint32_t size) {
    page_sound_append(bytes, size);
}

// What the loop sees of the worklet's queue: the extra lead is never counted as queued.
static uint32_t worklet_held_bytes(void*) {
    uint32_t held = page_sound_held_bytes();
    return held > lead_bytes ? held - lead_bytes : 0;
}

// The loop's pass runs once per frame; it never sleeps on the page's one thread.
static void no_sleep(void*, int32_t) {}

void run_web_sound_output() {
    lead_bytes = extra_lead_bytes(read_sound_counter(nullptr));
    // A pass writes at most two margins past what it sees queued, and sees nothing queued while the
    // worklet holds less than the lead: after a long gap it takes a few passes to queue it all again.
    uint32_t enough = lead_bytes + 2 * (uint32_t)write_margin;
    for (int32_t pass = 0; pass < most_passes_per_frame; pass++) {
        sound_output_pass(&sound_output, &sound_device, &pass_start);
        if (page_sound_held_bytes() >= enough) break;
    }
}

void open_web_sound_device() {
    queued_sound.stream.context = nullptr;
    queued_sound.stream.append = append_to_worklet;
    queued_sound.stream.held_bytes = worklet_held_bytes;
    open_queued_sound_device(&queued_sound, &sound_device);
    sound_device.read_counter = read_sound_counter;
    sound_device.counter_frequency = 1e6f;
    sound_device.sleep_ms = no_sleep;
    pass_start = read_sound_counter(nullptr);
}
