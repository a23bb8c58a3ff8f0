// The headless runner's own parts on top of the headless platform: its command line, input scripts,
// the player bot and the WAV writer.
#pragma once

#include "game/game.h"
#include "platform/layers.h"
#include "platform/system.h"

#include <stdint.h>
#include <stdio.h>

constexpr int32_t max_shots = 64;
constexpr int32_t max_buffer_side = 8192;

// One --shot N:FILE: the back buffer after frame N goes to a PNG file.
struct Shot {
    int32_t frame;
    const char* path;
};

// Options the command line gave, as bits of RunOptions::given: these win over a recording's header.
enum GivenOption : uint32_t {
    GIVEN_SIZE = 1u << 0,
    GIVEN_FRAMES = 1u << 1,
    GIVEN_DT = 1u << 2,
    GIVEN_SEED = 1u << 3,
    GIVEN_START = 1u << 4,
};

// The command line, checked. Pointers point into argv.
struct RunOptions {
    const char* data_folder;   // null: the runner's own folder
    int32_t width;
    int32_t height;
    int32_t frames;
    float dt;
    uint32_t seed;
    const char* input_path;    // null: no input
    int32_t start_mode;        // -1: stay on the title screen
    Shot shots[max_shots];
    int32_t shot_count;
    const char* audio_path;    // null: no sound is mixed
    int32_t autoplay;          // the player bot moves the mouse and clicks
    int32_t until_title;       // the run ends once the game is back on the title screen after play
    int32_t bands;             // large frames are drawn in bands on the job workers (same pictures)
    const char* record_path;   // null: the input is not written out
    int32_t world_pixel;       // print the pixel of world_point in a --size picture instead of running
    Vec2 world_point;
    int32_t check;             // the game's invariants are checked after every frame
    int32_t keep_going;        // a broken invariant is reported and the run goes on
    int32_t audio_thread;      // sound is mixed on a thread of its own to a device that plays nothing
    uint32_t given;            // GivenOption bits
};

// The shortest time step a run takes: a tenth of a millisecond, far shorter than any real clock's frame
// (a step near 0 makes the game's per-second rates of mouse motion overflow).
constexpr float min_run_dt = 0.0001f;

// Values as the command line and a recording's header write them, each the whole text: a decimal
// integer in lowest .. highest (no sign '+', no spaces); WxH with sides 1 .. max_buffer_side; seconds
// from min_run_dt up to max_frame_seconds. Each returns 0 for anything else.
int32_t parse_integer(const char* text, int64_t lowest, int64_t highest, int64_t* out);
int32_t parse_size(const char* text, int32_t* width, int32_t* height);
// WxH with sides smallest .. max_buffer_side (a recorded resize: 0 for a minimised window).
int32_t parse_sides(const char* text, int32_t smallest, int32_t* width, int32_t* height);
int32_t parse_dt(const char* text, float* dt);

// Fills options from argv, every option from one table. On a bad option (unknown, without its value,
// with a bad value, or --help among others) writes what is wrong into error and returns 0.
int32_t parse_run_options(int argc, char** argv, RunOptions* options, char* error, size_t error_capacity);

// 1 for --help or -h, which print the help when they are the only argument.
int32_t is_help_option(const char* argument);

// The usage lines and every option's help, from the same table.
void print_run_usage(FILE* out);

// The settings a header gives for every option the command line did not give.
void apply_recording_header(RunOptions* options, const RecordingHeader* header);

// Checks what can only be checked once every setting is known (a shot after the last frame).
int32_t check_run_options(const RunOptions* options, char* error, size_t error_capacity);

// The player bot of --autoplay. autoplay_begin once before the first frame (seed: the bot's own
// choices, never the game's generator); autoplay_input before every frame, after the script's input:
// it reads the game's state and writes the frame's mouse motion and button events, and appends the
// letters of those events (as a script writes them) to events, which holds capacity bytes.
void autoplay_begin(uint32_t seed);
void autoplay_input(GameInput* input, float dt, char* events, size_t capacity);

// The input of one frame that has any (every frame, in a session's recording).
struct ScriptFrame {
    int32_t frame;             // counted from 1
    int32_t dx;
    int32_t dy;                // upwards
    char events[64];           // input_event_letters, applied in order; empty for none
    float dt;                  // the frame's own time step (a session's recording); 0: the run's
    int32_t width;             // the back buffer's new size before the frame (a resize); -1: none
    int32_t height;
};

// A whole input script, in frame order.
struct InputScript {
    ScriptFrame* frames;
    int32_t count;
    RecordingHeader header;
};

// Reads and checks the script at path, its header line included (RecordingHeader, platform/layers.h:
// version 1 or 2; a frame's dt and size only in version 2). On a bad line or an unreadable file
// writes a message naming the line into error and returns 0. Allocates the script's table once.
int32_t load_input_script(const char* path, InputScript* script, char* error, size_t error_capacity);

// A 16-bit stereo 44,100 Hz WAV written as the run goes; the sizes are filled in at the end.
struct WavWriter {
    void* file;
    uint64_t frames;
    int32_t failed;
};

int32_t wav_begin(WavWriter* wav, const char* path);
void wav_append(WavWriter* wav, const int16_t* interleaved, uint32_t frame_count);
// Completes the header and closes the file. Returns 0 when anything could not be written.
int32_t wav_finish(WavWriter* wav);

// What --check keeps from one frame to the next: the save as it was.
struct InvariantWatch {
    int32_t frames_checked;
    SaveRecord memory_save;
    SaveRecord disk_save;      // the save file's record, once there is one
    int32_t disk_save_seen;
};

// Checks the game's state after a frame: every float finite, the balls in use and the paddle inside
// the arena, counters and ring indices in range, the voice pool and its free list whole
// (check_voice_pool; only while no sound thread runs), and the save, in memory and in its file, only
// ever opening modes and raising best scores since the frame before. Returns 0 and says what broke in error on a failure.
int32_t check_game_invariants(InvariantWatch* watch, int32_t check_voice_pool, char* error, size_t capacity);
