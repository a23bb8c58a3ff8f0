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

// Start of a frame's event pump: every button unchanged, is_down kept; focus_lost 0.
void begin_input_frame(GameInput* input);

// An Escape press (is_down 1, auto-repeats included) or release (0): changed is assigned, not combined.
void escape_event(GameInput* input, int32_t is_down);

// A press or release of a key the game reads (Escape, pause, mute), by the rule of escape_event.
void key_button_event(Button* key, int32_t is_down);

// A left button press or release: always a change, no comparison with the old state.
void left_button_event(GameInput* input, int32_t is_down);

// Activation gained or lost: every button up and unchanged, deltas 0.
void zero_input(GameInput* input);

// The window lost the input focus: zero_input, then focus_lost 1 for this frame.
void focus_lost_event(GameInput* input);

// The events of an input script as letters, applied in order through the rules above: L l a left
// press and release, E e Escape, R an auto-repeated Escape press, P p the pause key, M m the mute key,
// F the window losing the focus, G the window gaining it. Returns 0 at the first letter that is none of these (the letters
// before it applied).
constexpr char input_event_letters[] = "LlERePpMmFG";
int32_t apply_input_events(GameInput* input, const char* events);

// One event of a window layer's pump, as its letter (G: the window gained the focus, zero_input):
// applied to input by the rules above, and kept for the frame's line while a session is recorded.
void input_event(GameInput* input, char letter);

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

// total_time += seconds, summed in double so the clock never stops however long the game runs;
// nothing while game_paused is set. A total_time set from outside (a test, a restored state) is where
// the sum goes on from.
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
// the trace (the game's call, the presentation and the measured dt). A session being recorded
// (start_session_record) gets every frame's line and, at the end, its header.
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
// Recordings: a run's input frame by frame, which the headless runner plays again

// A recording's first line starts with this mark and names the run it came from:
//   # klonvara-input version=1 seed=7 size=320x180 dt=0.0166666675 start=0 frames=1800 picture=89abcdef
// start is a mode or "title"; frames is how many frames the run had; picture the fingerprint of its
// last frame (picture_fingerprint). Version 2, a session played in a window, adds the settings that
// shape play and the save the session started from:
//   ... picture=89abcdef sensitivity=2.5 focus_pause=0 save=01000000... (hex bytes, or "none")
// and its dt is that of the first frame. After it, one line per frame with input (version 2: every
// frame): FRAME DX DY EVENTS, where version 2 adds the frame's dt and, when the back buffer was
// replaced before the frame (a resize), its new size WxH.
constexpr const char recording_header_mark[] = "# klonvara-input";

struct RecordingHeader {
    int32_t present;
    int32_t version;
    uint32_t seed;
    int32_t width;
    int32_t height;
    float dt;
    int32_t start_mode;        // -1: the title screen
    int32_t frames;
    uint32_t picture;
    // Version 2
    float mouse_sensitivity;
    int32_t pause_on_focus_loss;
    int32_t save_size;         // -1: the session started without a save file
    uint8_t save[64];          // its first bytes: the game's save is shorter
};

// The newest format; every older one still plays.
constexpr int32_t recording_format_version = 2;

// The header's line is written in this many characters and a line feed (version 1; version 2 has
// room for the save): it is reserved at the start of a recording and filled in at its end, padded with
// spaces.
constexpr size_t recording_header_width = 127;
constexpr size_t session_header_width = 383;

// The header line for header in its version's form, padded to its width, then a line feed.
void format_recording_header(const RecordingHeader* header, char* out, size_t capacity);

// FNV-1a over the back buffer's pixels, each as four bytes from the lowest.
uint32_t picture_fingerprint(const BackBuffer* buffer);

// A replay's settings and save in place of config.txt's and the save file's: while given is set,
// read_config applies mouse_sensitivity and pause_on_focus_loss (reading no file) and read_save_file
// reads save (none for a save_size of -1).
struct RecordedSettings {
    int32_t given;
    float mouse_sensitivity;
    int32_t pause_on_focus_loss;
    int32_t save_size;
    uint8_t save[sizeof RecordingHeader{}.save];
};
extern RecordedSettings recorded_settings;

// Makes the recording at path for the frame loop to fill (version 2), its header line kept free.
// Returns 0 when the file cannot be made. Before the first frame (run_frame_loop, or the browser's
// own frame, which calls the steps below itself).
int32_t start_session_record(const char* path);

// The frame loop's part, each a no-op without a recording. begin: after the clock is seeded, takes
// the seed, the back buffer's size and the save as read_save_file reads it. frame: before the game's
// call, the frame's line (motion, the events input_event kept, dt, a new back buffer's size), and the
// header as it stands (the frames so far, picture 0), so that a session the game never finished
// replays to its last line. end: after the last frame, the header with its last picture.
void begin_session_record(float first_dt);
void record_session_frame(const GameInput* input, float dt);
void finish_session_record();

// The header with the picture the frames recorded so far end on, the recording going on: between
// frames, for a copy taken of an unfinished session (the browser's save) to replay to its picture.
// A no-op without a recording.
void mark_session_record();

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

// The same rule, telling an unreadable token apart: 1 with the number in number, or 0 (number left as
// it was) for an empty token or one with any other character.
int32_t read_config_number(TextSpan token, float* number);

// Applies the settings in the text of a configuration file: mouse_sensitivity (clamped to
// 0.1 .. 10), windowed ("true" calls toggle_fullscreen once), lock_fps and pause_on_focus_loss
// ("true" or off), music_volume and sound_volume (clamped to 0 .. 1; a value that is no number
// leaves the volume as it was). A setting is its key, a separator token (any text) and the value
// token, or the key and the value joined by '=' in one or two tokens ("key=value", "key= value",
// "key =value"). A key without a value (at the end of the text, or where the next token is a key of
// its own) changes nothing. Each key's last value wins and is applied once, after the whole text is
// read. A UTF-8 byte-order mark at the start of the text is skipped.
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

// The same for the buffer's rows y0 .. y1-1 (counted from the bottom) alone, into the image's lines
// height-y1 .. height-1-y0, top line first: a band of the picture the moment it is drawn. Lines of
// other rows are not touched, so bands may be copied from several threads at once.
void copy_back_buffer_rows_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch, int32_t y0, int32_t y1);

// ---------------------------------------------------------------------------
// Sending a window only what changed

// Where a window keeps the picture it was last sent (an X server's window, say), presenting a frame
// needs only the parts that differ from the one before: on a still screen with a ball and a paddle
// moving that is a few per cent of it.

// The columns first .. end-1 of one line of a top-down image that a copy changed; end 0 for none.
struct ChangedSpan {
    int32_t first;
    int32_t end;
};

// Lines a changed copy keeps spans for: a taller picture is copied and sent whole.
constexpr int32_t max_tracked_lines = 8192;

// copy_back_buffer_rows_top_down that writes, on each line of rows y0 .. y1-1, only the columns that
// differ from what the image holds, and adds them to changed[line]: the span grows to cover the first
// and the last differing column (a span with end <= first holds none; a line that was the same keeps
// its span). The image ends exactly as the plain copy leaves it, whatever it held. A frame starts with
// every span empty, so a picture copied in two drawings keeps the changes of both. Lines and spans of
// other rows are not touched, so bands may be copied from several threads at once. changed holds a
// span for each of the image's lines.
void copy_changed_rows_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch, int32_t y0, int32_t y1,
                                ChangedSpan* changed);

// A rectangle of a top-down image: columns x .. x+width-1 of lines y .. y+height-1.
struct ImageRect {
    int32_t x, y, width, height;
};

// Frames over which the whole picture is sent again a slice at a time, whatever changed: a part of
// the window lost without the layer hearing of it is right again within this many frames.
constexpr int32_t picture_refresh_frames = 32;

// Lines that may lie unchanged between two changed ones of the same rectangle: one rectangle of a few
// extra lines costs less than two updates.
constexpr int32_t changed_line_gap = 8;

// The rectangles that carry a width x height frame's changes (changed, one span per line, as a
// changed copy left them) to a window holding the frame before, in top-to-bottom order: each run of
// changed lines (unchanged gaps of at most changed_line_gap lines inside) becomes one rectangle over
// the union of its columns, and frame number frame's refresh slice (the lines height x k / 32 ..
// height x (k + 1) / 32 - 1 for k = frame mod picture_refresh_frames) counts as changed across the
// whole width. Beyond capacity - 1 rectangles the last one takes every later change. Returns how
// many (0 for an empty picture or capacity below 1).
int32_t changed_rects(const ChangedSpan* changed, int32_t width, int32_t height, uint32_t frame, ImageRect* rects,
                      int32_t capacity);
