// The input script: one line per frame that has input, FRAME DX DY EVENTS.
#include "tools/headless/headless.h"

#include <errno.h>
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

static int32_t field_integer(const char* text, int64_t lowest, int64_t highest, int64_t* out) {
    if (text[0] == '+') return 0;
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno != 0 || value < lowest || value > highest) return 0;
    *out = value;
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
    if (!field_integer(fields[0], 1, INT32_MAX, &frame)) {
        snprintf(error, error_capacity, "frame '%s' is not a number of 1 or more", fields[0]);
        return 0;
    }
    if (frame <= previous_frame) {
        snprintf(error, error_capacity, "frame %lld does not come after frame %d", (long long)frame,
                 previous_frame);
        return 0;
    }
    if (!field_integer(fields[1], INT32_MIN, INT32_MAX, &dx) || !field_integer(fields[2], INT32_MIN, INT32_MAX, &dy)) {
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
        if (!strchr("LlERe", events[i])) {
            snprintf(error, error_capacity, "event '%c' is not one of L l E R e (or - for none)", events[i]);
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
    FILE* file = fopen(path, "rb");
    if (!file) {
        snprintf(error, error_capacity, "--input '%s' cannot be read", path);
        return 0;
    }
    int32_t capacity = 0;
    char line[max_script_line + 2];
    int32_t line_number = 0;
    int32_t previous_frame = 0;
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
        // Blank lines and lines starting with '#' are for the reader.
        char* first = line;
        while (script_space(*first)) first++;
        if (!*first || *first == '#') continue;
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

void apply_script_events(GameInput* input, const char* events) {
    for (const char* e = events; *e; e++) {
        switch (*e) {
        case 'L': left_button_event(input, 1); break;
        case 'l': left_button_event(input, 0); break;
        case 'E': escape_event(input, 1); break;
        case 'R': escape_event(input, 1); break;  // an auto-repeat is a press while held
        case 'e': escape_event(input, 0); break;
        }
    }
}
