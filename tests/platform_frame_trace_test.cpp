// The window layers' frame loop and its frame trace: every frame's times in the file, in order, whatever the writer's pace.
#include "platform/layers.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string scratch_file(const char* name) {
    return std::string("/tmp/klonvara_trace_") + std::to_string(getpid()) + "_" + name;
}

// The whole trace file read back: its head and its frames.
struct ReadTrace {
    FrameTraceHead head = {};
    std::vector<FrameTimes> frames;
    int64_t count = -1;
};

ReadTrace read_trace(const std::string& path) {
    ReadTrace trace;
    int64_t size = measure_file(path.c_str(), nullptr, 0);
    if (size < 0) return trace;
    std::string text((size_t)size, '\0');
    text.resize((size_t)read_file_into(path.c_str(), &text[0], text.size()));
    trace.frames.resize(text.size() / 6 + 1);
    trace.count = read_frame_trace(text.c_str(), &trace.head, trace.frames.data(), trace.frames.size());
    trace.frames.resize(trace.count > 0 ? (size_t)trace.count : 0);
    return trace;
}

int64_t microseconds(float seconds) {
    return llround((double)seconds * 1e6);
}

// A 1 MHz counter that only the steps move: each frame's input, game and presentation take times of
// their own, different from frame to frame.
struct FakeFrames {
    static uint64_t now;
    static int32_t frame;
    static int32_t last_frame;
    static WorkQueue* late_job_queue;
    static int32_t late_job_done;

    static uint64_t read() { return now; }
    static void gather() { now += 1000; }
    static int64_t game_us(int32_t f) { return 1000 * (f % 7 + 1); }
    static int64_t present_us(int32_t f) { return 500 * (f % 3 + 1); }
    static void present() { now += (uint64_t)present_us(frame); }

    static void late_job(WorkQueue*, void*, size_t, void*) {
        sleep_milliseconds(50);
        __atomic_store_n(&late_job_done, 1, __ATOMIC_RELEASE);
    }
    // Real frames come milliseconds apart, and the writer has a whole chunk's time for its chunk: here
    // the frame that hands over the next chunk waits for it. The last frame pushes a slow job, as a
    // level clear pushes its save.
    static void game(GameInput*, float) {
        frame++;
        if (frame > 1 && (frame - 1) % (int32_t)frame_trace_chunk_frames == 0) wait_for_queue_idle(late_job_queue);
        now += (uint64_t)game_us(frame);
        if (frame == last_frame) {
            push_work(late_job_queue, late_job, nullptr, 0, nullptr);
            running = 0;
        }
    }
};
uint64_t FakeFrames::now = 0;
int32_t FakeFrames::frame = 0;
int32_t FakeFrames::last_frame = 0;
WorkQueue* FakeFrames::late_job_queue = nullptr;
int32_t FakeFrames::late_job_done = 0;

}  // namespace

TEST(FrameLoop, TracesEveryFrameAndEndsAfterThePendingJobs) {
    static WorkQueue queue;
    ASSERT_EQ(create_work_queue(&queue, 2), 2);
    WorkQueue* saved_queue = job_queue;
    int32_t saved_lock = lock_fps;
    job_queue = &queue;
    lock_fps = 0;
    std::string path = scratch_file("loop");
    setenv(frame_trace_variable, path.c_str(), 1);

    // Past two chunks, so that whole chunks go to the writer while the loop goes on.
    FakeFrames::last_frame = 2 * (int32_t)frame_trace_chunk_frames + 123;
    FakeFrames::late_job_queue = &queue;
    GameInput input = {};
    FrameLoopSteps steps = {FakeFrames::gather, FakeFrames::game, FakeFrames::present, FakeFrames::read};
    running = 1;
    run_frame_loop(&input, &steps, 1000000.0f, 1.0f / 144.0f);
    EXPECT_EQ(__atomic_load_n(&FakeFrames::late_job_done, __ATOMIC_ACQUIRE), 1)
        << "the loop returns only once the jobs pushed to the job queue have finished";

    ReadTrace trace = read_trace(path);
    ASSERT_EQ(trace.count, FakeFrames::last_frame);
    EXPECT_EQ(microseconds(trace.head.target_frame_seconds), 6944);
    EXPECT_EQ(trace.head.dropped_frames, 0u);
    for (int32_t f = 1; f <= FakeFrames::last_frame; f++) {
        const FrameTimes& times = trace.frames[(size_t)f - 1];
        ASSERT_EQ(microseconds(times.game), FakeFrames::game_us(f)) << "frame " << f;
        ASSERT_EQ(microseconds(times.present), FakeFrames::present_us(f)) << "frame " << f;
        ASSERT_EQ(microseconds(times.dt), 1000 + FakeFrames::game_us(f) + FakeFrames::present_us(f)) << "frame " << f;
    }

    unsetenv(frame_trace_variable);
    remove(path.c_str());
    running = 1;
    lock_fps = saved_lock;
    job_queue = saved_queue;
}

namespace {

struct Gate {
    int32_t open;
};

void wait_at_gate(WorkQueue*, void* gate, size_t, void*) {
    while (!__atomic_load_n(&((Gate*)gate)->open, __ATOMIC_ACQUIRE)) sleep_milliseconds(1);
}

}  // namespace

// A writer that falls behind never has its chunk overwritten: the frames that find both chunks taken
// are counted as dropped, and everything kept reaches the file in order.
TEST(FrameTrace, FramesBeyondABusyWriterAreCountedNotOverwritten) {
    static WorkQueue queue;
    ASSERT_EQ(create_work_queue(&queue, 1), 1);
    static Gate gate;
    push_work(&queue, wait_at_gate, &gate, 0, nullptr);
    WorkQueue* saved_queue = job_queue;
    job_queue = &queue;

    std::string path = scratch_file("busy");
    ASSERT_EQ(start_frame_trace(path.c_str(), 1.0f / 60.0f), 1);
    const uint32_t chunk = frame_trace_chunk_frames;
    for (uint32_t i = 0; i < 3 * chunk + 10; i++) {
        float us = (float)i * 1e-6f;
        trace_frame({us, 2 * us, 3 * us});
    }
    __atomic_store_n(&gate.open, 1, __ATOMIC_RELEASE);
    finish_frame_trace();
    wait_for_queue_idle(&queue);

    // The first chunk waited behind the gate, the second filled, the rest found no room.
    ReadTrace trace = read_trace(path);
    ASSERT_EQ(trace.count, 2 * (int64_t)chunk);
    EXPECT_EQ(trace.head.dropped_frames, (uint64_t)chunk + 10);
    for (uint32_t i = 0; i < 2 * chunk; i++) {
        ASSERT_EQ(microseconds(trace.frames[i].game), (int64_t)i) << "frame " << i;
        ASSERT_EQ(microseconds(trace.frames[i].dt), 3 * (int64_t)i) << "frame " << i;
    }
    remove(path.c_str());
    job_queue = saved_queue;
}

TEST(FrameTrace, NoFileNoTrace) {
    EXPECT_EQ(start_frame_trace(nullptr, 0.01f), 0);
    EXPECT_EQ(start_frame_trace("", 0.01f), 0);
    EXPECT_EQ(start_frame_trace("/nonexistent-folder/trace.txt", 0.01f), 0);
    trace_frame({0.001f, 0.001f, 0.01f});  // nothing to keep it in, and nothing happens
    finish_frame_trace();

    FrameTraceHead head = {};
    FrameTimes frame = {};
    EXPECT_EQ(read_frame_trace("", &head, &frame, 1), -1);
    EXPECT_EQ(read_frame_trace("1.0 2.0 3.0\n", &head, &frame, 1), -1);
}

TEST(FrameTrace, SpreadTakesNearestRanks) {
    struct Case {
        std::vector<float> times;
        float limit;
        FrameTimeSpread expected;
    };
    std::vector<float> hundred;
    for (int32_t i = 100; i >= 1; i--) hundred.push_back((float)i);
    std::vector<Case> cases = {
        {hundred, 16.5f, {50, 99, 100, 84}},
        {{5}, 5, {5, 5, 5, 0}},
        {{3, 1}, 2, {1, 3, 3, 1}},
        {{}, 0, {0, 0, 0, 0}},
    };
    for (Case& c : cases) {
        size_t count = c.times.size();
        FrameTimeSpread spread = spread_of_frame_times(c.times.data(), count, c.limit);
        EXPECT_EQ(spread.median, c.expected.median) << count << " times";
        EXPECT_EQ(spread.p99, c.expected.p99) << count << " times";
        EXPECT_EQ(spread.worst, c.expected.worst) << count << " times";
        EXPECT_EQ(spread.over, c.expected.over) << count << " times";
    }
}
