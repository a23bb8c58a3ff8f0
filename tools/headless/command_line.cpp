// The runner's command line: every option checked before anything runs.
#include "tools/headless/headless.h"

#include "game/game.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int32_t parse_integer(const char* text, int64_t lowest, int64_t highest, int64_t* out) {
    if (!text[0] || text[0] == ' ' || text[0] == '\t' || text[0] == '+') return 0;
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || value < lowest || value > highest) return 0;
    *out = value;
    return 1;
}

int32_t parse_size(const char* text, int32_t* width, int32_t* height) {
    const char* cross = strchr(text, 'x');
    if (!cross) return 0;
    char first[32];
    size_t length = (size_t)(cross - text);
    if (length == 0 || length >= sizeof first) return 0;
    memcpy(first, text, length);
    first[length] = 0;
    int64_t w = 0;
    int64_t h = 0;
    if (!parse_integer(first, 1, max_buffer_side, &w) || !parse_integer(cross + 1, 1, max_buffer_side, &h)) {
        return 0;
    }
    *width = (int32_t)w;
    *height = (int32_t)h;
    return 1;
}

int32_t parse_dt(const char* text, float* dt) {
    if (!text[0] || text[0] == ' ' || text[0] == '\t') return 0;
    char* end = nullptr;
    float value = strtof(text, &end);
    if (*end != 0 || !isfinite(value) || value <= 0 || value > max_frame_seconds) return 0;
    *dt = value;
    return 1;
}

// The options that stand alone, each turning one setting on.
static const struct {
    const char* name;
    int32_t RunOptions::*setting;
} switches[] = {
    {"--autoplay", &RunOptions::autoplay},
    {"--until-title", &RunOptions::until_title},
    {"--check", &RunOptions::check},
    {"--keep-going", &RunOptions::keep_going},
    {"--audio-thread", &RunOptions::audio_thread},
    {"--bands", &RunOptions::bands},
};

// The options that take the argument after them.
static const char* const value_options[] = {"--data", "--size", "--frames", "--dt", "--seed", "--input",
                                            "--start", "--shot", "--audio", "--record-input", "--world-pixel"};

// Turns the switch called name on; 0 when name is no switch.
static int32_t set_switch(RunOptions* options, const char* name) {
    for (const auto& s : switches) {
        if (strcmp(name, s.name) == 0) {
            options->*s.setting = 1;
            return 1;
        }
    }
    return 0;
}

static int32_t takes_value(const char* name) {
    for (const char* option : value_options) {
        if (strcmp(name, option) == 0) return 1;
    }
    return 0;
}

int32_t parse_run_options(int argc, char** argv, RunOptions* options, char* error, size_t error_capacity) {
    *options = RunOptions{};
    options->width = 1280;
    options->height = 720;
    options->frames = 1;
    options->dt = 1.0f / 60.0f;
    options->seed = 1;
    options->start_mode = -1;
    for (int i = 1; i < argc; i++) {
        const char* name = argv[i];
        if (set_switch(options, name)) continue;
        if (i + 1 >= argc) {
            if (takes_value(name)) {
                snprintf(error, error_capacity, "%s needs a value", name);
            } else {
                snprintf(error, error_capacity, "unknown option '%s'", name);
            }
            return 0;
        }
        const char* value = argv[i + 1];
        int64_t number = 0;
        if (strcmp(name, "--data") == 0) {
            if (!value[0]) {
                snprintf(error, error_capacity, "--data needs a folder");
                return 0;
            }
            options->data_folder = value;
        } else if (strcmp(name, "--size") == 0) {
            if (!parse_size(value, &options->width, &options->height)) {
                snprintf(error, error_capacity, "--size '%s' is not WxH with sides 1 .. %d", value,
                         max_buffer_side);
                return 0;
            }
            options->given |= GIVEN_SIZE;
        } else if (strcmp(name, "--frames") == 0) {
            if (!parse_integer(value, 1, INT32_MAX, &number)) {
                snprintf(error, error_capacity, "--frames '%s' is not a count of 1 or more", value);
                return 0;
            }
            options->frames = (int32_t)number;
            options->given |= GIVEN_FRAMES;
        } else if (strcmp(name, "--dt") == 0) {
            if (!parse_dt(value, &options->dt)) {
                snprintf(error, error_capacity, "--dt '%s' is not a number of seconds above 0 and up to %g",
                         value, (double)max_frame_seconds);
                return 0;
            }
            options->given |= GIVEN_DT;
        } else if (strcmp(name, "--seed") == 0) {
            // The generator never leaves a state of 0.
            if (!parse_integer(value, 1, UINT32_MAX, &number)) {
                snprintf(error, error_capacity, "--seed '%s' is not a number 1 .. 4294967295", value);
                return 0;
            }
            options->seed = (uint32_t)number;
            options->given |= GIVEN_SEED;
        } else if (strcmp(name, "--input") == 0) {
            options->input_path = value;
        } else if (strcmp(name, "--start") == 0) {
            if (!parse_integer(value, 0, mode_count - 1, &number)) {
                snprintf(error, error_capacity, "--start '%s' is not a mode 0 .. %d", value, (int)mode_count - 1);
                return 0;
            }
            options->start_mode = (int32_t)number;
            options->given |= GIVEN_START;
        } else if (strcmp(name, "--shot") == 0) {
            const char* colon = strchr(value, ':');
            char frame_text[32];
            size_t length = colon ? (size_t)(colon - value) : 0;
            if (!colon || length == 0 || length >= sizeof frame_text || !colon[1]) {
                snprintf(error, error_capacity, "--shot '%s' is not N:FILE", value);
                return 0;
            }
            memcpy(frame_text, value, length);
            frame_text[length] = 0;
            if (!parse_integer(frame_text, 1, INT32_MAX, &number)) {
                snprintf(error, error_capacity, "--shot '%s': the frame is not a number of 1 or more", value);
                return 0;
            }
            if (options->shot_count == max_shots) {
                snprintf(error, error_capacity, "more than %d --shot options", max_shots);
                return 0;
            }
            options->shots[options->shot_count++] = Shot{(int32_t)number, colon + 1};
        } else if (strcmp(name, "--audio") == 0) {
            options->audio_path = value;
        } else if (strcmp(name, "--record-input") == 0) {
            options->record_path = value;
        } else if (strcmp(name, "--world-pixel") == 0) {
            char* end = nullptr;
            float x = strtof(value, &end);
            float y = 0;
            int32_t good = end != value && *end == ',';
            if (good) {
                const char* y_text = end + 1;
                y = strtof(y_text, &end);
                good = end != y_text && *end == 0 && isfinite(x) && isfinite(y);
            }
            if (!good) {
                snprintf(error, error_capacity, "--world-pixel '%s' is not X,Y", value);
                return 0;
            }
            options->world_pixel = 1;
            options->world_point = Vec2{x, y};
        } else {
            snprintf(error, error_capacity, "unknown option '%s'", name);
            return 0;
        }
        i++;
    }
    return 1;
}

void apply_recording_header(RunOptions* options, const RecordingHeader* header) {
    if (!header->present) return;
    if (!(options->given & GIVEN_SIZE)) {
        options->width = header->width;
        options->height = header->height;
    }
    if (!(options->given & GIVEN_FRAMES)) options->frames = header->frames;
    if (!(options->given & GIVEN_DT)) options->dt = header->dt;
    if (!(options->given & GIVEN_SEED)) options->seed = header->seed;
    if (!(options->given & GIVEN_START)) options->start_mode = header->start_mode;
}

int32_t check_run_options(const RunOptions* options, char* error, size_t error_capacity) {
    if (options->audio_thread && (options->audio_path || options->autoplay)) {
        // The bot looks ahead by copying the voices, which the audio thread is mixing meanwhile.
        snprintf(error, error_capacity, "--audio-thread plays no sound to record and cannot run with %s",
                 options->audio_path ? "--audio" : "--autoplay (replay a recording of the bot with --input)");
        return 0;
    }
    for (int32_t s = 0; s < options->shot_count; s++) {
        if (options->shots[s].frame > options->frames) {
            snprintf(error, error_capacity, "--shot %d:%s comes after the last frame (%d)", options->shots[s].frame,
                     options->shots[s].path, options->frames);
            return 0;
        }
    }
    return 1;
}
