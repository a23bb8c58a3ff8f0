// The frame contract: everything that crosses between the platform layers and the game.
#pragma once

#include <stdint.h>
#include <stddef.h>

// A world position, half size or velocity: two 32-bit floats.
struct Vec2 {
    float x;
    float y;
};

// ---------------------------------------------------------------------------
// Input record

// One key or mouse button. A press made during this frame reads is_down and changed both 1.
struct Button {
    int32_t is_down;
    int32_t changed;
};

// Filled by the platform once per frame, read by the game. Deltas are raw pixels, y upwards.
struct GameInput {
    int32_t mouse_dx;
    int32_t mouse_dy;
    Button mouse_left;
    Button escape;
};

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
// Back buffer

// 0x00RRGGBB pixels, row 0 at the bottom, stride = width; exactly the client area's size.
struct BackBuffer {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
};

// The one back buffer: owned by the platform, replaced on every resize, drawn by the game.
extern BackBuffer back_buffer;

// ---------------------------------------------------------------------------
// Frame timing

// Longest time step the game is ever handed, in seconds.
constexpr float max_frame_seconds = 0.1f;

// 1 / refresh rate; a display that reports no usable rate (0 or 1 Hz) counts as 60 Hz.
float frame_seconds_for_refresh(int32_t refresh_hz);

// Seconds between two counter readings (unsigned difference), clamped to max_frame_seconds.
float measured_frame_seconds(uint64_t start, uint64_t now, float timer_frequency);

// Milliseconds the frame loop sleeps with lock_fps on: one less than what is left, 0 when 1 ms or less is left.
int32_t lock_fps_sleep_ms(float target_frame_seconds, float elapsed_seconds);

// ---------------------------------------------------------------------------
// The one call per frame

// Advances the game by dt seconds and draws the whole back buffer. The first call also loads the
// game's files and starts its voices.
void game_update_and_render(GameInput* input, float dt);

// Values shared by the platform and the game (main thread only).
extern int32_t running;            // the program ends when this is 0 at the end of a frame
extern float total_time;           // seconds of measured frames so far
extern int32_t lock_fps;           // sleep to the display's refresh
extern float mouse_sensitivity;    // 0.1 .. 10, applied by the game
extern int32_t cursor_captured;    // pointer warped to the centre every frame while set

// Switches between the decorated window and the borderless full-screen one. Each platform installs
// its own at start-up; the default does nothing (the headless runner counts calls instead).
extern void (*toggle_fullscreen)();

// ---------------------------------------------------------------------------
// Random numbers

// The one generator of the whole program: 32-bit xorshift (13, 17, 5). Seeded by the platform
// before the first frame; nothing draws from it before that.
extern uint32_t random_state;
uint32_t random_next();

// ---------------------------------------------------------------------------
// The game's files

#ifdef _WIN32
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

// Longest path of one of the game's files, terminator included.
constexpr size_t game_path_capacity = 1024;

// Where this run's files are: full paths, or paths relative to the working folder. An empty path
// is a file this run has no place for: it is never read and never written. The platform sets them
// before the first frame with the one rule of platform/game_files.h.
struct GameFiles {
    char pack[game_path_capacity];     // the asset pack, read at start
    char save[game_path_capacity];     // the save record, read at start and replaced at a clear
    char config[game_path_capacity];   // config.txt, read at start
};
extern GameFiles game_files;

// Makes each missing folder on the way to the file at path (the save's folder on its first
// write). Returns 1 when the file's folder exists afterwards, 0 when one could not be made.
int32_t make_folders_for_file(const char* path);

// The game cannot run: one clear message (stderr; a message box on Windows), then exit status 1.
[[noreturn]] void fatal_error(const char* message);

// ---------------------------------------------------------------------------
// Small files and the configuration file

// Reads the file at path into buffer. Returns the byte count, or -1 when the file cannot be opened
// or read. A file longer than capacity reads as its first capacity bytes.
int64_t read_file_into(const char* path, void* buffer, size_t capacity);

// Replaces the file at path with size bytes, crash-safe: the bytes go to path + ".new" in the same
// folder, reach the disk, and that file is renamed over path. Returns 1 on success; on any failure
// returns 0, the old file stays whole and the temporary file is removed.
int32_t write_file_replacing(const char* path, const void* bytes, size_t size);

// Makes the folder at path, only for its owner. Returns 1 when it is a folder afterwards (made now
// or there before), 0 when it cannot be made or something else is in its place.
int32_t make_folder(const char* path);

// A run of characters inside a buffer: no copy, no terminator.
struct TextSpan {
    const char* text;
    int64_t length;
};

// The configuration file is read into a static buffer of this size; a longer file is read up to it.
constexpr size_t config_file_capacity = 64 * 1024;

// Takes the next whitespace-separated token (space, tab, LF, CR) off the front of rest, and the
// whitespace after it. The token's length is 0 when rest held only whitespace.
TextSpan next_token(TextSpan* rest);

// A configuration number: digits, '.' or ',' as the decimal point; anything else gives 1; empty gives 0.
float parse_config_number(TextSpan token);

// Applies the settings in the text of a configuration file: mouse_sensitivity (clamped to
// 0.1 .. 10), windowed ("true" calls toggle_fullscreen once) and lock_fps ("true" or off). A UTF-8
// byte-order mark at the start of the text is skipped.
void apply_config(TextSpan text);

// Reads game_files.config and applies it; a missing or empty file changes nothing.
void read_config();

// ---------------------------------------------------------------------------
// Work queues

struct WorkQueue;

// A job: runs on a worker with the three values it was pushed with; what they mean is the job's own.
typedef void (*JobFunction)(WorkQueue* queue, void* data, size_t size, void* destination);

struct WorkQueueEntry {
    void* data;
    size_t size;
    void* destination;
    JobFunction job;
};

constexpr uint32_t work_queue_entries = 32;   // a ring: at most 31 jobs pending

// A ring of jobs served by worker threads that sleep on a semaphore. One producer thread.
struct WorkQueue {
    uint32_t read_index;      // next entry a worker takes; changed only by compare-and-swap
    uint32_t write_index;     // next entry the producer fills; published with release order
    WorkQueueEntry entries[work_queue_entries];
    void* semaphore;          // pushes not yet answered by a wake-up; at most the worker count
    uint32_t pushed_jobs;     // jobs pushed so far (producer only)
    uint32_t finished_jobs;   // jobs that have returned so far
};

// Zeroes queue, makes its semaphore (count 0, maximum thread_count) and starts thread_count
// detached workers on it. Returns the number of workers started: 0 means the queue is unusable
// (the caller then runs its jobs itself).
int32_t create_work_queue(WorkQueue* queue, int32_t thread_count);

// Adds a job and wakes a worker. Producer thread only. With 31 jobs already pending the producer
// runs this job itself, at once, so no job is ever lost or overwritten. A null queue runs the job
// at once on the calling thread.
void push_work(WorkQueue* queue, JobFunction job, void* data, size_t size, void* destination);

// A worker's loop: takes entries with a compare-and-swap on read_index and runs them; sleeps on the
// semaphore when the ring is empty or another worker won the entry. Never returns.
[[noreturn]] void worker_thread(WorkQueue* queue);

// Returns once every job pushed so far has finished (at once for a null queue). Producer thread.
// Never returns on a queue running a job that never ends, or on one without workers.
void wait_for_queue_idle(WorkQueue* queue);

// The game pushes its decoding jobs here; null when there is no queue (tests), and then the game's
// jobs run inline.
extern WorkQueue* job_queue;

// The queue whose one worker runs the sound output job forever.
extern WorkQueue audio_queue;

// The operating system's side of the queues (threads_win32.cpp, threads_posix.cpp).
void* create_work_semaphore(int32_t maximum);       // count 0; null on failure
int32_t release_work_semaphore(void* semaphore);    // count + 1; 0 (and no change) at the maximum
void wait_work_semaphore(void* semaphore);          // waits for a count above 0 and takes one
int32_t start_worker_thread(WorkQueue* queue);      // a detached thread running worker_thread; 0 on failure
void sleep_milliseconds(int32_t ms);                // 0 gives up the rest of the time slice

// ---------------------------------------------------------------------------
// Window layers with a relative pointer, a top-down screen image and a queued sound stream

// Pointer motion summed over one frame's events, for a layer whose captured pointer reports motion
// rather than a position. The first motion after a restart is dropped: it carries the jump from
// wherever the pointer was before the capture or the display switch.
struct PointerMotion {
    int32_t dx;          // pixels to the right
    int32_t dy;          // pixels upwards
    int32_t skip_next;   // 1: the next motion event is dropped
};

// One motion event: right and down in screen pixels (y downwards, as the event reports it).
void pointer_motion_event(PointerMotion* motion, int32_t right, int32_t down);

// The capture started again or the window changed display mode: sums 0, the next motion dropped.
void restart_pointer_motion(PointerMotion* motion);

// After the events: the frame's sums become mouse_dx and mouse_dy, and the sums start again at 0.
void take_pointer_motion(PointerMotion* motion, GameInput* input);

// Row line of the screen, counted from the top, in the bottom-up back buffer.
const uint32_t* back_buffer_screen_row(const BackBuffer* buffer, int32_t line);

// The back buffer copied 1:1 into a top-down 0x00RRGGBB image whose rows are pitch bytes apart,
// of the buffer's own size.
void copy_back_buffer_top_down(const BackBuffer* buffer, void* pixels, int32_t pitch);

struct SoundDevice;

// A sound stream that takes bytes only at its end and tells how many it still holds, not yet
// played (SDL's queued audio). append may refuse bytes; they are then simply not heard.
struct QueuedSoundStream {
    void* context;
    void (*append)(void* context, const void* bytes, uint32_t size);
    uint32_t (*held_bytes)(void* context);
};

constexpr uint32_t queued_sound_ring_bytes = 176400;   // one second of the output stream

// The output loop's ring over a queued stream: both cursors are where the stream has played to,
// the loop writes into the ring here and each unlock appends the written regions in order, so the
// stream holds about two write margins ahead of what it has played.
struct QueuedSoundDevice {
    QueuedSoundStream stream;      // filled by the platform before opening
    uint64_t handed_bytes;         // bytes appended to the stream since the start
    uint8_t ring[queued_sound_ring_bytes];
};

// Points device's cursors, lock and unlock at queued (whose stream is filled in); the clock and the
// sleep of device are the caller's to fill.
void open_queued_sound_device(QueuedSoundDevice* queued, SoundDevice* device);
