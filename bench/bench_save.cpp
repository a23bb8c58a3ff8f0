// The save write against a 144 Hz frame: what a frame pays now that a job writes the save, against the whole crash-safe write.
#include "platform/game_files.h"

#include "bench_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr double frame_144hz_ms = 1000.0 / 144.0;

WorkQueue writers;
uint8_t record[44] = {1};
uint8_t round_number = 0;

// The job: what the frame of a level clear pays, a record handed to the job queue. Before each call,
// untimed, the write of the one before finishes, as the frames after a clear leave it time to.
// The baseline: the whole write (fsync, rename, fsync of the folder) on this thread.
void run_save(benchmark::State& state) {
    time_against_baseline(
        state,
        [] { replace_save_file(record, sizeof record); },
        [] { write_file_replacing(game_files.save, record, sizeof record); }, 1,
        [] {
            wait_for_queue_idle(&writers);
            record[8] = ++round_number;
        });
    wait_for_queue_idle(&writers);
}

}  // namespace

int main(int argc, char** argv) {
    if (!read_benchmark_options(&argc, argv)) return 1;
    char folder[] = "/tmp/klonvara_bench_save_XXXXXX";
    if (!mkdtemp(folder) || create_work_queue(&writers, 2) != 2) {
        fprintf(stderr, "bench_save: no scratch folder or no workers\n");
        return 1;
    }
    job_queue = &writers;
    snprintf(game_files.save, sizeof game_files.save, "%s/save.klv", folder);

    benchmark::RegisterBenchmark("save_on_the_frame", run_save)->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    run_benchmarks(&reporter);

    double whole_ms = 1000.0 * reporter.baseline_seconds("save_on_the_frame");
    double frame_ms = reporter.milliseconds("save_on_the_frame");
    printf("\nThe save of a level clear, against a 144 Hz frame (%.3f ms), timed round by round:\n", frame_144hz_ms);
    printf("the whole write takes %.3f ms on average, %.2f frames; the frame now pays %.4f ms on average, and\n"
           "in the median round %.5f of the whole write\n",
           whole_ms, whole_ms / frame_144hz_ms, frame_ms, reporter.ratio("save_on_the_frame"));

    unlink(game_files.save);
    rmdir(folder);
    return 0;
}
