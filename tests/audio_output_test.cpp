// The sound output loop: pass arithmetic, copying into the device's ring, lock failures, and the devices without a sound card.
#include "audio/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string.h>
#include <thread>
#include <vector>

namespace {

void reset_voices() {
    memset(voice_pool, 0, sizeof voice_pool);
    free_voices = nullptr;
    next_fresh_voice = 0;
    reserved_voices = 0;
    listener = nullptr;
}

TEST(SoundOutputPlan, CursorArithmetic) {
    SoundOutput output;
    init_sound_output(&output);
    EXPECT_EQ(write_margin, 2928);
    EXPECT_EQ(compute_write_margin(4, 44100), 2928);
    struct Case {
        uint32_t write;
        uint64_t frame_index;
        uint32_t lock_offset, bytes;
    };
    const Case cases[] = {
        // Two margins past the write cursor.
        {5000, 2500, 10000, 856},
        // The frame index counts whole rings: only its place in the ring matters.
        {5000, 2500 + 3 * 44100, 10000, 856},
        // A write cursor just past the ring's start (wrapped, a little ahead of a play cursor near the
        // end) still counts from itself.
        {1000, 0, 0, 1000 + 5856},
        // Target equal to the lock offset: nothing to write.
        {0, 5856 / 4, 5856, 0},
        // Lock offset past the target: the write runs round the end of the ring.
        {5000, 170000 / 4, 170000, 176400 - 170000 + 10856},
        // A target past the ring's end wraps to its start.
        {175000, 175000 / 4, 175000, 5856},
    };
    for (const Case& c : cases) {
        output.running_frame_index = c.frame_index;
        SoundOutputPass pass = plan_sound_output_pass(&output, c.write);
        EXPECT_EQ(pass.lock_offset, c.lock_offset) << c.write;
        EXPECT_EQ(pass.bytes_to_write, c.bytes) << c.write;
    }
}

TEST(SoundOutputPlan, PacingSleep) {
    struct Case {
        float elapsed;
        int32_t ms;
    };
    for (Case c : {Case{0, 15}, Case{0.005f, 10}, Case{0.015f, 0}, Case{0.0166f, 0}, Case{0.02f, 0},
                   Case{1e9f, 0}}) {
        EXPECT_EQ(sound_output_sleep_ms(c.elapsed), c.ms) << c.elapsed;
    }
}

// A device whose cursors, clock and lock result the test sets, with a ring it can look into.
struct TestDevice {
    uint32_t play = 0, write = 0;
    int32_t lock_works = 1;
    uint64_t counter = 0;
    std::vector<uint8_t> ring = std::vector<uint8_t>(176400, 0xEE);
    uint32_t locked_offset = 0, locked_bytes = 0;
    int32_t unlocks = 0;
    std::vector<int32_t> sleeps;
};

SoundDevice test_device(TestDevice* d) {
    SoundDevice device = {};
    device.context = d;
    device.get_cursors = [](void* c, uint32_t* p, uint32_t* w) {
        *p = ((TestDevice*)c)->play;
        *w = ((TestDevice*)c)->write;
        return (int32_t)1;
    };
    device.lock = [](void* c, uint32_t offset, uint32_t bytes, void** r1, uint32_t* b1, void** r2,
                     uint32_t* b2) {
        TestDevice* d = (TestDevice*)c;
        d->locked_offset = offset;
        d->locked_bytes = bytes;
        if (!d->lock_works) return (int32_t)0;
        return lock_ring(d->ring.data(), offset, bytes, r1, b1, r2, b2);
    };
    device.unlock = [](void* c, void*, uint32_t, void*, uint32_t) { ((TestDevice*)c)->unlocks++; };
    device.read_counter = [](void* c) { return ((TestDevice*)c)->counter; };
    device.counter_frequency = 1000.0f;   // counter in milliseconds
    device.sleep_ms = [](void* c, int32_t ms) { ((TestDevice*)c)->sleeps.push_back(ms); };
    return device;
}

int16_t ring_sample(const TestDevice& d, uint32_t byte_offset) {
    int16_t v;
    memcpy(&v, d.ring.data() + byte_offset, 2);
    return v;
}

class OutputPass : public ::testing::Test {
protected:
    SoundOutput output;
    TestDevice d;
    SoundDevice device;
    std::vector<int16_t> ramp;
    Sound sound;
    PlayingSound* voice;

    void SetUp() override {
        reset_voices();
        init_sound_output(&output);
        device = test_device(&d);
        ramp.resize(44100);
        for (int32_t k = 0; k < 44100; k++) ramp[k] = (int16_t)(2 * (k % 10000));
        sound = {44100, 1, ramp.data(), 0};
        voice = play_sound(&sound, 1);
    }
};

TEST_F(OutputPass, WrappedWriteFillsBothRegionsInOrder) {
    // 856 bytes from offset 176000: 100 frames before the end of the ring, 114 after its start.
    output.running_frame_index = 176000 / 4;
    d.play = 170000;
    d.write = 171000;
    uint32_t bytes = 856;
    uint64_t pass_start = 0;
    d.counter = 4;   // the pass took 4 ms
    sound_output_pass(&output, &device, &pass_start);
    EXPECT_EQ(d.locked_offset, 176000u);
    EXPECT_EQ(d.locked_bytes, bytes);
    EXPECT_EQ(output.running_frame_index, 176000 / 4 + bytes / 4);
    EXPECT_EQ(d.unlocks, 1);
    // Voice frame k lands at ring frame 44000 + k, wrapping to the ring's start after 100 frames.
    for (uint32_t k = 0; k < bytes / 4; k++) {
        uint32_t at = (176000 + 4 * k) % 176400;
        ASSERT_EQ(ring_sample(d, at), (int16_t)(k % 10000)) << k;
        ASSERT_EQ(ring_sample(d, at + 2), (int16_t)(k % 10000)) << k;
    }
    EXPECT_EQ(d.ring[(176000 + bytes) % 176400], 0xEE);
    EXPECT_EQ(d.sleeps, std::vector<int32_t>{11});
    EXPECT_EQ(pass_start, 4u);
}

TEST_F(OutputPass, FailedLockCopiesNothingButTheVoicesMoveOn) {
    d.play = 1000;
    d.write = 5000;
    output.running_frame_index = 2500;
    d.lock_works = 0;
    uint64_t pass_start = 0;
    d.counter = 20;   // a 20 ms pass sleeps 0
    sound_output_pass(&output, &device, &pass_start);
    EXPECT_EQ(output.running_frame_index, 2500u);
    EXPECT_EQ(d.unlocks, 0);
    EXPECT_EQ(voice->position, 214.0f);
    EXPECT_EQ(d.sleeps, std::vector<int32_t>{0});

    // The next pass writes at the same offset, with what the voices play now.
    d.lock_works = 1;
    sound_output_pass(&output, &device, &pass_start);
    EXPECT_EQ(d.locked_offset, 10000u);
    EXPECT_EQ(output.running_frame_index, 2500u + 214);
    EXPECT_EQ(ring_sample(d, 10000), 214);
    EXPECT_EQ(voice->position, 428.0f);
}

TEST_F(OutputPass, NothingToWriteOnlySleeps) {
    output.running_frame_index = 5856 / 4;
    uint64_t pass_start = 0;
    sound_output_pass(&output, &device, &pass_start);
    EXPECT_EQ(d.unlocks, 0);
    EXPECT_EQ(d.locked_bytes, 0u);
    EXPECT_EQ(voice->position, 0.0f);
    EXPECT_EQ(d.sleeps, std::vector<int32_t>{15});
}

// Without a sound card the game runs on the null device: voices advance at the real rate. The clock
// starts before the device opens and each pass is timed on both sides, so a busy machine that stalls
// the test between a pass and its timing cannot move the bounds.
TEST(NullSoundDevice, VoicesAdvanceInRealTime) {
    reset_voices();
    SoundOutput output;
    init_sound_output(&output);
    std::vector<int16_t> tone(44100, 1000), blip(4410, 1000);
    Sound music = {44100, 1, tone.data(), 0};
    Sound short_sound = {4410, 1, blip.data(), 0};
    PlayingSound* loop = play_sound(&music, 1);
    PlayingSound* once = play_sound(&short_sound, 0);

    auto start = std::chrono::steady_clock::now();
    auto seconds_since_start = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    static NullSoundDevice null;
    SoundDevice device;
    open_null_sound_device(&null, &device);
    uint64_t pass_start = device.read_counter(device.context);
    double before_pass = 0, after_pass = 0;
    while (after_pass < 0.2) {
        before_pass = seconds_since_start();
        sound_output_pass(&output, &device, &pass_start);
        after_pass = seconds_since_start();
    }
    // The last pass wrote from the device's place when it began, at the least, up to two margins
    // (1464 frames) past its place when it ended, at the most.
    EXPECT_GE((double)output.running_frame_index, before_pass * 44100 - 1);
    EXPECT_LE((double)output.running_frame_index, after_pass * 44100 + 1464 + 1);
    EXPECT_EQ(loop->position, (float)output.running_frame_index);
    EXPECT_EQ(once->active, 0);
}

// The simulated device of the tests that run one; opening it clears it.
SimulatedSoundDevice sim;

// A run from time 0: no voice playing, the output fresh and the simulated device just opened.
void start_simulated_run(SoundOutput* output, SoundDevice* device) {
    reset_voices();
    init_sound_output(output);
    open_simulated_sound_device(&sim, device);
}

// The simulated device plays what the loop wrote, at 44,100 frames per simulated second, however
// the simulated time is cut into steps.
TEST(SimulatedSoundDevice, RecordsTheRunWhateverTheSteps) {
    std::vector<int16_t> ramp(3000);
    for (int32_t k = 0; k < 3000; k++) ramp[k] = (int16_t)(2 * k);
    Sound sound = {3000, 1, ramp.data(), 0};

    const std::vector<uint32_t> steps[] = {{44100}, {735}, {1, 733, 7}};
    std::vector<int16_t> first;
    for (const std::vector<uint32_t>& pattern : steps) {
        SoundOutput output;
        SoundDevice device;
        start_simulated_run(&output, &device);
        play_sound(&sound, 0);

        std::vector<int16_t> played(2 * 44100, -1);
        uint32_t done = 0;
        for (size_t i = 0; done < 44100; i++) {
            uint32_t step = pattern[i % pattern.size()];
            if (step > 44100 - done) step = 44100 - done;
            run_simulated_sound_output(&sim, &output, &device, step, played.data() + 2 * done);
            done += step;
        }
        EXPECT_EQ(sim.played_frames, 44100u);
        // The device plays from the ring's start, which the first pass filled from time 0.
        for (int32_t k = 0; k < 44100; k++) {
            int16_t expected = k < 3000 ? (int16_t)k : 0;
            ASSERT_EQ(played[2 * k], expected) << k;
            ASSERT_EQ(played[2 * k + 1], expected) << k;
        }
        // Two margins ahead of what was played, never more.
        EXPECT_LE(output.running_frame_index, 44100u + 1464);
        EXPECT_GE(output.running_frame_index, 44100u);
        if (first.empty()) first = played;
        EXPECT_EQ(played, first);
    }
}

// The simulated device's own sleep, and how long each pass sleeps instead (0: what the loop asks).
void (*loop_sleep)(void*, int32_t) = nullptr;
int32_t pass_sleep_ms = 0;

// A device that keeps part of the ring ahead of its play cursor to itself, as DirectSound does,
// reports a write cursor that wraps to the ring's start before the play cursor does. Every pass,
// and the first one after each wrap above all, writes no further than two margins past the write
// cursor, and the device plays the voice's frames one after another, none twice and none skipped;
// also when the passes come so close together that the cursor moves less than its lead between two.
TEST(SimulatedSoundDevice, SmallWriteLeadsNeverRunAheadAcrossTheWrap) {
    const uint32_t frames = 30011;   // no multiple of the ring: a skip of a ring shows
    std::vector<int16_t> ramp(frames);
    for (uint32_t k = 0; k < frames; k++) ramp[k] = (int16_t)(2 * ((int32_t)k - 15005));
    Sound sound = {(int32_t)frames, 1, ramp.data(), 0};
    const uint32_t seconds = 8;

    for (int32_t sleep_ms : {0, 1, 3}) {
        for (uint32_t lead : {1000u, 1001u, 1999u, 2927u, 3000u}) {
            SCOPED_TRACE(testing::Message() << "lead " << lead << " sleep " << sleep_ms);
            SoundOutput output;
            SoundDevice device;
            start_simulated_run(&output, &device);
            sim.write_lead_bytes = lead;
            loop_sleep = device.sleep_ms;
            pass_sleep_ms = sleep_ms;
            device.sleep_ms = [](void* context, int32_t ms) {
                loop_sleep(context, pass_sleep_ms ? pass_sleep_ms : ms);
            };
            play_sound(&sound, 1);

            // In steps shorter than the shortest pass (1 ms, 44 frames), so that every pass is
            // checked on its own: the ring is written up to the write cursor and at most two
            // margins past it (counted without wrapping).
            const uint32_t step = 16;
            int16_t played[2 * step];
            for (uint32_t k = 0; k < seconds * 44100; k += step) {
                run_simulated_sound_output(&sim, &output, &device, step, played);
                for (uint32_t i = 0; i < step; i++) {
                    // A voice mixes at half its level.
                    ASSERT_EQ(played[2 * i], ramp[(k + i) % frames] / 2) << "frame " << k + i;
                }
                uint64_t written_end = output.running_frame_index * 4;
                uint64_t write_cursor = sim.played_frames * 4 + lead;
                ASSERT_GE(written_end, write_cursor) << "frame " << k;
                ASSERT_LE(written_end - write_cursor, 2u * (uint32_t)write_margin) << "frame " << k;
            }
        }
    }
    reset_voices();   // none left on this test's sound
}

// A stall of the program (a machine asleep, a debugger) as one pass's sleep that lasts stall_ms:
// the device plays on meanwhile, round its ring. Where the loop's voice was when it stopped.
int32_t stall_ms = 0;
PlayingSound* stalled_voice = nullptr;
float voice_at_stall = -1;
uint64_t stall_end = 0;

// After a stall as long as the ring or many times longer, the loop starts writing again at the
// device's write cursor: from there the device plays the voice on from where it stood, no frame
// skipped and none of the old sound the ring still held; what it holds beyond the fresh frames is
// silence. Only the part the device keeps to itself ahead of its play cursor is heard as it was.
TEST(SimulatedSoundDevice, AfterAStallTheLoopStartsAgainAtTheWriteCursor) {
    const uint32_t frames = 30011;
    std::vector<int16_t> ramp(frames);
    for (uint32_t k = 0; k < frames; k++) ramp[k] = (int16_t)(2 * ((int32_t)k - 15005));
    Sound sound = {(int32_t)frames, 1, ramp.data(), 0};
    for (uint32_t lead : {0u, 1000u}) {
        // Just under a ring (all that was written played, the cursors most of the way round to it
        // again); a ring and a half; exactly two rings, after which the cursors stand where they
        // did; many rings.
        for (int32_t stall : {980, 1500, 2000, 5000}) {
            SCOPED_TRACE(testing::Message() << "lead " << lead << ", stall of " << stall << " ms");
            SoundOutput output;
            SoundDevice device;
            start_simulated_run(&output, &device);
            sim.write_lead_bytes = lead;
            loop_sleep = device.sleep_ms;
            stall_ms = 0;
            device.sleep_ms = [](void* context, int32_t ms) {
                if (stall_ms > 0) voice_at_stall = stalled_voice->position;
                loop_sleep(context, stall_ms > 0 ? stall_ms : ms);
                if (stall_ms > 0) stall_end = sim.played_frames + sim.sleep_left_frames;
                stall_ms = 0;
            };
            stalled_voice = play_sound(&sound, 1);
            const uint32_t step = 16;
            int16_t played[2 * step];
            run_simulated_sound_output(&sim, &output, &device, 22050, nullptr);

            stall_ms = stall;
            while (stall_ms > 0) run_simulated_sound_output(&sim, &output, &device, 1, nullptr);
            ASSERT_GT(stall_end, sim.played_frames + (uint64_t)stall * 44);
            run_simulated_sound_output(&sim, &output, &device, (uint32_t)(stall_end - sim.played_frames), nullptr);

            // The pass at the stall's end has run when the device plays its next frame.
            run_simulated_sound_output(&sim, &output, &device, 1, nullptr);
            uint32_t written_end = (uint32_t)(output.running_frame_index * 4 % 176400);
            uint32_t play_cursor = (uint32_t)((sim.played_frames - 1) * 4 % 176400);   // at the pass
            for (uint32_t at = written_end; lead > 0 && at != play_cursor; at = (at + 1) % 176400) {
                ASSERT_EQ(sim.ring[at], 0) << "ring byte " << at;
            }
            const uint64_t fresh_from = stall_end + lead / 4;
            for (uint64_t t = stall_end + 1; t < stall_end + 44100; t += step) {
                run_simulated_sound_output(&sim, &output, &device, step, played);
                for (uint32_t i = 0; i < step; i++) {
                    if (t + i < fresh_from) continue;
                    uint64_t k = (uint64_t)voice_at_stall + (t + i - fresh_from);
                    ASSERT_EQ(played[2 * i], ramp[k % frames] / 2) << "frame " << t + i - stall_end << " after the stall";
                }
                uint64_t written = output.running_frame_index * 4;
                uint64_t write_cursor = sim.played_frames * 4 + lead;
                uint64_t ahead = (written + 176400 - write_cursor % 176400) % 176400;
                ASSERT_LE(ahead, 2u * (uint32_t)write_margin) << "frame " << t;
            }
        }
    }
    reset_voices();   // none left on this test's sound
}

}  // namespace
