// The frame trace: every frame's times kept in two chunks in memory and written as text by a job, and read back.
#include "platform/layers.h"
#include "platform/system.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>

// One frame's line: three times in milliseconds to the microsecond, and its end.
constexpr size_t frame_line_bytes = 3 * 12 + 1;

static struct {
    void* file;                                           // null: no trace
    FrameTimes chunks[2][frame_trace_chunk_frames];
    uint32_t filling;                                     // the chunk the frames go to
    uint32_t filled;                                      // frames in it
    uint32_t writing;                                     // 1 while a job writes the other chunk
    uint64_t dropped;                                     // frames that found both chunks taken
    char text[frame_trace_chunk_frames * frame_line_bytes];   // the writer's alone
} trace;

static const char trace_head_format[] = "klonvara frame trace\ntarget_ms %.3f\ngame_ms present_ms frame_ms\n";
static const char dropped_format[] = "dropped_frames %llu\n";

// Formats count frames into the writer's text and appends it to the file.
static void write_frames(const FrameTimes* frames, size_t count) {
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        int wrote = snprintf(trace.text + length, sizeof trace.text - length, "%.3f %.3f %.3f\n",
                             frames[i].game * 1000.0, frames[i].present * 1000.0, frames[i].dt * 1000.0);
        if (wrote > 0 && (size_t)wrote < sizeof trace.text - length) length += (size_t)wrote;
    }
    append_to_output_file(trace.file, trace.text, length);
}

static void write_chunk_job(WorkQueue*, void* frames, size_t count, void*) {
    write_frames((const FrameTimes*)frames, count);
    __atomic_store_n(&trace.writing, 0, __ATOMIC_RELEASE);
}

int32_t start_frame_trace(const char* path, float target_frame_seconds) {
    trace.file = nullptr;
    if (!path || !path[0]) return 0;
    void* file = create_output_file(path);
    if (!file) return 0;
    char head[sizeof trace_head_format + 32];
    int length = snprintf(head, sizeof head, trace_head_format, target_frame_seconds * 1000.0);
    append_to_output_file(file, head, length > 0 ? (size_t)length : 0);
    trace.file = file;
    trace.filling = 0;
    trace.filled = 0;
    trace.writing = 0;
    trace.dropped = 0;
    return 1;
}

// The full chunk goes to the writer and the other one fills, unless the writer still has it.
static int32_t hand_over_full_chunk() {
    if (__atomic_load_n(&trace.writing, __ATOMIC_ACQUIRE)) return 0;
    __atomic_store_n(&trace.writing, 1, __ATOMIC_RELAXED);
    push_work(job_queue, write_chunk_job, trace.chunks[trace.filling], trace.filled, nullptr);
    trace.filling ^= 1;
    trace.filled = 0;
    return 1;
}

void trace_frame(FrameTimes times) {
    if (!trace.file) return;
    if (trace.filled == frame_trace_chunk_frames && !hand_over_full_chunk()) {
        trace.dropped++;
        return;
    }
    trace.chunks[trace.filling][trace.filled++] = times;
}

void finish_frame_trace() {
    if (!trace.file) return;
    while (__atomic_load_n(&trace.writing, __ATOMIC_ACQUIRE)) sleep_milliseconds(1);
    write_frames(trace.chunks[trace.filling], trace.filled);
    if (trace.dropped) {
        char line[sizeof dropped_format + 24];
        int length = snprintf(line, sizeof line, dropped_format, (unsigned long long)trace.dropped);
        append_to_output_file(trace.file, line, length > 0 ? (size_t)length : 0);
    }
    close_output_file(trace.file);
    trace.file = nullptr;
}

// The next line of text, without its end; text moves past it. Null at the end of the text.
static const char* next_line(const char** text, char* line, size_t capacity) {
    if (!**text) return nullptr;
    const char* end = strchr(*text, '\n');
    size_t length = end ? (size_t)(end - *text) : strlen(*text);
    size_t kept = length < capacity - 1 ? length : capacity - 1;
    memcpy(line, *text, kept);
    line[kept] = 0;
    *text += end ? length + 1 : length;
    return line;
}

int64_t read_frame_trace(const char* text, FrameTraceHead* head, FrameTimes* frames, size_t capacity) {
    char line[128];
    float target_ms = 0;
    if (!next_line(&text, line, sizeof line) || strcmp(line, "klonvara frame trace") != 0) return -1;
    if (!next_line(&text, line, sizeof line) || sscanf(line, "target_ms %f", &target_ms) != 1) return -1;
    if (!next_line(&text, line, sizeof line)) return -1;
    head->target_frame_seconds = target_ms / 1000.0f;
    head->dropped_frames = 0;
    int64_t count = 0;
    while (next_line(&text, line, sizeof line)) {
        float game = 0, present = 0, dt = 0;
        unsigned long long dropped = 0;
        if (sscanf(line, "%f %f %f", &game, &present, &dt) == 3) {
            if ((size_t)count < capacity) frames[count] = {game / 1000.0f, present / 1000.0f, dt / 1000.0f};
            count++;
        } else if (sscanf(line, dropped_format, &dropped) == 1) {
            head->dropped_frames = dropped;
        }
    }
    return count;
}

FrameTimeSpread spread_of_frame_times(float* times, size_t count, float limit) {
    FrameTimeSpread spread = {};
    if (count == 0) return spread;
    std::sort(times, times + count);
    // Nearest rank: rank ceil(p x count), counted from 1.
    size_t median_rank = (count + 1) / 2;
    size_t p99_rank = (99 * count + 99) / 100;
    spread.median = times[median_rank - 1];
    spread.p99 = times[p99_rank - 1];
    spread.worst = times[count - 1];
    for (size_t i = 0; i < count; i++) spread.over += times[i] > limit;
    return spread;
}
