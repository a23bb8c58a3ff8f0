// Recordings: the header line every recording starts with, the picture fingerprint, and the record of
// a session played in a window, frame by frame, for the headless runner to play again.
#include "platform/layers.h"
#include "platform/system.h"

#include <stdio.h>
#include <string.h>

RecordedSettings recorded_settings = {};

void format_recording_header(const RecordingHeader* header, char* out, size_t capacity) {
    char start[16];
    if (header->start_mode < 0) {
        snprintf(start, sizeof start, "title");
    } else {
        snprintf(start, sizeof start, "%d", (int)header->start_mode);
    }
    // Nine significant digits read back as the very same float.
    int length = snprintf(out, capacity, "%s version=%d seed=%u size=%dx%d dt=%.9g start=%s frames=%d picture=%08x",
                          recording_header_mark, (int)header->version, (unsigned)header->seed, (int)header->width,
                          (int)header->height, (double)header->dt, start, (int)header->frames,
                          (unsigned)header->picture);
    size_t used = length < 0 ? 0 : (size_t)length;
    size_t width = recording_header_width;
    if (header->version >= 2 && used < capacity) {
        width = session_header_width;
        length = snprintf(out + used, capacity - used, " sensitivity=%.9g focus_pause=%d save=",
                          (double)header->mouse_sensitivity, (int)header->pause_on_focus_loss);
        used += length < 0 ? 0 : (size_t)length;
        if (header->save_size < 0) {
            length = snprintf(out + used, used < capacity ? capacity - used : 0, "none");
            used += length < 0 ? 0 : (size_t)length;
        }
        for (int32_t i = 0; i < header->save_size && used + 3 < capacity; i++) {
            snprintf(out + used, 3, "%02x", header->save[i]);
            used += 2;
        }
    }
    if (used >= capacity) used = capacity - 1;
    while (used < width && used + 2 < capacity) out[used++] = ' ';
    if (used + 1 < capacity) out[used++] = '\n';
    out[used < capacity ? used : capacity - 1] = 0;
}

uint32_t picture_fingerprint(const BackBuffer* buffer) {
    uint32_t hash = 2166136261u;
    size_t count = (size_t)buffer->width * (size_t)buffer->height;
    for (size_t i = 0; buffer->pixels && i < count; i++) {
        for (int32_t shift = 0; shift < 32; shift += 8) {
            hash ^= (buffer->pixels[i] >> shift) & 0xFF;
            hash *= 16777619u;
        }
    }
    return hash;
}

// ---------------------------------------------------------------------------
// A session being recorded

// The most events one frame's line keeps; a frame with more (dozens of clicks within one frame) keeps
// its first ones.
constexpr size_t max_frame_events = 63;

static struct {
    void* file;
    int32_t failed;
    int32_t frames;
    RecordingHeader header;
    char events[max_frame_events + 1];
    size_t event_count;
    // The back buffer the last line was recorded with: a new one is a resize.
    int32_t width;
    int32_t height;
    uint32_t* pixels;
} session;

static void write_session(const char* text, size_t size) {
    if (!session.failed && !append_to_output_file(session.file, text, size)) session.failed = 1;
}

// The header as the session stands: after every frame's line, so that a session the game never
// finished (a crash, a kill) still replays to its last line, and at the end with the last picture.
static void write_session_header(uint32_t picture) {
    RecordingHeader* header = &session.header;
    header->present = 1;
    header->frames = session.frames;
    header->picture = picture;
    header->mouse_sensitivity = mouse_sensitivity;
    header->pause_on_focus_loss = pause_on_focus_loss;
    char text[session_header_width + 2];
    format_recording_header(header, text, sizeof text);
    if (!session.failed && !write_output_file_start(session.file, text, strlen(text))) session.failed = 1;
}

int32_t start_session_record(const char* path) {
    session.file = create_output_file(path);
    if (!session.file) return 0;
    char blank[session_header_width + 1];
    memset(blank, ' ', session_header_width);
    blank[session_header_width] = '\n';
    write_session(blank, sizeof blank);
    return 1;
}

void input_event(GameInput* input, char letter) {
    char one[2] = {letter, 0};
    apply_input_events(input, one);
    if (session.file && session.event_count < max_frame_events) session.events[session.event_count++] = letter;
}

void begin_session_record(float first_dt) {
    if (!session.file) return;
    RecordingHeader* header = &session.header;
    header->version = recording_format_version;
    header->seed = random_state;
    header->width = back_buffer.width;
    header->height = back_buffer.height;
    header->dt = first_dt;
    header->start_mode = -1;
    int64_t size = read_save_file(header->save, sizeof header->save);
    header->save_size = size < 0 ? -1 : (int32_t)size;
    session.width = back_buffer.width;
    session.height = back_buffer.height;
    session.pixels = back_buffer.pixels;
}

void record_session_frame(const GameInput* input, float dt) {
    if (!session.file) return;
    session.frames++;
    session.events[session.event_count] = 0;
    char line[160];
    int length = snprintf(line, sizeof line, "%d %d %d %s %.9g", (int)session.frames, (int)input->mouse_dx,
                          (int)input->mouse_dy, session.event_count ? session.events : "-", (double)dt);
    size_t used = length < 0 ? 0 : (size_t)length;
    if (back_buffer.width != session.width || back_buffer.height != session.height ||
        back_buffer.pixels != session.pixels) {
        session.width = back_buffer.width;
        session.height = back_buffer.height;
        session.pixels = back_buffer.pixels;
        length = snprintf(line + used, sizeof line - used, " %dx%d", (int)back_buffer.width, (int)back_buffer.height);
        used += length < 0 ? 0 : (size_t)length;
    }
    line[used++] = '\n';
    write_session(line, used);
    session.event_count = 0;
    write_session_header(0);
}

void finish_session_record() {
    if (!session.file) return;
    write_session_header(picture_fingerprint(&back_buffer));
    close_output_file(session.file);
    session.file = nullptr;
    if (session.failed) fprintf(stderr, "klonvara: the recording could not be written whole\n");
}

void mark_session_record() {
    if (session.file) write_session_header(picture_fingerprint(&back_buffer));
}
