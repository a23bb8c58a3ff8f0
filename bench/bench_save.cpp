// The save write against a 144 Hz frame: the whole crash-safe write, and what the frame pays now that a job writes it.
#include "platform/game_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

double percentile(std::vector<double> times, double p) {
    std::sort(times.begin(), times.end());
    size_t rank = (size_t)(p * (double)times.size() + 0.999999);
    return times[(rank < 1 ? 1 : rank) - 1];
}

}  // namespace

// Rounds alternate the two, so that both meet the same disk and the same load: each round one whole
// write on this thread, then one record handed to the job queue (its write is waited for outside the
// timing, as the frames that follow a clear would leave it time).
int main(int argc, char** argv) {
    int32_t rounds = argc > 1 ? atoi(argv[1]) : 200;
    if (rounds < 1) rounds = 1;
    char folder[] = "/tmp/klonvara_bench_save_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string path = std::string(folder) + "/save.klv";
    snprintf(game_files.save, sizeof game_files.save, "%s", path.c_str());
    static WorkQueue queue;
    if (create_work_queue(&queue, 2) == 0) return 1;
    job_queue = &queue;

    uint8_t record[44] = {1};
    std::vector<double> whole, on_frame;
    for (int32_t i = 0; i < rounds; i++) {
        record[8] = (uint8_t)i;
        double start = now_ms();
        write_file_replacing(path.c_str(), record, sizeof record);
        whole.push_back(now_ms() - start);
        start = now_ms();
        replace_save_file(record, sizeof record);
        on_frame.push_back(now_ms() - start);
        wait_for_queue_idle(&queue);
    }
    const double frame_144hz = 1000.0 / 144.0;
    printf("save write, %d rounds, against a 144 Hz frame (%.3f ms)\n", rounds, frame_144hz);
    printf("%-26s %9s %9s %9s %9s\n", "ms", "p50", "p90", "p99", "worst");
    for (auto row : {std::make_pair("whole write (this thread)", &whole),
                     std::make_pair("on the frame (job queue)", &on_frame)}) {
        const std::vector<double>& t = *row.second;
        printf("%-26s %9.4f %9.4f %9.4f %9.4f\n", row.first, percentile(t, 0.5), percentile(t, 0.9),
               percentile(t, 0.99), percentile(t, 1.0));
    }
    printf("whole write p50 = %.2f frames; on the frame p50 = %.4f of the whole write\n",
           percentile(whole, 0.5) / frame_144hz, percentile(on_frame, 0.5) / percentile(whole, 0.5));
    unlink(path.c_str());
    rmdir(folder);
    return 0;
}
