// klonvara-headless: runs the real game frame by frame on a back buffer in memory, with scripted
// input, simulated time and an optional simulated sound device, and prints where the game ended up.
#include "tools/headless/headless.h"

#include "audio/audio.h"
#include "platform/game_files.h"
#include "game/game.h"
#include "tools/common/tooling.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char usage_text[] =
    "usage: klonvara-headless [--data DIR] [--size WxH] [--frames N] [--dt SECONDS] [--seed N]\n"
    "                         [--input FILE] [--start MODE] [--shot N:FILE]... [--audio FILE]\n"
    "                         [--autoplay] [--until-title] [--record-input FILE]\n"
    "\n"
    "Runs the real game frame by frame on a picture in memory and prints where it ended up.\n"
    "  --data DIR           the game's folder, holding data/assets.pak (default: this program's folder)\n"
    "  --size WxH           the back buffer's size in pixels (default 1280x720)\n"
    "  --frames N           frames to run (default 1)\n"
    "  --dt SECONDS         the time step of every frame, up to 0.1 (default 1/60)\n"
    "  --seed N             the game's random generator's seed, 1 .. 4294967295 (default 1)\n"
    "  --input FILE         scripted input: lines \"FRAME DX DY EVENTS\", events L l (left button down,\n"
    "                       up), E e (Escape down, up), R (Escape repeat) or - for none; '#' comments\n"
    "  --start MODE         leave the title screen for mode 0 .. 4 on the first frame, open or not\n"
    "  --shot N:FILE        write frame N as a PNG picture to FILE; may be given up to 64 times\n"
    "  --audio FILE         write the mixed sound of the run as a 44,100 Hz stereo WAV to FILE\n"
    "  --autoplay           the player bot moves the mouse and clicks\n"
    "  --until-title        end the run once the game is back on the title screen after play\n"
    "  --record-input FILE  write every frame's input, the bot's included, as a script to FILE\n"
    "  --help               print this help and exit\n";

[[noreturn]] static void usage_error(const char* message) {
    fprintf(stderr, "klonvara-headless: %s\n%s", message, usage_text);
    exit(2);
}

static int32_t fullscreen_toggles = 0;

static void count_fullscreen_toggle() { fullscreen_toggles++; }

// Like the game in its portable layout: the folder holding this program.
static int32_t use_own_folder() {
    char path[game_path_capacity];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0 || length >= (ssize_t)sizeof path - 1) return 0;
    path[length] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return 0;
    slash[1] = 0;
    return set_portable_game_files(&game_files, path);
}

// The sound side of the run: the real output loop on a device that plays 44,100 frames per
// simulated second, so voices advance and end exactly as the simulated time says. It runs with or
// without --audio, so a recording never changes what the game does.
struct RunSound {
    SimulatedSoundDevice device_state;
    SoundDevice device;
    uint64_t frames_played;
    int16_t played[2 * 8192];
    WavWriter wav;
    int32_t recording;
};

// Plays the device up to the end of frame frame_number: round(frames × dt × 44,100) frames in all.
static void play_sound_until(RunSound* sound, int32_t frame_number, float dt) {
    uint64_t until = (uint64_t)llround((double)frame_number * (double)dt * (double)sound_output_rate);
    while (sound->frames_played < until) {
        uint64_t left = until - sound->frames_played;
        uint32_t frames = left > 8192 ? 8192u : (uint32_t)left;
        run_simulated_sound_output(&sound->device_state, &sound_output, &sound->device, frames, sound->played);
        if (sound->recording) wav_append(&sound->wav, sound->played, frames);
        sound->frames_played += frames;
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
           save.modes[4].locked != 0, (double)mouse_sensitivity, lock_fps, fullscreen_toggles);
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage_text, stdout);
        return 0;
    }
    RunOptions options;
    char error[1400];
    if (!parse_run_options(argc, argv, &options, error, sizeof error)) usage_error(error);
    static InputScript script;  // kept for the whole run, like every start-up allocation
    if (options.input_path && !load_input_script(options.input_path, &script, error, sizeof error)) {
        usage_error(error);
    }
    if (options.data_folder) {
        if (!set_portable_game_files(&game_files, options.data_folder)) {
            usage_error("--data: the folder's path is too long");
        }
    } else if (!use_own_folder()) {
        fatal_error("cannot find the folder this program runs from; give it with --data");
    }

    back_buffer.width = options.width;
    back_buffer.height = options.height;
    back_buffer.pixels = (uint32_t*)calloc((size_t)options.width * (size_t)options.height, sizeof(uint32_t));
    if (!back_buffer.pixels) fatal_error("not enough memory for the back buffer");

    toggle_fullscreen = count_fullscreen_toggle;

    // Without workers the game's jobs run inline, as on a platform whose threads would not start.
    static WorkQueue jobs;
    job_queue = create_work_queue(&jobs, 2) ? &jobs : nullptr;

    static RunSound sound;
    init_sound_output(&sound_output);
    open_simulated_sound_device(&sound.device_state, &sound.device);
    if (options.audio_path) {
        if (!wav_begin(&sound.wav, options.audio_path)) {
            fprintf(stderr, "klonvara-headless: cannot create %s\n", options.audio_path);
            return 1;
        }
        sound.recording = 1;
    }

    random_state = options.seed;

    // The input of every frame, the bot's included, as a script that --input plays back.
    FILE* record = nullptr;
    if (options.record_path && !(record = fopen(options.record_path, "w"))) {
        fprintf(stderr, "klonvara-headless: cannot create %s\n", options.record_path);
        return 1;
    }

    static GameInput input;
    if (options.autoplay) autoplay_begin(options.seed);
    int32_t played = 0;
    int32_t next_script_line = 0;
    int32_t frames_run = 0;
    int32_t failures = 0;
    for (int32_t frame = 1; frame <= options.frames; frame++) {
        begin_input_frame(&input);
        input.mouse_dx = 0;
        input.mouse_dy = 0;
        char events[2 * sizeof script.frames[0].events] = "";
        if (next_script_line < script.count && script.frames[next_script_line].frame == frame) {
            const ScriptFrame& line = script.frames[next_script_line++];
            apply_script_events(&input, line.events);
            input.mouse_dx = line.dx;
            input.mouse_dy = line.dy;
            strcpy(events, line.events);
        }
        if (options.autoplay) {
            size_t used = strlen(events);
            autoplay_input(&input, options.dt, events + used, sizeof events - used);
        }
        if (record && (input.mouse_dx || input.mouse_dy || events[0])) {
            fprintf(record, "%d %d %d %s\n", frame, input.mouse_dx, input.mouse_dy, events[0] ? events : "-");
        }

        game_update_and_render(&input, options.dt);
        frames_run = frame;

        if (frame == 1) {
            // Every run hears and sees the same sounds, however fast the workers decode.
            wait_for_queue_idle(job_queue);
            if (running && options.start_mode >= 0) choose_mode((GameMode)options.start_mode);
        }

        for (int32_t s = 0; s < options.shot_count; s++) {
            if (options.shots[s].frame != frame) continue;
            if (!write_back_buffer_png(options.shots[s].path, &back_buffer)) {
                fprintf(stderr, "klonvara-headless: cannot write %s\n", options.shots[s].path);
                failures++;
            }
        }

        play_sound_until(&sound, frame, options.dt);
        total_time += options.dt;
        if (!running) break;
        played |= !game.on_title;
        if (options.until_title && played && game.on_title && game.transition_time <= 0) break;
    }

    for (int32_t s = 0; s < options.shot_count; s++) {
        if (options.shots[s].frame > frames_run) {
            fprintf(stderr, "klonvara-headless: no shot after frame %d: the game ended after frame %d\n",
                    options.shots[s].frame, frames_run);
        }
    }
    if (record && fclose(record) != 0) {
        fprintf(stderr, "klonvara-headless: cannot write %s\n", options.record_path);
        failures++;
    }
    if (sound.recording && !wav_finish(&sound.wav)) {
        fprintf(stderr, "klonvara-headless: cannot write %s\n", options.audio_path);
        failures++;
    }
    print_status(frames_run);
    return failures ? 1 : 0;
}
