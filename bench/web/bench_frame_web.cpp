// Whole frames as WebAssembly, run under node: the frame benchmark's scenes at full HD and 4K, each
// game_update_and_render timed round by round against a memset of the same buffer, on one thread.
// One line per scene for scripts/bench_web.sh, which sets them beside the native frames.
#include "bench_screen.h"
#include "frame_scenes.h"

#include "platform/system.h"

#include <emscripten.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace {

// Rounds per scene and size; each round times the frame and the memset once, in an order that flips
// every round, so a machine that slows down or speeds up affects both alike.
constexpr int32_t rounds = 40;

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + (long)(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* pack = argc > 1 ? argv[1] : "assets.pak";
    use_generated_pack(pack);
    // One thread: the decoding jobs run inline at the first frame.
    job_queue = nullptr;
    random_state = 1;
    use_resolution(resolutions[0]);
    step();
    if (!asset_pack.bytes) {
        fprintf(stderr, "bench_frame_web: no pack at %s\n", pack);
        return 1;
    }
    build_scenes();
    find_heaviest_autoplay_frames(10800, 3);

    printf("%-44s %-10s %10s %10s %12s\n", "scene", "size", "frame ms", "memset ms", "x memset");
    for (const Resolution& r : resolutions) {
        use_resolution(r);
        for (const Scene* scene : scenes) {
            GameInput input;
            std::vector<double> frame_ms, memset_ms, ratios;
            for (int32_t round = 0; round < rounds; round++) {
                double taken[2] = {0, 0};   // the frame, the memset
                for (int32_t pass = 0; pass < 2; pass++) {
                    int32_t which = (pass + round) & 1;
                    if (which == 0) restore_scene(*scene, &input);
                    double start = emscripten_get_now();
                    if (which == 0) {
                        game_update_and_render(&input, frame_dt);
                    } else {
                        memset_back_buffer();
                    }
                    taken[which] = emscripten_get_now() - start;
                }
                frame_ms.push_back(taken[0]);
                memset_ms.push_back(taken[1]);
                if (taken[1] > 0) ratios.push_back(taken[0] / taken[1]);
            }
            printf("%-44s %-10s %10.3f %10.3f %11.2fx\n", scene->name.c_str(), r.name, median(frame_ms),
                   median(memset_ms), ratios.empty() ? 0.0 : median(ratios));
        }
    }
    return 0;
}
