// What the platform layers (SDL, Win32, headless) share and the game never sees: the input rules,
// the frame clock's arithmetic, the window layers' frame loop and its frame trace, the configuration
// file's parser, and the helpers of window layers with a relative pointer and a top-down screen image.
#pragma once

#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Input rules

// The point the next frame's cursor motion is measured from, in pixels with y upwards.
struct CursorReference {
    int32_t x;
    int32_t y;
};

// Start of a frame's event pump: both buttons unchanged, is_down kept.
void begin_input_frame(GameInput* input);

// An Escape press (is_down 1, auto-repeats included) or release (0): changed is assigned, not combined.
void escape_event(GameInput* input, int32_t is_down);

// A left button press or release: always a change, no comparison with the old state.
void left_button_event(GameInput* input, int32_t is_down);

// Activation gained or lost: both buttons up and unchanged, deltas 0.
void zero_input(GameInput* input);

// After the events: cursor at (x, y_down) in screen pixels with y downwards in a buffer of
// buffer_height rows. Sets the deltas from the reference and chooses the next reference:
// the centre (the caller warps the pointer there) when captured, else the cursor itself.
void read_cursor_motion(GameInput* input, CursorReference* reference, int32_t x, int32_t y_down,
                        int32_t buffer_height, int32_t captured, int32_t centre_x, int32_t centre_y);

// The reference reset to the client centre (cx, cy) at start-up and after every resize.
void reset_cursor_reference(CursorReference* reference, int32_t centre_x, int32_t centre_y,
                            int32_t buffer_height);

// ---------------------------------------------------------------------------
// Frame timing

// 1 / refresh rate; a display that reports no usable rate (0 or 1 Hz) counts as 60 Hz.
float frame_seconds_for_refresh(int32_t refresh_hz);

// Seconds between two counter readings (unsigned difference), clamped to max_frame_seconds.
float measured_frame_seconds(uint64_t start, uint64_t now, float timer_frequency);

// Milliseconds the frame loop sleeps with lock_fps on: one less than what is left, 0 when 1 ms or less is left.
int32_t lock_fps_sleep_ms(float target_frame_seconds, float elapsed_seconds);

// A frame's budget where the jobs run between frames on the frame's own thread (the page): three
// quarters of refresh_seconds, the rest left to the browser's own work.
float frame_budget_seconds(float refresh_seconds);

// Whether another job runs in the gap after a frame: the gap's first job always (on a slow machine the
// jobs still progress, however long the frame), a further one while the time since the frame began
// plus the longest job of the gap so far stays within budget_seconds.
int32_t another_job_fits(int32_t jobs_run, float elapsed_seconds, float longest_job_seconds, float budget_seconds);

// The frame loop's clock, in the counter's ticks.
struct FrameClock {
    uint64_t frame_start;          // taken at the end of the frame before
    float timer_frequency;         // ticks per second
    float target_frame_seconds;    // one refresh period
    float dt;                      // the time step the next call of the game is handed
};

// Before the first frame: it starts at now and is handed one refresh period, and the generator is
// seeded with the low 32 bits of now.
void start_frame_clock(FrameClock* clock, uint64_t now, float timer_frequency, float target_frame_seconds);

// After a frame's presentation: with lock_fps on, sleeps (sleep_milliseconds) to one millisecond short
// of the refresh; then the frame's measured time becomes the next dt and is added to total_time
// (add_frame_time), and the next frame starts.
void finish_frame(FrameClock* clock, uint64_t (*read_counter)());

// total_time += seconds, summed in double so the clock never stops however long the game runs.
// A total_time set from outside (a test, a restored state) is where the sum goes on from.
void add_frame_time(float seconds);

// What a window layer's frame loop runs, in this order, once per frame.
struct FrameLoopSteps {
    void (*gather_input)();                           // the event pump, into the layer's GameInput
    void (*update_and_render)(GameInput*, float);     // the game: game_update_and_render
    void (*present)();                                // the back buffer to the window
    uint64_t (*read_counter)();                       // the high-resolution counter
};

// The frame loop of a window layer until running is 0: starts the clock (start_frame_clock, now read
// through steps->read_counter), then each frame gathers input, runs the game with the clock's dt,
// presents, then finish_frame. With the frame trace variable naming a file, each frame's times go to
// the trace (the game's call, the presentation and the measured dt).
// Before it returns, the trace is complete and every job pushed to job_queue has finished, so a save
// being written reaches the disk before the process ends.
void run_frame_loop(GameInput* input, const FrameLoopSteps* steps, float timer_frequency,
                    float target_frame_seconds);

// The client area of the decorated window, where the screen has room for it and its frame.
constexpr int32_t windowed_client_width = 1280;
constexpr int32_t windowed_client_height = 720;

struct WindowSize {
    int32_t width;
    int32_t height;
};

// The decorated window's client area on a screen whose usable area (without task bars and panels) is
// usable_width x usable_height, for a frame (borders and title bar) that adds frame_width x
// frame_height around it: 1280 x 720 where client and frame fit; else the largest 16:9 area in whole
// steps of 16 x 9 that fits with its frame (1200 x 675 on a 1280 x 720 screen under a 37-pixel title
// bar); never below 16 x 9, however small the screen.
WindowSize fit_windowed_client(int32_t usable_width, int32_t usable_height, int32_t frame_width, int32_t frame_height);

// Switches between the decorated window and the borderless full-screen one. Each platform installs
// its own at start-up; the default does nothing (the headless runner counts calls instead).
extern void (*toggle_fullscreen)();

// ---------------------------------------------------------------------------
// The frame trace: a developer's record of every frame's times, off unless asked for

// The environment variable naming the file a window layer writes its frame trace to; unset or empty,
// there is no trace.
constexpr const char frame_trace_variable[] = "KLONVARA_FRAME_TRACE";

// What one frame of a window layer took, in seconds.
struct FrameTimes {
    float game;      // the call of the game
    float present;   // the copy of the back buffer to the window
    float dt;        // the whole frame as measured, sleep included: the dt of the next call
};

// Frames kept in memory before they go to the file. The trace has two such chunks: one fills while
// a job on job_queue writes the other.
constexpr uint32_t frame_trace_chunk_frames = 4096;

// Makes the trace file at path (null or empty: no trace) and writes its head with the target frame
// time. Returns 1 when a trace is being written; 0 without one or when the file cannot be made.
// Main thread, before the first frame.
int32_t start_frame_trace(const char* path, float target_frame_seconds);

// Keeps one frame's times; nothing without a trace. Never allocates or waits on the file: a full
// chunk goes to a job (inline when job_queue is null). A frame that finds the chunk full while the
// other is still being written is only counted, as dropped. Main thread.
void trace_frame(FrameTimes times);

// Writes the frames still in memory and the dropped count, waits for the writes, closes the file.
// Nothing without a trace. Main thread, after the last frame.
void finish_frame_trace();

// What a trace file holds besides its frames.
struct FrameTraceHead {
    float target_frame_seconds;
    uint64_t dropped_frames;
};

// Reads the text of a trace file (terminated): its head into head and up to capacity frames into
// frames, in order. Returns the number of frames in the text (beyond capacity too), or -1 when the
// text is no frame trace.
int64_t read_frame_trace(const char* text, FrameTraceHead* head, FrameTimes* frames, size_t capacity);

// The spread of one kind of frame time.
struct FrameTimeSpread {
    float median;        // p50
    float p99;
    float worst;
    uint32_t over;       // how many exceed the limit the summary was asked about
};

// Sorts count times (seconds) in place and takes their p50 and p99 (nearest rank: the value at rank
// ceil(p x count)), the worst, and the count above limit. All 0 for no times.
FrameTimeSpread spread_of_frame_times(float* times, size_t count, float limit);

// ---------------------------------------------------------------------------
// The configuration file

// A run of characters inside a buffer: no copy, no terminator.
struct TextSpan {
    const char* text;
    int64_t length;
};

// The longest configuration file read whole, far beyond any a player writes. A longer file is read
// up to this bound, without the token the bound cuts through and everything after it.
constexpr size_t config_file_capacity = 1024 * 1024;

// Takes the next whitespace-separated token (space, tab, LF, CR) off the front of rest, and the
// whitespace after it. The token's length is 0 when rest held only whitespace.
TextSpan next_token(TextSpan* rest);

// A configuration number: digits, '.' or ',' as the decimal point; anything else gives 1; empty gives 0.
float parse_config_number(TextSpan token);

// Applies the settings in the text of a configuration file: mouse_sensitivity (clamped to
// 0.1 .. 10), windowed ("true" calls toggle_fullscreen once) and lock_fps ("true" or off). A setting
// is its key, a separator token (any text) and the value token, or the key and the value joined by
// '=' in one or two tokens ("key=value", "key= value", "key =value"). A key without a value (at the
// end of the text, or where the next token is a key of its own) changes nothing. Each key's last
// value wins and is applied once, after the whole text is read. A UTF-8 byte-order mark at the start
// of the text is skipped.
void apply_config(TextSpan text);

// ---------------------------------------------------------------------------
// Window layers with a relative pointer and a top-down screen image

// Pointer motion summed over one frame's events, for a layer whose captured pointer reports motion
// rather than a position.
struct PointerMotion {
    int32_t dx;          // pixels to the right
    int32_t dy;          // pixels upwards
};

// One motion event: right and down in screen pixels (y downwards, as the event reports it).
void pointer_motion_event(PointerMotion* motion, int32_t right, int32_t down);

// The capture started again or the window changed display mode, and the layer measures motion from
// the pointer's new place: the sums so far go (they were measured from the old one); every motion
// after this counts.
void restart_pointer_motion(PointerMotion* motion);

// After the events: the frame's sums become mouse_dx and mouse_dy, and the sums start again at 0.
void take_pointer_motion(PointerMotion* motion, GameInput* input);

// Row line of the screen, counted from the top, in the bottom-up back buffer.
const uint32_t* back_buffer_screen_row(const BackBuffer* buffer, int32_t line);

// The back buffer copied 1:1 into a top-down 0x00RRGGBB image whose rows are pitch bytes apart,
// of the buffer's own size.
void copy_back_buffer_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch);
