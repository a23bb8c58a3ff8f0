// The frame contract's input and timing rules, as both platform layers apply them.
#include "platform/layers.h"
#include "platform/system.h"

#include <gtest/gtest.h>

TEST(InputRules, ClickWithinOneFrameDoesNotReadAsPress) {
    GameInput input = {};
    begin_input_frame(&input);
    left_button_event(&input, 1);
    left_button_event(&input, 0);
    EXPECT_EQ(input.mouse_left.is_down, 0);
    EXPECT_EQ(input.mouse_left.changed, 1);
}

TEST(InputRules, EscapeAutoRepeatAssignsChanged) {
    GameInput input = {};
    begin_input_frame(&input);
    escape_event(&input, 1);
    EXPECT_EQ(input.escape.changed, 1);
    escape_event(&input, 1);  // auto-repeat in the same frame
    EXPECT_EQ(input.escape.is_down, 1);
    EXPECT_EQ(input.escape.changed, 0);
    begin_input_frame(&input);
    EXPECT_EQ(input.escape.is_down, 1);
    escape_event(&input, 0);
    EXPECT_EQ(input.escape.changed, 1);
}

TEST(InputRules, ActivationChangeReleasesEverything) {
    GameInput input = {};
    left_button_event(&input, 1);
    escape_event(&input, 1);
    input.mouse_dx = 5;
    zero_input(&input);
    EXPECT_EQ(input.mouse_left.is_down, 0);
    EXPECT_EQ(input.escape.is_down, 0);
    EXPECT_EQ(input.mouse_left.changed, 0);
    EXPECT_EQ(input.mouse_dx, 0);
}

// The script letters through the rules: each key keeps its own state, the pause and mute keys go by
// Escape's rule, losing the focus releases everything and says so for the frame alone.
TEST(InputRules, ScriptLettersGoThroughTheRules) {
    struct Case {
        const char* events;
        Button left, escape, pause, mute;
        int32_t focus_lost;
    };
    const Case cases[] = {
        {"P", {0, 0}, {0, 0}, {1, 1}, {0, 0}, 0},
        {"PP", {0, 0}, {0, 0}, {1, 0}, {0, 0}, 0},
        {"Pp", {0, 0}, {0, 0}, {0, 1}, {0, 0}, 0},
        {"MmM", {0, 0}, {0, 0}, {0, 0}, {1, 1}, 0},
        {"LPE", {1, 1}, {1, 1}, {1, 1}, {0, 0}, 0},
        {"LPMF", {0, 0}, {0, 0}, {0, 0}, {0, 0}, 1},
        {"FL", {1, 1}, {0, 0}, {0, 0}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        GameInput input = {};
        begin_input_frame(&input);
        EXPECT_EQ(apply_input_events(&input, c.events), 1);
        const Button* got[] = {&input.mouse_left, &input.escape, &input.pause, &input.mute};
        const Button* want[] = {&c.left, &c.escape, &c.pause, &c.mute};
        for (int32_t k = 0; k < 4; k++) {
            EXPECT_EQ(got[k]->is_down, want[k]->is_down) << "button " << k;
            EXPECT_EQ(got[k]->changed, want[k]->changed) << "button " << k;
        }
        EXPECT_EQ(input.focus_lost, c.focus_lost);
        begin_input_frame(&input);
        EXPECT_EQ(input.focus_lost, 0) << "for one frame";
    }
    GameInput input = {};
    EXPECT_EQ(apply_input_events(&input, "Lx"), 0);
    EXPECT_EQ(input.mouse_left.is_down, 1) << "the letters before the bad one";
}

TEST(InputRules, CapturedCursorAtRestReadsNoMotion) {
    struct Case { int32_t width, height; };
    for (Case c : {Case{1280, 720}, Case{1919, 1079}, Case{641, 361}}) {
        GameInput input = {};
        CursorReference reference;
        int32_t cx = c.width / 2, cy = c.height / 2;
        reset_cursor_reference(&reference, cx, cy, c.height);
        for (int frame = 0; frame < 3; frame++) {
            read_cursor_motion(&input, &reference, cx, cy, c.height, 1, cx, cy);
            EXPECT_EQ(input.mouse_dx, 0) << c.width << "x" << c.height;
            EXPECT_EQ(input.mouse_dy, 0) << c.width << "x" << c.height;
        }
    }
}

TEST(InputRules, MotionIsMeasuredWithYUpwards) {
    GameInput input = {};
    CursorReference reference;
    reset_cursor_reference(&reference, 640, 360, 720);
    // The pointer moved 10 right and 4 up the screen (screen y shrinks).
    read_cursor_motion(&input, &reference, 650, 356, 720, 1, 640, 360);
    EXPECT_EQ(input.mouse_dx, 10);
    EXPECT_EQ(input.mouse_dy, 4);
    // Captured, the reference went back to the centre; not captured, the next frame measures from
    // where the pointer was.
    read_cursor_motion(&input, &reference, 650, 356, 720, 0, 640, 360);
    EXPECT_EQ(input.mouse_dx, 10);
    read_cursor_motion(&input, &reference, 655, 356, 720, 0, 640, 360);
    EXPECT_EQ(input.mouse_dx, 5);
}

TEST(FrameTiming, RulesOfTheLoop) {
    EXPECT_FLOAT_EQ(frame_seconds_for_refresh(60), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(frame_seconds_for_refresh(0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(frame_seconds_for_refresh(1), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(frame_seconds_for_refresh(144), 1.0f / 144.0f);
    // A 0.25 s frame hands the next call 0.1 s.
    EXPECT_FLOAT_EQ(measured_frame_seconds(1000, 1000 + 250000, 1000000.0f), 0.1f);
    EXPECT_NEAR(measured_frame_seconds(0, 10000, 1000000.0f), 0.01f, 1e-7f);
    // 60 Hz, a 10 ms frame: trunc(16.67 - 10) - 1 = 5 ms.
    EXPECT_EQ(lock_fps_sleep_ms(1.0f / 60.0f, 0.010f), 5);
    EXPECT_EQ(lock_fps_sleep_ms(1.0f / 60.0f, 0.0155f), 0);
    EXPECT_EQ(lock_fps_sleep_ms(1.0f / 60.0f, 0.05f), 0);
}

// The jobs between a page's frames: 120 Hz gives a 6.25 ms budget.
TEST(FrameTiming, JobsBetweenFramesKeepToTheBudget) {
    EXPECT_FLOAT_EQ(frame_budget_seconds(1.0f / 120.0f), 0.00625f);
    struct Case {
        int32_t jobs_run;
        float elapsed_ms, longest_job_ms;
        int32_t fits;
        const char* why;
    };
    const Case cases[] = {
        {0, 12.0f, 0.0f, 1, "the gap's first job runs however long the frame took"},
        {0, 2.0f, 400.0f, 1, "and however long a job was before"},
        {1, 3.0f, 1.0f, 1, "a further job that fits runs"},
        {1, 5.25f, 1.0f, 1, "one that ends on the budget's edge runs"},
        {1, 5.5f, 1.0f, 0, "one that would end past it waits for the next gap"},
        {3, 6.5f, 0.0f, 0, "nothing more once the budget is spent"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(another_job_fits(c.jobs_run, c.elapsed_ms / 1000.0f, c.longest_job_ms / 1000.0f, 0.00625f), c.fits)
            << c.why;
    }
}

// A counter that reads the next of its values at every call.
static uint64_t counter_readings[4];
static int32_t counter_reads = 0;
static uint64_t next_reading() { return counter_readings[counter_reads++]; }

TEST(FrameTiming, TheClockMeasuresEachFrameFromTheEndOfTheOneBefore) {
    float saved_total = total_time;
    int32_t saved_lock = lock_fps;
    total_time = 0;
    lock_fps = 0;
    FrameClock clock;
    start_frame_clock(&clock, 0x123456789ull, 1000000.0f, 1.0f / 60.0f);
    EXPECT_EQ(random_state, 0x23456789u) << "seeded with the counter's low 32 bits";
    EXPECT_EQ(clock.dt, 1.0f / 60.0f) << "the first frame is handed one refresh";

    // Without lock_fps: one reading before the sleep, one after; the frame ends at the second. A 0.25 s
    // frame hands the next call 0.1 s, and the sleep's time counts: the next frame starts where it ended.
    counter_reads = 0;
    counter_readings[0] = 0x123456789ull + 10000;
    counter_readings[1] = 0x123456789ull + 12000;
    counter_readings[2] = 0x123456789ull + 12000 + 250000;
    counter_readings[3] = 0x123456789ull + 12000 + 250000;
    finish_frame(&clock, next_reading);
    EXPECT_NEAR(clock.dt, 0.012f, 1e-7f);
    EXPECT_EQ(clock.frame_start, 0x123456789ull + 12000);
    finish_frame(&clock, next_reading);
    EXPECT_EQ(clock.dt, max_frame_seconds);
    EXPECT_NEAR(total_time, 0.112f, 1e-6f);
    total_time = saved_total;
    lock_fps = saved_lock;
}

// At 144 Hz a frame is less than half the float's last bit once total_time passes 2^17 s; the clock
// still advances a second per second there, and after a test sets total_time it goes on from that.
TEST(FrameTiming, TheTotalTimeKeepsAdvancingAfterDaysOfFrames) {
    float saved_total = total_time;
    for (float start : {131072.0f, 1000000.0f}) {
        total_time = start;
        for (int32_t frame = 0; frame < 144 * 10; frame++) add_frame_time(1.0f / 144.0f);
        EXPECT_NEAR(total_time, start + 10.0f, 0.1f) << "from " << start;
    }
    total_time = 2.0f;
    add_frame_time(0.5f);
    EXPECT_EQ(total_time, 2.5f);
    // A paused game's clock stands.
    game_paused = 1;
    add_frame_time(0.5f);
    EXPECT_EQ(total_time, 2.5f);
    game_paused = 0;
    total_time = saved_total;
}

TEST(RandomNext, XorshiftSequence) {
    random_state = 1;
    EXPECT_EQ(random_next(), 270369u);
    EXPECT_EQ(random_state, 270369u);
    EXPECT_EQ(random_next(), 67634689u);
}

