// The input script: one line per frame that has input, FRAME DX DY EVENTS, after the header line of a
// recording.
#include "tools/headless/headless.h"

#include "game/game.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Longest line the script may hold; anything longer is a mistake, not input.
constexpr size_t max_script_line = 256;

static int32_t script_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Cuts the next field off line; returns 0 when there is none.
static int32_t next_field(char** line, char** field) {
    char* at = *line;
    while (script_space(*at)) at++;
    if (!*at) return 0;
    *field = at;
    while (*at && !script_space(*at)) at++;
    if (*at) *at++ = 0;
    *line = at;
    return 1;
}

static const char header_mark[] = "# klonvara-input";

void format_recording_header(const RecordingHeader* header, char* out, size_t capacity) {
    char start[16];
    if (header->start_mode < 0) {
        snprintf(start, sizeof start, "title");
    } else {
        snprintf(start, sizeof start, "%d", (int)header->start_mode);
    }
    // Nine significant digits read back as the very same float.
    int length = snprintf(out, capacity, "%s version=%d seed=%u size=%dx%d dt=%.9g start=%s frames=%d picture=%08x",
                          header_mark, (int)recording_format_version, (unsigned)header->seed, (int)header->width,
                          (int)header->height, (double)header->dt, start, (int)header->frames,
                          (unsigned)header->picture);
    size_t used = length < 0 ? 0 : (size_t)length;
    while (used < recording_header_width && used + 2 < capacity) out[used++] = ' ';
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

// The header's fields after the mark: version first, then seed, size, dt, start, frames and picture.
static int32_t parse_header_line(char* line, RecordingHeader* header, char* error, size_t error_capacity) {
    static const char* const names[] = {"version", "seed", "size", "dt", "start", "frames", "picture"};
    constexpr int32_t name_count = (int32_t)(sizeof names / sizeof names[0]);
    char* rest = line + strlen(header_mark);
    char* field = nullptr;
    uint32_t seen = 0;
    while (next_field(&rest, &field)) {
        char* equals = strchr(field, '=');
        int32_t which = -1;
        if (equals) {
            *equals = 0;
            for (int32_t n = 0; n < name_count; n++) {
                if (strcmp(field, names[n]) == 0) which = n;
            }
        }
        if (which < 0) {
            snprintf(error, error_capacity, "header field '%s' is not one of version, seed, size, dt, start, frames, picture", field);
            return 0;
        }
        if (which > 0 && !(seen & 1)) {
            snprintf(error, error_capacity, "the header does not start with its format version");
            return 0;
        }
        const char* value = equals + 1;
        int64_t number = 0;
        int32_t good = 1;
        switch (which) {
        case 0:
            good = parse_integer(value, 1, INT32_MAX, &number);
            if (good && number != recording_format_version) {
                snprintf(error, error_capacity, "a recording of format version %lld; this runner reads version %d",
                         (long long)number, (int)recording_format_version);
                return 0;
            }
            break;
        case 1:
            good = parse_integer(value, 1, UINT32_MAX, &number);
            header->seed = (uint32_t)number;
            break;
        case 2: good = parse_size(value, &header->width, &header->height); break;
        case 3: good = parse_dt(value, &header->dt); break;
        case 4:
            if (strcmp(value, "title") == 0) {
                header->start_mode = -1;
            } else {
                good = parse_integer(value, 0, mode_count - 1, &number);
                header->start_mode = (int32_t)number;
            }
            break;
        case 5:
            good = parse_integer(value, 1, INT32_MAX, &number);
            header->frames = (int32_t)number;
            break;
        case 6: {
            char* end = nullptr;
            unsigned long picture = strtoul(value, &end, 16);
            good = strlen(value) == 8 && *end == 0;
            header->picture = (uint32_t)picture;
            break;
        }
        }
        if (!good) {
            snprintf(error, error_capacity, "header field %s has a bad value '%s'", field, value);
            return 0;
        }
        seen |= 1u << which;
    }
    for (int32_t n = 0; n < name_count; n++) {
        if (!(seen & (1u << n))) {
            snprintf(error, error_capacity, "the header has no %s", names[n]);
            return 0;
        }
    }
    header->present = 1;
    return 1;
}

// Checks one line into entry. Returns 0 with a reason in error when the line is bad.
static int32_t parse_script_line(char* line, int32_t previous_frame, ScriptFrame* entry, char* error,
                                 size_t error_capacity) {
    char* fields[5] = {};
    int32_t field_count = 0;
    char* rest = line;
    while (field_count < 5 && next_field(&rest, &fields[field_count])) field_count++;
    if (field_count != 4) {
        snprintf(error, error_capacity, "expected FRAME DX DY EVENTS, found %d field%s", field_count,
                 field_count == 1 ? "" : "s");
        return 0;
    }
    int64_t frame = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    if (!parse_integer(fields[0], 1, INT32_MAX, &frame)) {
        snprintf(error, error_capacity, "frame '%s' is not a number of 1 or more", fields[0]);
        return 0;
    }
    if (frame <= previous_frame) {
        snprintf(error, error_capacity, "frame %lld does not come after frame %d", (long long)frame,
                 previous_frame);
        return 0;
    }
    if (!parse_integer(fields[1], INT32_MIN, INT32_MAX, &dx) || !parse_integer(fields[2], INT32_MIN, INT32_MAX, &dy)) {
        snprintf(error, error_capacity, "motion '%s %s' is not two whole numbers of pixels", fields[1], fields[2]);
        return 0;
    }
    const char* events = fields[3];
    if (strcmp(events, "-") == 0) events = "";
    size_t length = strlen(events);
    if (length >= sizeof entry->events) {
        snprintf(error, error_capacity, "more than %d events in one frame", (int)sizeof entry->events - 1);
        return 0;
    }
    for (size_t i = 0; i < length; i++) {
        if (!strchr(input_event_letters, events[i])) {
            snprintf(error, error_capacity, "event '%c' is not one of L l E R e P p M m F (or - for none)", events[i]);
            return 0;
        }
    }
    entry->frame = (int32_t)frame;
    entry->dx = (int32_t)dx;
    entry->dy = (int32_t)dy;
    memcpy(entry->events, events, length + 1);
    return 1;
}

int32_t load_input_script(const char* path, InputScript* script, char* error, size_t error_capacity) {
    script->frames = nullptr;
    script->count = 0;
    script->header = RecordingHeader{};
    FILE* file = fopen(path, "rb");
    if (!file) {
        snprintf(error, error_capacity, "--input '%s' cannot be read", path);
        return 0;
    }
    int32_t capacity = 0;
    char line[max_script_line + 2];
    int32_t line_number = 0;
    int32_t previous_frame = 0;
    int32_t first_line = 1;   // the header may only be the first line that is not blank
    char reason[200];
    while (fgets(line, sizeof line, file)) {
        line_number++;
        size_t length = strlen(line);
        int32_t complete = length > 0 && line[length - 1] == '\n';
        if (!complete && !feof(file)) {
            snprintf(error, error_capacity, "%s line %d: longer than %d characters", path, line_number,
                     (int)max_script_line);
            fclose(file);
            return 0;
        }
        if (complete) line[--length] = 0;
        // Blank lines and lines starting with '#' are for the reader, but for a recording's header.
        char* first = line;
        while (script_space(*first)) first++;
        if (!*first) continue;
        int32_t is_header = first_line && strncmp(first, header_mark, sizeof header_mark - 1) == 0 &&
                            (first[sizeof header_mark - 1] == 0 || script_space(first[sizeof header_mark - 1]));
        first_line = 0;
        if (is_header) {
            if (!parse_header_line(first, &script->header, reason, sizeof reason)) {
                snprintf(error, error_capacity, "%s line %d: %s", path, line_number, reason);
                fclose(file);
                return 0;
            }
            continue;
        }
        if (*first == '#') continue;
        if (script->count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            ScriptFrame* grown = (ScriptFrame*)realloc(script->frames, sizeof(ScriptFrame) * (size_t)capacity);
            if (!grown) {
                snprintf(error, error_capacity, "%s: out of memory", path);
                fclose(file);
                return 0;
            }
            script->frames = grown;
        }
        if (!parse_script_line(line, previous_frame, &script->frames[script->count], reason, sizeof reason)) {
            snprintf(error, error_capacity, "%s line %d: %s", path, line_number, reason);
            fclose(file);
            return 0;
        }
        previous_frame = script->frames[script->count].frame;
        script->count++;
    }
    int32_t read_error = ferror(file);
    fclose(file);
    if (read_error) {
        snprintf(error, error_capacity, "--input '%s' cannot be read", path);
        return 0;
    }
    return 1;
}
