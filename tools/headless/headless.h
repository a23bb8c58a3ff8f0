// The headless runner's own parts on top of the headless platform: its command line, input scripts,
// the player bot and the WAV writer.
#pragma once

#include "platform/layers.h"
#include "platform/system.h"

#include <stdint.h>

constexpr int32_t max_shots = 64;
constexpr int32_t max_buffer_side = 8192;

// One --shot N:FILE: the back buffer after frame N goes to a PNG file.
struct Shot {
    int32_t frame;
    const char* path;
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
    const char* record_path;   // null: the input is not written out
};

// Fills options from argv. On a bad option writes what is wrong into error and returns 0.
int32_t parse_run_options(int argc, char** argv, RunOptions* options, char* error, size_t error_capacity);

// The player bot of --autoplay. autoplay_begin once before the first frame (seed: the bot's own
// choices, never the game's generator); autoplay_input before every frame, after the script's input:
// it reads the game's state and writes the frame's mouse motion and button events, and appends the
// letters of those events (as a script writes them) to events, which holds capacity bytes.
void autoplay_begin(uint32_t seed);
void autoplay_input(GameInput* input, float dt, char* events, size_t capacity);

// The input of one frame that has any.
struct ScriptFrame {
    int32_t frame;             // counted from 1
    int32_t dx;
    int32_t dy;                // upwards
    char events[32];           // L l E R e, applied in order; empty for none
};

// A whole input script, in frame order.
struct InputScript {
    ScriptFrame* frames;
    int32_t count;
};

// Reads and checks the script at path. On a bad line or an unreadable file writes a message naming
// the line into error and returns 0. Allocates the script's table once.
int32_t load_input_script(const char* path, InputScript* script, char* error, size_t error_capacity);

// Applies one frame's events through the platform's input rules, in order.
void apply_script_events(GameInput* input, const char* events);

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
