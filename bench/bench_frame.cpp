// Whole frames at full-HD and 4K: scenes reached through the real game, each game_update_and_render timed
// round by round against a memset of the same buffer, on one thread and in bands on the job workers the
// game would start here (run it under taskset to see other processor counts), then where each frame's
// time goes.
#include "game/game.h"
#include "platform/game_files.h"
#include "tools/headless/headless.h"

#include "bench_screen.h"
#include "bench_support.h"
#include "frame_scenes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

GameInput replay_input;

// Bands of a banded frame: 0, as many as the game chooses; --bands=N asks for N.
int32_t band_count = 0;

// Threads lent to the bands: -1, as many as the game lends here; --helpers=N asks for N.
int32_t band_helpers = -1;

// Bands from now on as this run asks for them (banded 0: one thread).
void use_bands(int32_t banded) {
    int32_t helpers = band_helpers >= 0 ? band_helpers : job_queue ? job_queue->workers : 0;
    use_draw_bands(banded && job_queue ? lend_job_workers : nullptr, helpers, band_count);
}

// banded: the frame is drawn in bands on job_queue's workers, as the game draws it; 0: on one thread.
void run_scene(benchmark::State& state, const Scene* scene, const Resolution* r, int32_t banded) {
    use_resolution(*r);
    use_bands(banded);
    time_against_baseline(
        state, [scene] { game_update_and_render(&replay_input, frame_dt); },
        memset_back_buffer, 1,
        [scene] { restore_scene(*scene, &replay_input); });
    use_draw_bands(nullptr, 0, 0);
}

// A whole seeded game at full HD drawn in bands, against as many memsets as it has frames: the ratio
// is the average frame in memsets.
void run_seeded_game(benchmark::State& state, const SeededGame* played) {
    use_resolution(resolutions[0]);
    use_bands(1);
    time_against_baseline(
        state, [played] { replay_seeded_game(*played); },
        [played] {
            for (size_t i = 0; i < played->inputs.size(); i++) memset_back_buffer();
        },
        1, [played] { restore_game_snapshot(&played->start); });
    use_draw_bands(nullptr, 0, 0);
}

uint64_t tally_nanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

const char* const draw_kind_names[draw_kind_count] = {
    "fills", "translucent", "aa rects", "rotated", "rotated translucent", "bitmaps", "text and numbers",
};

// Where the time of each scene's frame goes: the drawing primitives by kind (outermost calls), and the
// rest of the frame (the game's own work and the primitives' call overhead).
void print_breakdown() {
    const int32_t repeats = 8;
    printf("\nWhere a frame's time goes (share of game_update_and_render, %d frames each):\n", repeats);
    printf("%-44s %-10s %9s", "scene", "size", "frame ms");
    for (int32_t k = 0; k < draw_kind_count; k++) printf(" %11.11s", draw_kind_names[k]);
    printf(" %11s\n", "the rest");
    for (const Resolution& r : resolutions) {
        use_resolution(r);
        for (const Scene* scene : scenes) {
            draw_tally = DrawTally{};
            uint64_t total = 0;
            for (int32_t i = 0; i < repeats; i++) {
                restore_scene(*scene, &replay_input);
                draw_tally_clock = tally_nanoseconds;
                uint64_t start = tally_nanoseconds();
                game_update_and_render(&replay_input, frame_dt);
                total += tally_nanoseconds() - start;
                draw_tally_clock = nullptr;
            }
            printf("%-44s %-10s %9.3f", scene->name.c_str(), r.name, 1e-6 * (double)total / repeats);
            uint64_t drawn = 0;
            for (int32_t k = 0; k < draw_kind_count; k++) {
                drawn += draw_tally.nanoseconds[k];
                printf(" %10.1f%%", 100.0 * (double)draw_tally.nanoseconds[k] / (double)total);
            }
            printf(" %10.1f%%\n", 100.0 * (double)(total - (drawn < total ? drawn : total)) / (double)total);
        }
    }
}

// Where a seeded game's frame goes, banded at full HD: the ends of the frames (finish_drawing: the
// bands, and the calling thread's wait for the last ones) against what comes before them on the main
// thread alone, split into the game's own work (the rest of the one-thread breakdown: the logic and
// the primitives' call overhead) and recording the draw steps (what the banded frame adds to that).
void print_seeded_breakdown() {
    if (seeded_games.empty()) return;
    printf("\nSeeded games at 1920x1080 in bands, per frame on average (ms):\n");
    printf("%-28s %7s %9s %12s %11s %9s %12s\n", "game", "frames", "frame", "game logic", "recording", "bands",
           "waiting");
    use_resolution(resolutions[0]);
    for (const SeededGame* played : seeded_games) {
        double frames = (double)played->inputs.size();
        use_bands(1);
        restore_game_snapshot(&played->start);
        band_tally = BandTally{};
        band_tally_clock = tally_nanoseconds;
        uint64_t start = tally_nanoseconds();
        replay_seeded_game(*played);
        double banded = 1e-6 * (double)(tally_nanoseconds() - start) / frames;
        band_tally_clock = nullptr;
        double finishing = 1e-6 * (double)band_tally.finishing_nanoseconds / frames;
        double waiting = 1e-6 * (double)band_tally.waiting_nanoseconds / frames;
        use_draw_bands(nullptr, 0, 0);

        restore_game_snapshot(&played->start);
        draw_tally = DrawTally{};
        draw_tally_clock = tally_nanoseconds;
        start = tally_nanoseconds();
        replay_seeded_game(*played);
        uint64_t total = tally_nanoseconds() - start;
        draw_tally_clock = nullptr;
        uint64_t drawn = 0;
        for (int32_t k = 0; k < draw_kind_count; k++) drawn += draw_tally.nanoseconds[k];
        double logic = 1e-6 * (double)(total - (drawn < total ? drawn : total)) / frames;
        double recording = banded - finishing - logic;
        printf("%-28s %7.0f %9.3f %12.3f %11.3f %9.3f %12.3f\n", played->name.c_str(), frames, banded, logic,
               recording > 0 ? recording : 0.0, finishing - waiting, waiting);
    }
}

// Takes this benchmark's own options, --bands=N and --helpers=N, off the command line.
void read_band_count(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strncmp(argv[i], "--bands=", 8) == 0) {
            band_count = atoi(argv[i] + 8);
        } else if (strncmp(argv[i], "--helpers=", 10) == 0) {
            band_helpers = atoi(argv[i] + 10);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    read_band_count(&argc, argv);
    if (!read_benchmark_options(&argc, argv)) return 1;
    use_generated_pack(KLONVARA_BINARY_DIR "/bin/data/assets.pak");
    // The job workers the game would start on this machine (or under this taskset); the Ogg sounds
    // decode on them at start-up, as in the game, and the frames are timed once they are idle.
    static WorkQueue jobs;
    job_queue = create_work_queue(&jobs, job_workers_for(processor_count())) ? &jobs : nullptr;
    random_state = 1;
    step();
    if (job_queue) wait_for_queue_idle(job_queue);
    if (!asset_pack.bytes) {
        fprintf(stderr, "bench_frame: no generated pack under %s\n", KLONVARA_BINARY_DIR);
        return 1;
    }
    build_scenes();
    find_heaviest_autoplay_frames(10800, 3);
    record_seeded_game("power_breakout_seed_13", MODE_POWER_BREAKOUT, 13, 1500);
    record_seeded_game("space_invaders_seed_13", MODE_SPACE_INVADERS, 13, 1500);

    for (const Resolution& r : resolutions) {
        for (const Scene* scene : scenes) {
            std::string name = scene->name + "/" + r.name;
            benchmark::RegisterBenchmark(name.c_str(), run_scene, scene, &r, 0)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/bands").c_str(), run_scene, scene, &r, 1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const SeededGame* played : seeded_games) {
        std::string name = played->name + "/" + resolutions[0].name + "/bands";
        benchmark::RegisterBenchmark(name.c_str(), run_seeded_game, played)->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    run_benchmarks(&reporter);

    printf("\nWhole frame as a ratio to a memset of the same buffer, timed round by round: on one thread, and in\n"
           "%s bands on the main thread and %d lent job workers (the game's way for a buffer of 1280x720 or more):\n",
           band_count > 0 ? std::to_string(band_count).c_str() : "the game's",
           band_helpers >= 0 ? band_helpers : job_queue ? job_queue->workers : 0);
    printf("%-44s %-10s %14s %10s %14s %10s %11s\n", "scene", "size", "one thread", "ms", "bands", "ms", "memset ms");
    for (const Resolution& r : resolutions) {
        for (const Scene* scene : scenes) {
            std::string name = scene->name + "/" + r.name;
            std::string banded = name + "/bands";
            if (reporter.ratio(name) <= 0 && reporter.ratio(banded) <= 0) continue;
            printf("%-44s %-10s %12.2fx %10.3f %12.2fx %10.3f %11.3f\n", scene->name.c_str(), r.name,
                   reporter.ratio(name), reporter.milliseconds(name), reporter.ratio(banded),
                   reporter.milliseconds(banded), 1000 * reporter.baseline_seconds(name));
        }
    }
    if (!seeded_games.empty()) {
        printf("\nSeeded games played by the bot at 1920x1080 in bands, the average frame against a memset:\n");
        for (const SeededGame* played : seeded_games) {
            std::string name = played->name + "/" + resolutions[0].name + "/bands";
            if (reporter.ratio(name) <= 0) continue;
            printf("%-44s %5zu frames %10.2fx %10.3f ms a frame\n", played->name.c_str(), played->inputs.size(),
                   reporter.ratio(name), reporter.milliseconds(name) / (double)played->inputs.size());
        }
    }
    print_seeded_breakdown();
    print_breakdown();
    return 0;
}
