// klonvara-headless: runs the real game on the headless platform with scripted input, the player bot
// and an optional recording of its pictures, its sound and its input, and prints where the game ended up.
#include "tools/headless/headless.h"

#include "game/game.h"
#include "platform/game_files.h"
#include "platform/headless/headless_layer.h"
#include "tools/common/tooling.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

[[noreturn]] static void usage_error(const char* message) {
    fprintf(stderr, "klonvara-headless: %s\n", message);
    print_run_usage(stderr);
    exit(2);
}

// Everything a run keeps between its frames.
struct Run {
    RunOptions options;
    InputScript script;
    int32_t next_script_line;
    FILE* record;            // the input of every frame, the bot's included, as a script --input plays
    WavWriter wav;
    int32_t recording_sound;
    int32_t played;          // the game has left the title screen at least once
    int32_t failures;        // files that could not be written, or a broken invariant
    InvariantWatch watch;
    int32_t broken_frames;   // frames after which an invariant did not hold
    int64_t first_resident;  // bytes resident after the first frame (--check)
    float frame_dt;          // the time step of the frame about to run
};

static Run run;

// --keep-going names this many broken frames on standard error, then only counts them.
constexpr int32_t named_broken_frames = 20;

// ---------------------------------------------------------------------------
// Before the frames

// A session played in a window brings its own settings and the save it started from: the replay
// plays with those, not with the folder's config.txt and save, and leaves the folder's save alone.
static void replay_the_sessions_settings(const RecordingHeader* header) {
    if (!header->present || header->version < 2) return;
    recorded_settings.given = 1;
    recorded_settings.mouse_sensitivity = header->mouse_sensitivity;
    recorded_settings.pause_on_focus_loss = header->pause_on_focus_loss;
    recorded_settings.save_size = header->save_size;
    if (header->save_size > 0) memcpy(recorded_settings.save, header->save, (size_t)header->save_size);
    game_files.save[0] = 0;
}

static void read_command_line(int argc, char** argv) {
    char error[1400];
    if (!parse_run_options(argc, argv, &run.options, error, sizeof error)) usage_error(error);
    if (run.options.input_path && !load_input_script(run.options.input_path, &run.script, error, sizeof error)) {
        usage_error(error);
    }
    apply_recording_header(&run.options, &run.script.header);
    if (!check_run_options(&run.options, error, sizeof error)) usage_error(error);
    if (run.options.data_folder) {
        if (!set_portable_game_files(&game_files, run.options.data_folder)) {
            usage_error("--data: the folder's path is too long");
        }
    } else {
        // Like the game in its portable layout: the folder holding this program, with the save and
        // config.txt in %APPDATA%\Klonvara\ when that folder cannot be written (the variable is
        // Windows' own; elsewhere it is unset and they stay beside the program).
        char folder[game_path_capacity];
        if (!program_folder(folder, sizeof folder)) {
            fatal_error("cannot find the folder this program runs from; give it with --data");
        }
        GameFileFacts facts = {};
        facts.program_folder = folder;
        facts.app_data = getenv("APPDATA");
        locate_game_files(&facts, &game_files);
    }
    replay_the_sessions_settings(&run.script.header);
}

static void open_recordings() {
    if (run.options.audio_path) {
        if (!wav_begin(&run.wav, run.options.audio_path)) {
            fprintf(stderr, "klonvara-headless: cannot create %s\n", run.options.audio_path);
            exit(1);
        }
        run.recording_sound = 1;
    }
    if (run.options.record_path) {
        // The header's line is kept free and filled in once the run has ended.
        char blank[recording_header_width + 2];
        memset(blank, ' ', recording_header_width);
        blank[recording_header_width] = '\n';
        blank[recording_header_width + 1] = 0;
        if (!(run.record = fopen(run.options.record_path, "w")) || fputs(blank, run.record) < 0) {
            fprintf(stderr, "klonvara-headless: cannot create %s\n", run.options.record_path);
            exit(1);
        }
    }
}

// ---------------------------------------------------------------------------
// Each frame

// The script's line for this frame, then the bot, then the record of what the frame got.
static void frame_input(void*, int32_t frame, GameInput* input) {
    char events[2 * sizeof run.script.frames[0].events] = "";
    run.frame_dt = run.options.dt;
    if (run.next_script_line < run.script.count && run.script.frames[run.next_script_line].frame == frame) {
        const ScriptFrame& line = run.script.frames[run.next_script_line++];
        if (line.width >= 0) resize_headless_buffer(line.width, line.height);
        if (line.dt > 0) run.frame_dt = line.dt;
        apply_input_events(input, line.events);
        input->mouse_dx = line.dx;
        input->mouse_dy = line.dy;
        strcpy(events, line.events);
    }
    if (run.options.autoplay) {
        size_t used = strlen(events);
        autoplay_input(input, run.options.dt, events + used, sizeof events - used);
    }
    if (run.record && (input->mouse_dx || input->mouse_dy || events[0])) {
        fprintf(run.record, "%d %d %d %s\n", frame, input->mouse_dx, input->mouse_dy, events[0] ? events : "-");
    }
}

// The first frame has loaded the game: --start chooses a mode as a click on the title would.
static void frame_drawn(void*, int32_t frame) {
    if (frame == 1 && running && run.options.start_mode >= 0) choose_mode((GameMode)run.options.start_mode);
    for (int32_t s = 0; s < run.options.shot_count; s++) {
        if (run.options.shots[s].frame != frame) continue;
        if (!write_back_buffer_png(run.options.shots[s].path, &back_buffer)) {
            fprintf(stderr, "klonvara-headless: cannot write %s\n", run.options.shots[s].path);
            run.failures++;
        }
    }
}

static float frame_dt(void*, int32_t) {
    return run.frame_dt;
}

static void sound_heard(void*, const int16_t* samples, uint32_t count) {
    if (run.recording_sound) wav_append(&run.wav, samples, count);
}

// --until-title: the run ends once the game is back on the title screen after play.
// --check: the game's invariants after every frame; the first one broken ends the run.
static int32_t go_on(void*, int32_t frame) {
    if (run.options.check) {
        char error[300];
        if (!check_game_invariants(&run.watch, !run.options.audio_thread, error, sizeof error)) {
            if (++run.broken_frames <= named_broken_frames) {
                fprintf(stderr, "klonvara-headless: after frame %d: %s\n", frame, error);
            }
            run.failures++;
            if (!run.options.keep_going) return 0;
        }
        if (frame == 1) run.first_resident = resident_memory_bytes();
    }
    run.played |= !game.on_title;
    return !(run.options.until_title && run.played && game.on_title && game.transition_time <= 0);
}

// ---------------------------------------------------------------------------
// After the frames

// The header of a recording of this run, as it ended.
// The runner's own recordings are of version 1: a fixed time step and the folder's own files.
static RecordingHeader header_of_run(int32_t frames_run) {
    RecordingHeader header = {};
    header.present = 1;
    header.version = 1;
    header.seed = run.options.seed;
    header.width = run.options.width;
    header.height = run.options.height;
    header.dt = run.options.dt;
    header.start_mode = run.options.start_mode;
    header.frames = frames_run;
    header.picture = picture_fingerprint(&back_buffer);
    return header;
}

// A replay with the recording's own settings ends after as many frames and with the same picture.
static void check_replay_end(int32_t frames_run) {
    const RecordingHeader& recorded = run.script.header;
    if (!recorded.present) return;
    RecordingHeader replayed = header_of_run(frames_run);
    if (replayed.seed != recorded.seed || replayed.width != recorded.width || replayed.height != recorded.height ||
        replayed.dt != recorded.dt || replayed.start_mode != recorded.start_mode) {
        return;  // other settings than the recording's: a run of its own
    }
    if (run.options.frames != recorded.frames) return;  // a part of the recording, or more than it
    if (replayed.frames != recorded.frames || replayed.picture != recorded.picture) {
        fprintf(stderr,
                "klonvara-headless: the replay of %s ended after frame %d with picture %08x; the recording "
                "ended after frame %d with picture %08x\n",
                run.options.input_path, replayed.frames, (unsigned)replayed.picture, recorded.frames,
                (unsigned)recorded.picture);
        run.failures++;
    }
}

static void close_recordings(int32_t frames_run) {
    for (int32_t s = 0; s < run.options.shot_count; s++) {
        if (run.options.shots[s].frame > frames_run) {
            fprintf(stderr, "klonvara-headless: no shot after frame %d: the game ended after frame %d\n",
                    run.options.shots[s].frame, frames_run);
        }
    }
    if (run.record) {
        char header[recording_header_width + 2];
        RecordingHeader facts = header_of_run(frames_run);
        format_recording_header(&facts, header, sizeof header);
        if (fflush(run.record) != 0 || fseek(run.record, 0, SEEK_SET) != 0 || fputs(header, run.record) < 0) {
            fprintf(stderr, "klonvara-headless: cannot write %s\n", run.options.record_path);
            run.failures++;
        }
    }
    if (run.record && fclose(run.record) != 0) {
        fprintf(stderr, "klonvara-headless: cannot write %s\n", run.options.record_path);
        run.failures++;
    }
    if (run.recording_sound && !wav_finish(&run.wav)) {
        fprintf(stderr, "klonvara-headless: cannot write %s\n", run.options.audio_path);
        run.failures++;
    }
}

static void print_status(int32_t frames_run) {
    int32_t alive = 0;
    for (int32_t i = 0; i < brick_slot_count; i++) alive += game.bricks[i].hits != 0;
    const SaveRecord& save = game.save_record;
    printf("frames=%d mode=%d on_title=%d lives=%d score=%d bricks=%d/%d best=%d,%d,%d,%d,%d "
           "locked=%d%d%d%d%d sensitivity=%g lock_fps=%d fullscreen_toggles=%d\n",
           frames_run, (int)game.mode, game.on_title, game.lives, game.score, alive, game.brick_count,
           save.modes[0].best_score, save.modes[1].best_score, save.modes[2].best_score,
           save.modes[3].best_score, save.modes[4].best_score, save.modes[0].locked != 0,
           save.modes[1].locked != 0, save.modes[2].locked != 0, save.modes[3].locked != 0,
           save.modes[4].locked != 0, (double)mouse_sensitivity, lock_fps, headless_fullscreen_toggles);
    fflush(stdout);
}

// The pixel of a world point in a picture of the run's size, through the game's own view, so that the
// scripts that look at screenshots never work out the view for themselves.
static void print_world_pixel() {
    uint32_t pixel = 0;   // the view reads only the buffer's size
    back_buffer = BackBuffer{run.options.width, run.options.height, &pixel};
    PixelRect at = world_rect_pixels(run.options.world_point, Vec2{0, 0});
    printf("%d %d\n", at.x0, run.options.height - 1 - at.y0);
}

int main(int argc, char** argv) {
    if (argc == 2 && is_help_option(argv[1])) {
        print_run_usage(stdout);
        return 0;
    }
    read_command_line(argc, argv);
    if (run.options.world_pixel) {
        print_world_pixel();
        return 0;
    }
    open_recordings();
    if (run.options.autoplay) autoplay_begin(run.options.seed);

    HeadlessSettings settings = {run.options.width, run.options.height, run.options.dt, run.options.seed,
                                 run.options.frames, run.options.audio_thread, run.options.bands};
    // Only a session's recording has a time step of its own for each frame.
    int32_t own_steps = run.script.header.present && run.script.header.version >= 2;
    HeadlessHooks hooks = {nullptr, frame_input, frame_drawn, sound_heard, go_on, own_steps ? frame_dt : nullptr};
    int32_t frames_run = run_headless(&settings, &hooks);

    check_replay_end(frames_run);
    close_recordings(frames_run);
    print_status(frames_run);
    if (run.options.check) {
        printf("checked=%d broken=%d resident_kib_first=%lld resident_kib_end=%lld\n", run.watch.frames_checked,
               run.broken_frames, (long long)(run.first_resident / 1024), (long long)(resident_memory_bytes() / 1024));
    }
    return run.failures ? 1 : 0;
}
