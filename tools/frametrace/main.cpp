// klonvara-frametrace: prints p50, p99 and the worst of each frame time in a frame trace, against its target.
#include "platform/layers.h"
#include "platform/system.h"

#include <stdio.h>

#include <string>
#include <vector>

// Loads a whole trace into one string, has read_frame_trace split it into a head and FrameTimes
// rows, and prints one table row per measured time. main leaves early when the trace cannot be
// measured, parsed or holds no frames, so print_row always gets at least one frame. Times stay in
// seconds until they are printed, and all three rows are held against the same target from the
// head.
static const char* usage =
    "usage: klonvara-frametrace TRACE\n"
    "\n"
    "TRACE is a file the game wrote with KLONVARA_FRAME_TRACE naming it. Prints the median (p50),\n"
    "p99 and worst time of the whole frame, the game's call and the presentation, in milliseconds,\n"
    "and how many frames took longer than the target (one refresh of the display).\n";

// One row of the table: the spread of one time of every frame.
static void print_row(const char* name, const std::vector<FrameTimes>& frames, float FrameTimes::*time, float limit) {
    // The member pointer picks one field, packed here into the plain float array that
    // spread_of_frame_times takes.
    std::vector<float> times;
    times.reserve(frames.size());
    for (const FrameTimes& frame : frames) times.push_back(frame.*time);
    FrameTimeSpread spread = spread_of_frame_times(times.data(), times.size(), limit);
    // The share divides by the frame count, so frames must not be empty; 3 of 200 over the limit
    // prints 1.5 %.
    printf("%-8s %9.3f %9.3f %9.3f %8u (%.1f %%)\n", name, spread.median * 1000.0f, spread.p99 * 1000.0f,
           spread.worst * 1000.0f, spread.over, 100.0 * spread.over / (double)times.size());
}

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is only read when it exists. Anything starting with
    // '-' counts as an option, never as a file name.
    if (argc != 2 || argv[1][0] == '-') {
        fputs(usage, argc == 2 && std::string(argv[1]) == "--help" ? stdout : stderr);
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    int64_t size = measure_file(argv[1], nullptr, 0);
    if (size < 0) {
        fprintf(stderr, "klonvara-frametrace: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((size_t)size, '\0');
    int64_t got = read_file_into(argv[1], &text[0], text.size());
    // A failed read leaves an empty text, and a short one drops the unfilled tail.
    text.resize(got > 0 ? (size_t)got : 0);
    // Every frame's line is longer than 6 bytes, so this many frames is room enough.
    std::vector<FrameTimes> frames(text.size() / 6 + 1);
    FrameTraceHead head = {};
    int64_t count = read_frame_trace(text.c_str(), &head, frames.data(), frames.size());
    if (count < 0) {
        fprintf(stderr, "klonvara-frametrace: %s is no frame trace\n", argv[1]);
        return 1;
    }
    if (count == 0) {
        fprintf(stderr, "klonvara-frametrace: %s holds no frames\n", argv[1]);
        return 1;
    }
    // Drops the spare slots: 600 bytes make 101, and unused zero rows would pull the median down.
    frames.resize((size_t)count);
    float target = head.target_frame_seconds;
    printf("%lld frames, target %.3f ms (%.0f Hz)", (long long)count, target * 1000.0f, 1.0f / target);
    if (head.dropped_frames) printf(", %llu more dropped from the trace", (unsigned long long)head.dropped_frames);
    printf("\n%-8s %9s %9s %9s %17s\n", "ms", "p50", "p99", "worst", "over the target");
    print_row("frame", frames, &FrameTimes::dt, target);
    print_row("game", frames, &FrameTimes::game, target);
    print_row("present", frames, &FrameTimes::present, target);
    return 0;
}
