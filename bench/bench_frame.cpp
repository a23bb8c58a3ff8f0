// Whole frames at full-HD and 4K: scenes reached through the real game, each game_update_and_render timed
// round by round against a memset of the same buffer, on one thread and in bands on the two job workers,
// then where each frame's time goes.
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

// banded: the frame is drawn in bands on job_queue's workers, as the game draws it; 0: on one thread.
void run_scene(benchmark::State& state, const Scene* scene, const Resolution* r, int32_t banded) {
    use_resolution(*r);
    use_draw_bands(banded && job_queue ? lend_job_workers : nullptr, job_queue_workers, 0);
    time_against_baseline(
        state, [scene] { game_update_and_render(&replay_input, frame_dt); },
        memset_back_buffer, 1,
        [scene] { restore_scene(*scene, &replay_input); });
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

}  // namespace

int main(int argc, char** argv) {
    if (!read_benchmark_options(&argc, argv)) return 1;
    use_generated_pack(KLONVARA_BINARY_DIR "/bin/data/assets.pak");
    // The Ogg sounds decode on two workers at start-up, as in the game; the frames are timed once they are idle.
    static WorkQueue jobs;
    job_queue = create_work_queue(&jobs, 2) ? &jobs : nullptr;
    random_state = 1;
    step();
    if (job_queue) wait_for_queue_idle(job_queue);
    if (!asset_pack.bytes) {
        fprintf(stderr, "bench_frame: no generated pack under %s\n", KLONVARA_BINARY_DIR);
        return 1;
    }
    build_scenes();
    find_heaviest_autoplay_frames(10800, 3);

    for (const Resolution& r : resolutions) {
        for (const Scene* scene : scenes) {
            std::string name = scene->name + "/" + r.name;
            benchmark::RegisterBenchmark(name.c_str(), run_scene, scene, &r, 0)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/bands").c_str(), run_scene, scene, &r, 1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    RatioReporter reporter;
    run_benchmarks(&reporter);

    printf("\nWhole frame as a ratio to a memset of the same buffer, timed round by round: on one thread, and in\n"
           "bands on the main thread and %d job workers (the game's way for a buffer of 1280x720 or more):\n",
           job_queue ? job_queue_workers : 0);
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
    print_breakdown();
    return 0;
}
