// The runner's command line: every option checked before anything runs.
#include "tools/headless/headless.h"

#include "game/game.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns the runner's arguments into a RunOptions and prints the help, both from the one table
// run_options. parse_run_options sets the defaults, looks up each argument with find_run_option,
// then either sets a switch through its member pointer or hands the next argument to the row's
// reader. Readers check the text with the parse functions here, and some of them set a bit in
// given. A recording's header goes in afterwards through apply_recording_header, which leaves
// settings with their bit set alone. check_run_options has to come last, as it compares the shots
// with the final frame count.
int32_t parse_integer(const char* text, int64_t lowest, int64_t highest, int64_t* out) {
    // strtoll itself would skip leading blanks and take a '+', so these are turned away first. A
    // '-' passes, as script motion may be negative.
    if (!text[0] || text[0] == ' ' || text[0] == '\t' || text[0] == '+') return 0;
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    // errno catches numbers too large for long long, which strtoll would otherwise clamp. The *end
    // test wants the whole text used up: "12a" stops at 'a', and a lone "-" has no digits, so end
    // stays on the '-'. *out is written only on success.
    if (errno != 0 || *end != 0 || value < lowest || value > highest) return 0;
    *out = value;
    return 1;
}

int32_t parse_sides(const char* text, int32_t smallest, int32_t* width, int32_t* height) {
    // The split is at the first 'x', so "1280x720" gives "1280" and "720". In "1x2x3" the second
    // part is "2x3", which parse_integer refuses.
    const char* cross = strchr(text, 'x');
    if (!cross) return 0;
    char first[32];
    size_t length = (size_t)(cross - text);
    // An empty first side fails here, and so does one of 32 characters or more, which would leave
    // no room in first for the terminator.
    if (length == 0 || length >= sizeof first) return 0;
    memcpy(first, text, length);
    first[length] = 0;
    int64_t w = 0;
    int64_t h = 0;
    // Both sides are parsed into locals before either result is stored, so a bad height leaves the
    // caller's width as it was.
    if (!parse_integer(first, smallest, max_buffer_side, &w) || !parse_integer(cross + 1, smallest, max_buffer_side, &h)) {
        return 0;
    }
    *width = (int32_t)w;
    *height = (int32_t)h;
    return 1;
}

int32_t parse_size(const char* text, int32_t* width, int32_t* height) {
    return parse_sides(text, 1, width, height);
}

int32_t parse_dt(const char* text, float* dt) {
    if (!text[0] || text[0] == ' ' || text[0] == '\t') return 0;
    char* end = nullptr;
    float value = strtof(text, &end);
    // isfinite turns away NaN, which would slip through both range tests because comparisons with
    // it are false. A number too large for a float comes back from strtof as infinity and fails
    // here too, so errno is not needed.
    if (*end != 0 || !isfinite(value) || value < min_run_dt || value > max_frame_seconds) return 0;
    *dt = value;
    return 1;
}

// ---------------------------------------------------------------------------
// The options, one row each: what the help says and how the value is read

// Reads the value of one option into options; on a bad value writes what is wrong into error, returns 0.
typedef int32_t (*ReadValue)(RunOptions* options, const char* value, char* error, size_t capacity);

static int32_t read_data(RunOptions* options, const char* value, char* error, size_t capacity) {
    // An empty folder is refused because null, not "", stands for the default folder. The pointer
    // itself is kept, so argv must outlive options.
    if (!value[0]) {
        snprintf(error, capacity, "--data needs a folder");
        return 0;
    }
    options->data_folder = value;
    return 1;
}

static int32_t read_size(RunOptions* options, const char* value, char* error, size_t capacity) {
    if (!parse_size(value, &options->width, &options->height)) {
        snprintf(error, capacity, "--size '%s' is not WxH with sides 1 .. %d", value, max_buffer_side);
        return 0;
    }
    // The bit is set only after a good value. Without it apply_recording_header would replace the
    // size with the recording's.
    options->given |= GIVEN_SIZE;
    return 1;
}

static int32_t read_frames(RunOptions* options, const char* value, char* error, size_t capacity) {
    int64_t number = 0;
    // The upper limit is INT32_MAX because the count is narrowed to int32_t below.
    if (!parse_integer(value, 1, INT32_MAX, &number)) {
        snprintf(error, capacity, "--frames '%s' is not a count of 1 or more", value);
        return 0;
    }
    options->frames = (int32_t)number;
    options->given |= GIVEN_FRAMES;
    return 1;
}

static int32_t read_dt(RunOptions* options, const char* value, char* error, size_t capacity) {
    if (!parse_dt(value, &options->dt)) {
        snprintf(error, capacity, "--dt '%s' is not a number of seconds from %g up to %g", value,
                 (double)min_run_dt, (double)max_frame_seconds);
        return 0;
    }
    options->given |= GIVEN_DT;
    return 1;
}

static int32_t read_seed(RunOptions* options, const char* value, char* error, size_t capacity) {
    // The generator never leaves a state of 0.
    int64_t number = 0;
    // UINT32_MAX fits in the int64_t that parse_integer fills, so the full range can be checked
    // before the cast.
    if (!parse_integer(value, 1, UINT32_MAX, &number)) {
        snprintf(error, capacity, "--seed '%s' is not a number 1 .. 4294967295", value);
        return 0;
    }
    options->seed = (uint32_t)number;
    options->given |= GIVEN_SEED;
    return 1;
}

// The path is kept as given, and nothing is opened here: a file that cannot be read is reported
// later by load_input_script. With no way to fail, the error parameters stay unnamed.
static int32_t read_input(RunOptions* options, const char* value, char*, size_t) {
    options->input_path = value;
    return 1;
}

static int32_t read_start(RunOptions* options, const char* value, char* error, size_t capacity) {
    int64_t number = 0;
    // The lowest mode is 0. The -1 that means the title screen is only the default and cannot be
    // typed as a value.
    if (!parse_integer(value, 0, mode_count - 1, &number)) {
        snprintf(error, capacity, "--start '%s' is not a mode 0 .. %d", value, (int)mode_count - 1);
        return 0;
    }
    options->start_mode = (int32_t)number;
    options->given |= GIVEN_START;
    return 1;
}

static int32_t read_shot(RunOptions* options, const char* value, char* error, size_t capacity) {
    // Only the first colon splits the value, so a path may hold more of them: "3:C:\a.png" is
    // frame 3 and the file C:\a.png.
    const char* colon = strchr(value, ':');
    char frame_text[32];
    size_t length = colon ? (size_t)(colon - value) : 0;
    // length is 0 when there is no colon, so the later tests never use a null pointer. ":a.png",
    // "3:" and a frame text of 32 characters or more fail here as well.
    if (!colon || length == 0 || length >= sizeof frame_text || !colon[1]) {
        snprintf(error, capacity, "--shot '%s' is not N:FILE", value);
        return 0;
    }
    memcpy(frame_text, value, length);
    frame_text[length] = 0;
    int64_t number = 0;
    if (!parse_integer(frame_text, 1, INT32_MAX, &number)) {
        snprintf(error, capacity, "--shot '%s': the frame is not a number of 1 or more", value);
        return 0;
    }
    // shots is a fixed array of max_shots entries. This test must come before the store below,
    // which advances the count: with 64 stored, the 65th is refused.
    if (options->shot_count == max_shots) {
        snprintf(error, capacity, "more than %d --shot options", max_shots);
        return 0;
    }
    options->shots[options->shot_count++] = Shot{(int32_t)number, colon + 1};
    return 1;
}

static int32_t read_audio(RunOptions* options, const char* value, char*, size_t) {
    options->audio_path = value;
    return 1;
}

static int32_t read_record(RunOptions* options, const char* value, char*, size_t) {
    options->record_path = value;
    return 1;
}

static int32_t read_world_pixel(RunOptions* options, const char* value, char* error, size_t capacity) {
    char* end = nullptr;
    float x = strtof(value, &end);
    float y = 0;
    // When strtof finds no number it leaves end at the start of the text, so ",5" fails here
    // instead of being read as 0,5.
    int32_t good = end != value && *end == ',';
    if (good) {
        const char* y_text = end + 1;
        y = strtof(y_text, &end);
        // The second number must run to the end of the text, so "1,2,3" fails at its second comma.
        // strtof accepts "inf" and "nan", hence the isfinite tests.
        good = end != y_text && *end == 0 && isfinite(x) && isfinite(y);
    }
    if (!good) {
        snprintf(error, capacity, "--world-pixel '%s' is not X,Y", value);
        return 0;
    }
    options->world_pixel = 1;
    options->world_point = Vec2{x, y};
    return 1;
}

// Where an option shows in the usage lines at the top of the help.
enum OptionUse : int32_t {
    USE_RUN = 0,            // in brackets on the run's usage line
    USE_RUN_REPEATED = 1,   // the same, followed by "..."
    USE_ALONE = 2,          // on a usage line of its own (below), or only in the list
};

// One option: a switch (value null) turns setting on; an option with a value is read by read.
struct RunOption {
    const char* name;
    const char* value;            // the value's name in the help; null for a switch
    ReadValue read;
    // A pointer to a member of RunOptions, applied to the options being filled. The field it names
    // must be an int32_t, and the switch sets it to 1.
    int32_t RunOptions::*setting;
    int32_t use;
    const char* help;             // the help's lines, '\n' between them
};

static const RunOption run_options[] = {
    {"--data", "DIR", read_data, nullptr, USE_RUN,
     "the game's folder, holding data/assets.pak (default: this program's folder, the save and\n"
     "config.txt in %APPDATA%\\Klonvara when it cannot be written)"},
    {"--size", "WxH", read_size, nullptr, USE_RUN, "the back buffer's size in pixels (default 1280x720)"},
    {"--frames", "N", read_frames, nullptr, USE_RUN, "frames to run (default 1)"},
    {"--dt", "SECONDS", read_dt, nullptr, USE_RUN,
     "the time step of every frame, from 0.0001 up to 0.1 (default 1/60)"},
    {"--seed", "N", read_seed, nullptr, USE_RUN,
     "the game's random generator's seed, 1 .. 4294967295 (default 1)"},
    {"--input", "FILE", read_input, nullptr, USE_RUN,
     "scripted input: lines \"FRAME DX DY EVENTS\", events L l (left button down,\n"
     "up), E e (Escape down, up), R (Escape repeat), P p (pause key down, up), M m\n"
     "(mute key down, up), F (the window loses the focus) or - for none; '#' comments"},
    {"--start", "MODE", read_start, nullptr, USE_RUN,
     "leave the title screen for mode 0 .. 4 on the first frame, open or not"},
    {"--shot", "N:FILE", read_shot, nullptr, USE_RUN_REPEATED,
     "write frame N as a PNG picture to FILE; may be given up to 64 times"},
    {"--audio", "FILE", read_audio, nullptr, USE_RUN,
     "write the mixed sound of the run as a 44,100 Hz stereo WAV to FILE"},
    {"--autoplay", nullptr, nullptr, &RunOptions::autoplay, USE_RUN, "the player bot moves the mouse and clicks"},
    {"--until-title", nullptr, nullptr, &RunOptions::until_title, USE_RUN,
     "end the run once the game is back on the title screen after play"},
    {"--record-input", "FILE", read_record, nullptr, USE_RUN,
     "write every frame's input, the bot's included, as a script to FILE, after a\n"
     "first line with the run's seed, size, dt, start and length: --input FILE\n"
     "alone plays it again and checks that it ends as the run did"},
    {"--check", nullptr, nullptr, &RunOptions::check, USE_RUN,
     "check the game's invariants after every frame (every value finite, the\n"
     "balls and the paddle inside the arena, counters in range, the voice pool\n"
     "whole, the save only opening modes and raising scores); stop at the first\n"
     "that fails, and print the resident memory after the first frame and at\n"
     "the end"},
    {"--keep-going", nullptr, nullptr, &RunOptions::keep_going, USE_RUN,
     "with --check: report each frame that breaks one (the first 20 in full) and\n"
     "run on; the count of such frames is printed at the end"},
    {"--audio-thread", nullptr, nullptr, &RunOptions::audio_thread, USE_RUN,
     "mix the sound on an audio thread of its own, as the game does, to a device\n"
     "that plays nothing; not with --audio or --autoplay"},
    {"--world-pixel", "X,Y", read_world_pixel, nullptr, USE_ALONE,
     "print the pixel \"COLUMN ROW\" (rows from the top, as picture files count\n"
     "them) where the game's view puts world point X,Y at rest, and exit"},
    {"--bands", nullptr, nullptr, &RunOptions::bands, USE_RUN,
     "draw frames of 1280x720 and larger in bands on the job workers (one per\n"
     "processor but one, at least two, at most seven), as the game does (the\n"
     "pictures are the same; one thread draws without it)"},
    {"--help", nullptr, nullptr, nullptr, USE_ALONE, "print this help and exit"},
};

// Names must match whole and in the same case, so "--size=800x600" is not found. The pointer
// returned is into the static table and stays valid.
static const RunOption* find_run_option(const char* name) {
    for (const RunOption& option : run_options) {
        if (strcmp(name, option.name) == 0) return &option;
    }
    return nullptr;
}

// "-h" is known only here and has no row in the table, so among other options parse_run_options
// reports it as unknown.
int32_t is_help_option(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

void print_run_usage(FILE* out) {
    // The run's usage line, wrapped under its first option so that no line is wider than this.
    const size_t usage_width = 99;
    const char* program = "usage: klonvara-headless";
    // "usage: klonvara-headless" is 24 characters, so indent is 25, the column where the first
    // option starts after its space. Wrapped lines start there too.
    size_t indent = strlen(program) + 1;
    size_t column = strlen(program);
    fputs(program, out);
    for (const RunOption& option : run_options) {
        if (option.use == USE_ALONE) continue;
        char item[64];
        snprintf(item, sizeof item, "[%s%s%s]%s", option.name, option.value ? " " : "",
                 option.value ? option.value : "", option.use == USE_RUN_REPEATED ? "..." : "");
        size_t length = strlen(item);
        // The 1 is the space before the item. At column 90 an item of 12 would end at 103, past
        // 99, and goes to a new line. The test against indent keeps the first item on the
        // program's own line, however long it is.
        if (column > indent && column + 1 + length > usage_width) {
            fprintf(out, "\n%*s", (int)indent, "");
            column = indent;
        } else {
            fputc(' ', out);
            column++;
        }
        fputs(item, out);
        column += length;
    }
    fputs("\n       klonvara-headless [--size WxH] --world-pixel X,Y\n\n"
          "Runs the real game frame by frame on a picture in memory and prints where it ended up.\n",
          out);
    // Then every option and its help, the help's lines in one column.
    const int help_column = 23;
    for (const RunOption& option : run_options) {
        char head[64];
        snprintf(head, sizeof head, "  %s%s%s", option.name, option.value ? " " : "", option.value ? option.value : "");
        fprintf(out, "%-*s", help_column, head);
        // Prints the help up to each '\n' and indents the next line to the same column. The text's
        // last line has no '\n' and ends the loop by the break, before another indent is written.
        for (const char* line = option.help; *line;) {
            const char* line_end = strchr(line, '\n');
            size_t length = line_end ? (size_t)(line_end - line) : strlen(line);
            fprintf(out, "%.*s\n", (int)length, line);
            if (!line_end) break;
            line = line_end + 1;
            fprintf(out, "%*s", help_column, "");
        }
    }
}

// Arguments are taken left to right, so a repeated option keeps its last value, while --shot adds
// one more entry each time. On failure options is left partly filled.
int32_t parse_run_options(int argc, char** argv, RunOptions* options, char* error, size_t error_capacity) {
    *options = RunOptions{};
    // These defaults set no bit in given, so a recording's header may still replace them, whereas
    // typing the same value as an option pins it.
    options->width = 1280;
    options->height = 720;
    options->frames = 1;
    options->dt = 1.0f / 60.0f;
    options->seed = 1;
    options->start_mode = -1;
    for (int i = 1; i < argc; i++) {
        const char* name = argv[i];
        const RunOption* option = find_run_option(name);
        if (!option) {
            snprintf(error, error_capacity, "unknown option '%s'", name);
            return 0;
        }
        if (option->setting) {
            options->*option->setting = 1;
            continue;
        }
        // Only --help has neither a setting nor a reader, so this is where it ends up when given
        // among other options.
        if (!option->read) {
            snprintf(error, error_capacity, "%s stands alone", name);
            return 0;
        }
        if (i + 1 >= argc) {
            snprintf(error, error_capacity, "%s needs a value", name);
            return 0;
        }
        // The next argument is taken as the value whatever it looks like: "--input --check" reads
        // a script named "--check" and does not turn the checks on.
        if (!option->read(options, argv[++i], error, error_capacity)) return 0;
    }
    return 1;
}

void apply_recording_header(RunOptions* options, const RecordingHeader* header) {
    // present is set only by a header that was read whole, so a script without one changes
    // nothing.
    if (!header->present) return;
    // Width and height share one bit and are replaced together, never one from each source.
    if (!(options->given & GIVEN_SIZE)) {
        options->width = header->width;
        options->height = header->height;
    }
    if (!(options->given & GIVEN_FRAMES)) options->frames = header->frames;
    if (!(options->given & GIVEN_DT)) options->dt = header->dt;
    if (!(options->given & GIVEN_SEED)) options->seed = header->seed;
    // The header's start_mode may be -1, so a recording that began on the title screen stays there
    // unless --start was given.
    if (!(options->given & GIVEN_START)) options->start_mode = header->start_mode;
}

// Call it after apply_recording_header: "--shot 500:a.png" alone fails against the default of 1
// frame, but passes once a header has set 600.
int32_t check_run_options(const RunOptions* options, char* error, size_t error_capacity) {
    if (options->audio_thread && (options->audio_path || options->autoplay)) {
        // The bot looks ahead by copying the voices, which the audio thread is mixing meanwhile.
        snprintf(error, error_capacity, "--audio-thread plays no sound to record and cannot run with %s",
                 options->audio_path ? "--audio" : "--autoplay (replay a recording of the bot with --input)");
        return 0;
    }
    for (int32_t s = 0; s < options->shot_count; s++) {
        // A shot of the last frame itself is allowed. With 10 frames, frame 10 passes and 11 does
        // not.
        if (options->shots[s].frame > options->frames) {
            snprintf(error, error_capacity, "--shot %d:%s comes after the last frame (%d)", options->shots[s].frame,
                     options->shots[s].path, options->frames);
            return 0;
        }
    }
    return 1;
}
