// Sound devices without a sound card: the null device (real time, silent) and the simulated one (recorded runs), and the ring lock of every device with a ring of its own.
#include "audio/audio.h"

#include <chrono>
#include <string.h>
#include <thread>

// Both devices play the ring like a stream: the play and write cursors are the frames played so far.
static uint32_t ring_cursor(uint64_t played_frames) {
    return (uint32_t)((played_frames * 4) % (uint64_t)sound_ring_bytes);
}

int32_t lock_ring(uint8_t* ring, uint32_t offset, uint32_t bytes, void** region1, uint32_t* region1_bytes,
                  void** region2, uint32_t* region2_bytes) {
    uint32_t size = (uint32_t)sound_ring_bytes;
    if (offset >= size || bytes > size) return 0;
    uint32_t first = size - offset;
    if (bytes <= first) {
        *region1 = ring + offset;
        *region1_bytes = bytes;
        *region2 = nullptr;
        *region2_bytes = 0;
    } else {
        *region1 = ring + offset;
        *region1_bytes = first;
        *region2 = ring;
        *region2_bytes = bytes - first;
    }
    return 1;
}

// Both devices hand out their own ring and have nothing to do on unlock. Each is made in
// SoundDevice's member order; every member has a type of its own, so a slip does not compile.
static void unlock_ring(void*, void*, uint32_t, void*, uint32_t) {}

// ---------------------------------------------------------------------------
// Null device

static uint64_t steady_ticks() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static const uint64_t ticks_per_second = 1000000000ull;

static uint64_t null_read_counter(void*) {
    return steady_ticks();
}

static int32_t null_get_cursors(void* context, uint32_t* play_cursor, uint32_t* write_cursor) {
    NullSoundDevice* null = (NullSoundDevice*)context;
    uint64_t ticks = steady_ticks() - null->start_counter;
    uint64_t frames = (ticks / ticks_per_second) * (uint64_t)sound_output_rate +
                      (ticks % ticks_per_second) * (uint64_t)sound_output_rate / ticks_per_second;
    *play_cursor = ring_cursor(frames);
    *write_cursor = *play_cursor;
    return 1;
}

static int32_t null_lock(void* context, uint32_t offset, uint32_t bytes, void** region1,
                         uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes) {
    NullSoundDevice* null = (NullSoundDevice*)context;
    return lock_ring(null->ring, offset, bytes, region1, region1_bytes, region2, region2_bytes);
}

static void null_sleep(void*, int32_t ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
        std::this_thread::yield();
    }
}

void open_null_sound_device(NullSoundDevice* null, SoundDevice* device) {
    null->start_counter = steady_ticks();
    *device = {null, null_get_cursors, null_lock, unlock_ring, null_read_counter, (float)ticks_per_second,
               null_sleep};
}

// ---------------------------------------------------------------------------
// Simulated device

static uint64_t simulated_read_counter(void* context) {
    return ((SimulatedSoundDevice*)context)->played_frames;
}

static int32_t simulated_get_cursors(void* context, uint32_t* play_cursor, uint32_t* write_cursor) {
    SimulatedSoundDevice* sim = (SimulatedSoundDevice*)context;
    *play_cursor = ring_cursor(sim->played_frames);
    *write_cursor = (*play_cursor + sim->write_lead_bytes) % (uint32_t)sound_ring_bytes;
    return 1;
}

static int32_t simulated_lock(void* context, uint32_t offset, uint32_t bytes, void** region1,
                              uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes) {
    SimulatedSoundDevice* sim = (SimulatedSoundDevice*)context;
    return lock_ring(sim->ring, offset, bytes, region1, region1_bytes, region2, region2_bytes);
}

// Simulated time passes only while the loop sleeps: 44.1 frames per millisecond, the tenths carried.
static void simulated_sleep(void* context, int32_t ms) {
    SimulatedSoundDevice* sim = (SimulatedSoundDevice*)context;
    if (ms <= 0) return;
    uint64_t tenths = (uint64_t)ms * (uint64_t)(sound_output_rate / 100) + sim->sleep_carry;
    sim->sleep_left_frames += tenths / 10;
    sim->sleep_carry = (uint32_t)(tenths % 10);
}

void open_simulated_sound_device(SimulatedSoundDevice* sim, SoundDevice* device) {
    memset(sim, 0, sizeof *sim);
    *device = {sim, simulated_get_cursors, simulated_lock, unlock_ring, simulated_read_counter,
               (float)sound_output_rate, simulated_sleep};
}

void run_simulated_sound_output(SimulatedSoundDevice* sim, SoundOutput* output, SoundDevice* device,
                                uint32_t frames, int16_t* played) {
    uint32_t left = frames;
    while (left > 0) {
        if (sim->sleep_left_frames == 0) {
            // The loop wakes and runs a pass. A pass that sleeps 0 ms is followed by one that
            // measured no time and sleeps a whole pace, so this always comes to a sleep.
            sound_output_pass(output, device, &sim->pass_start);
            continue;
        }
        uint32_t step = left;
        if ((uint64_t)step > sim->sleep_left_frames) step = (uint32_t)sim->sleep_left_frames;
        if (played) {
            for (uint32_t i = 0; i < step; i++) {
                uint32_t at = ring_cursor(sim->played_frames + i);
                memcpy(played + 2 * (size_t)i, sim->ring + at, 4);
            }
            played += 2 * (size_t)step;
        }
        sim->played_frames += step;
        sim->sleep_left_frames -= step;
        left -= step;
    }
}
