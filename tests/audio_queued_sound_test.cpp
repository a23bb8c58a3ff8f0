// The output loop's ring over a stream that only takes bytes at its end (SDL's queued audio).
#include "audio/audio.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// A stream that plays whole device blocks as simulated time passes, and can refuse what it is given.
struct FakeStream {
    std::vector<uint8_t> appended;
    uint64_t played = 0;     // bytes
    int32_t refuse = 0;
};

FakeStream fake;

void fake_append(void*, const void* bytes, uint32_t size) {
    if (fake.refuse) return;
    fake.appended.insert(fake.appended.end(), (const uint8_t*)bytes, (const uint8_t*)bytes + size);
}

uint32_t fake_held(void*) {
    uint64_t held = fake.appended.size() - fake.played;
    return (uint32_t)held;
}

// Simulated clock in frames: the loop's sleeps are what lets time pass, and the stream then plays
// as much as it holds, in blocks of 512 frames.
uint64_t fake_frames = 0;
uint64_t fake_counter(void*) { return fake_frames; }
void fake_sleep(void*, int32_t ms) { fake_frames += (uint64_t)ms * 441 / 10; }

void play_blocks_until_now(uint64_t* played_frames_so_far) {
    const uint64_t block_frames = 512;
    while (*played_frames_so_far + block_frames <= fake_frames) {
        *played_frames_so_far += block_frames;
        uint64_t held = fake.appended.size() - fake.played;
        fake.played += held < block_frames * 4 ? held : block_frames * 4;  // an empty stream plays silence
    }
}

QueuedSoundDevice queued;
SoundDevice device;

void open_fake_device() {
    fake = FakeStream();
    fake_frames = 0;
    init_sound_output(&sound_output);
    queued.stream = {nullptr, fake_append, fake_held};
    open_queued_sound_device(&queued, &device);
    device.read_counter = fake_counter;
    device.counter_frequency = 44100.0f;
    device.sleep_ms = fake_sleep;
}

}  // namespace

TEST(QueuedSound, LockHandsOutTheRingAndUnlockAppendsInRingOrder) {
    struct Case { uint32_t offset, bytes, first_bytes; };
    for (Case c : {Case{0, 5856, 5856}, Case{176300, 300, 100}, Case{176396, 4, 4}, Case{1000, 176400, 175400}}) {
        open_fake_device();
        void* region1 = nullptr;
        void* region2 = nullptr;
        uint32_t bytes1 = 0, bytes2 = 0;
        ASSERT_TRUE(device.lock(device.context, c.offset, c.bytes, &region1, &bytes1, &region2, &bytes2)) << c.offset;
        EXPECT_EQ(region1, queued.ring + c.offset);
        EXPECT_EQ(bytes1, c.first_bytes);
        EXPECT_EQ(bytes2, c.bytes - c.first_bytes);
        EXPECT_EQ(region2, bytes2 ? (void*)queued.ring : nullptr);
        for (uint32_t i = 0; i < bytes1; i++) ((uint8_t*)region1)[i] = (uint8_t)i;
        for (uint32_t i = 0; i < bytes2; i++) ((uint8_t*)region2)[i] = (uint8_t)(bytes1 + i);
        device.unlock(device.context, region1, bytes1, region2, bytes2);
        ASSERT_EQ(fake.appended.size(), c.bytes);
        for (uint32_t i = 0; i < c.bytes; i++) ASSERT_EQ(fake.appended[i], (uint8_t)i) << c.offset << " byte " << i;
        EXPECT_EQ(queued.handed_bytes, c.bytes);
    }
    void* region1;
    void* region2;
    uint32_t bytes1, bytes2;
    EXPECT_FALSE(device.lock(device.context, 176400, 4, &region1, &bytes1, &region2, &bytes2));
}

TEST(QueuedSound, CursorsSitWhereTheStreamHasPlayedTo) {
    struct Case { uint64_t handed; uint32_t held; uint32_t cursor; };
    const Case cases[] = {
        {0, 0, 0},
        {10000, 3000, 7000},
        {176400 + 500, 100, 400},          // around the ring
        {10000, 9000, 10000 - 2 * 2928},   // holding more than two margins: reads as two short of its end
        {100, 5000, 0},                    // holding more than it was given
    };
    for (const Case& c : cases) {
        open_fake_device();
        queued.handed_bytes = c.handed;
        fake.appended.assign(c.held, 0);
        uint32_t play = 99, write = 99;
        ASSERT_TRUE(device.get_cursors(device.context, &play, &write));
        EXPECT_EQ(play, c.cursor) << c.handed << " " << c.held;
        EXPECT_EQ(write, c.cursor) << c.handed << " " << c.held;
    }
}

TEST(QueuedSound, LoopKeepsTwoMarginsHeldAndRecoversFromStallsAndRefusals) {
    open_fake_device();
    const uint32_t lead = 2 * (uint32_t)write_margin;
    uint64_t pass_start = fake_frames;
    uint64_t device_frames = 0;
    for (int pass = 0; pass < 200; pass++) {
        sound_output_pass(&sound_output, &device, &pass_start);
        // The pass topped the stream up to two margins before it slept; the sleep played some.
        uint64_t handed = fake.appended.size();
        ASSERT_EQ(handed - fake.played, lead) << "pass " << pass;
        play_blocks_until_now(&device_frames);
        ASSERT_GT(fake_held(nullptr), 0u) << "the stream ran dry after pass " << pass;
    }
    EXPECT_EQ(sound_output.running_frame_index * 4, queued.handed_bytes);

    // A stall of 200 ms drains the stream; the next pass queues two margins, not a ring's worth.
    fake_frames += 8820;
    play_blocks_until_now(&device_frames);
    EXPECT_EQ(fake_held(nullptr), 0u);
    uint64_t before = fake.appended.size();
    sound_output_pass(&sound_output, &device, &pass_start);
    EXPECT_EQ(fake.appended.size() - before, lead);

    // What the stream refuses reads as played: the loop stays in step and writes the usual amounts.
    play_blocks_until_now(&device_frames);
    fake.refuse = 1;
    sound_output_pass(&sound_output, &device, &pass_start);
    fake.refuse = 0;
    for (int pass = 0; pass < 5; pass++) {
        before = fake.appended.size();
        sound_output_pass(&sound_output, &device, &pass_start);
        EXPECT_LE(fake.appended.size() - before, lead) << "pass " << pass;
        EXPECT_EQ(fake_held(nullptr), lead) << "pass " << pass;
        play_blocks_until_now(&device_frames);
    }
}
