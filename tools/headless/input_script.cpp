// The input script: one line per frame that has input, FRAME DX DY EVENTS, after the header line of a
// recording.
#include "tools/headless/headless.h"

#include "game/game.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Longest line the script may hold (a session's header, with its save, is the longest); anything
// longer is a mistake, not input.
constexpr size_t max_script_line = 512;

// '\r' counts as a space because the script is opened in binary mode, so the last field of a line
// ending in "\r\n" does not keep it. '\n' is missing here since load_input_script cuts it off
// first.
static int32_t script_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Cuts the next field off line; returns 0 when there is none.
static int32_t next_field(char** line, char** field) {
    // Works in place: a 0 is written after the field and *line moves past it, so "12 3 -4 Ll"
    // yields "12" and leaves "3 -4 Ll". Fields therefore point into the caller's buffer and last
    // only until it is reused.
    char* at = *line;
    while (script_space(*at)) at++;
    if (!*at) return 0;
    *field = at;
    while (*at && !script_space(*at)) at++;
    // At the end of the text there is nothing to step over, so at stays on the terminator and the
    // next call returns 0.
    if (*at) *at++ = 0;
    *line = at;
    return 1;
}

// A float as a recording writes it (nine significant digits, which read back as the same float), from
// lowest up to highest.
static int32_t parse_recorded_float(const char* text, float lowest, float highest, float* out) {
    char* end = nullptr;
    float value = strtof(text, &end);
    // The range test is written as a negated "inside" so that NaN fails it, since comparisons with
    // NaN are false.
    if (end == text || *end != 0 || !(value >= lowest && value <= highest)) return 0;
    *out = value;
    return 1;
}

// A save written as hex bytes, or "none".
static int32_t parse_recorded_save(const char* text, RecordingHeader* header) {
    if (strcmp(text, "none") == 0) {
        // -1 marks a recording made without a save, which stays distinct from a save of 0 bytes.
        header->save_size = -1;
        return 1;
    }
    size_t length = strlen(text);
    // Two digits make one byte, so an odd length is an error, and the limit keeps the loop inside
    // header->save. "0aff" becomes the bytes 10 and 255.
    if (length % 2 != 0 || length / 2 > sizeof header->save) return 0;
    for (size_t i = 0; i < length / 2; i++) {
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end = nullptr;
        unsigned long byte = strtoul(pair, &end, 16);
        // *end catches a bad second digit. The first needs its own test because strtoul would
        // accept a sign there, reading "+f" as 15.
        if (*end != 0 || !isxdigit((unsigned char)pair[0])) return 0;
        header->save[i] = (uint8_t)byte;
    }
    header->save_size = (int32_t)(length / 2);
    return 1;
}

// The header's fields after the mark: version first, then seed, size, dt, start, frames and picture;
// version 2 also the sensitivity, the focus pause and the save.
static int32_t parse_header_line(char* line, RecordingHeader* header, char* error, size_t error_capacity) {
    // A name's place in this list is also its case in the switch and its bit in seen, so the three
    // must change together. Fields from first_session_field on belong to version 2, and new ones
    // go at the end.
    static const char* const names[] = {"version", "seed",    "size",        "dt",         "start",
                                        "frames",  "picture", "sensitivity", "focus_pause", "save"};
    constexpr int32_t name_count = (int32_t)(sizeof names / sizeof names[0]);
    constexpr int32_t first_session_field = 7;
    char* rest = line + strlen(recording_header_mark);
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
        // A field without '=' leaves which at -1 and ends here too. The message lists the version
        // 2 names only once the header has said it is version 2.
        if (which < 0 || (which >= first_session_field && header->version < 2)) {
            snprintf(error, error_capacity, "header field '%s' is not one of version, seed, size, dt, start, frames, picture%s",
                     field, header->version >= 2 ? ", sensitivity, focus_pause, save" : "");
            return 0;
        }
        // Bit 0 of seen is the version. It has to come first because it decides which of the other
        // fields are allowed.
        if (which > 0 && !(seen & 1)) {
            snprintf(error, error_capacity, "the header does not start with its format version");
            return 0;
        }
        const char* value = equals + 1;
        int64_t number = 0;
        int32_t good = 1;
        // Several cases store their number even when good is 0. The test after the switch then
        // fails the whole header, and present is not set.
        switch (which) {
        case 0:
            good = parse_integer(value, 1, INT32_MAX, &number);
            // A well-formed but newer version gets a message of its own, as "bad value" would not
            // tell the user that the runner is too old for the recording.
            if (good && number > recording_format_version) {
                snprintf(error, error_capacity, "a recording of format version %lld; this runner reads versions 1 to %d",
                         (long long)number, (int)recording_format_version);
                return 0;
            }
            header->version = (int32_t)number;
            break;
        case 1:
            good = parse_integer(value, 1, UINT32_MAX, &number);
            header->seed = (uint32_t)number;
            break;
        case 2: good = parse_size(value, &header->width, &header->height); break;
        case 3: good = parse_dt(value, &header->dt); break;
        case 4:
            // The title screen is written as a word and stored as -1, the same value that
            // RunOptions::start_mode uses for it.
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
            // Exactly eight characters are wanted, leading zeros included, so "12ab" is refused
            // where "000012ab" is read.
            good = strlen(value) == 8 && *end == 0;
            header->picture = (uint32_t)picture;
            break;
        }
        case 7: good = parse_recorded_float(value, 0.1f, 10.0f, &header->mouse_sensitivity); break;
        case 8:
            good = parse_integer(value, 0, 1, &number);
            header->pause_on_focus_loss = (int32_t)number;
            break;
        case 9: good = parse_recorded_save(value, header); break;
        }
        if (!good) {
            snprintf(error, error_capacity, "header field %s has a bad value '%s'", field, value);
            return 0;
        }
        seen |= 1u << which;
    }
    // Version 1 needs bits 0 to 6 and version 2 needs bits 0 to 9. The first name without its bit
    // is the one reported.
    for (int32_t n = 0; n < (header->version >= 2 ? name_count : first_session_field); n++) {
        if (!(seen & (1u << n))) {
            snprintf(error, error_capacity, "the header has no %s", names[n]);
            return 0;
        }
    }
    // Set last, so that apply_recording_header never takes settings from a header that failed
    // halfway.
    header->present = 1;
    return 1;
}

// Checks one line into entry; version 2 lines may add the frame's dt and a resize. Returns 0 with a
// reason in error when the line is bad.
static int32_t parse_script_line(char* line, int32_t version, int32_t previous_frame, ScriptFrame* entry,
                                 char* error, size_t error_capacity) {
    // One slot more than the six fields a line may have, so that a surplus field is noticed.
    // Anything beyond the seventh is not cut off, and the message then says 7.
    char* fields[7] = {};
    int32_t field_count = 0;
    char* rest = line;
    while (field_count < 7 && next_field(&rest, &fields[field_count])) field_count++;
    int32_t most = version >= 2 ? 6 : 4;
    if (field_count < 4 || field_count > most) {
        snprintf(error, error_capacity, "expected FRAME DX DY EVENTS%s, found %d field%s",
                 version >= 2 ? " [DT [WxH]]" : "", field_count, field_count == 1 ? "" : "s");
        return 0;
    }
    // The table's memory comes from realloc and is not cleared, so the optional fields need their
    // "not given" values before the rest is read.
    entry->dt = 0;
    entry->width = -1;
    entry->height = -1;
    // The lower limit of parse_recorded_float includes 0, so 0 is refused separately. Unlike --dt,
    // a recorded step may be shorter than min_run_dt.
    if (field_count >= 5 && (!parse_recorded_float(fields[4], 0.0f, max_frame_seconds, &entry->dt) || entry->dt == 0)) {
        snprintf(error, error_capacity, "dt '%s' is not a time step above 0 and up to %g seconds", fields[4],
                 (double)max_frame_seconds);
        return 0;
    }
    // A side of 0 is allowed here, unlike in --size, so "0x0" is a valid resize.
    if (field_count == 6 && !parse_sides(fields[5], 0, &entry->width, &entry->height)) {
        snprintf(error, error_capacity, "size '%s' is not WxH with sides of 0 to %d", fields[5], (int)max_buffer_side);
        return 0;
    }
    int64_t frame = 0;
    int64_t dx = 0;
    int64_t dy = 0;
    if (!parse_integer(fields[0], 1, INT32_MAX, &frame)) {
        snprintf(error, error_capacity, "frame '%s' is not a number of 1 or more", fields[0]);
        return 0;
    }
    // previous_frame starts at 0, and each frame must be greater than the one before. This keeps
    // the table sorted with one entry per frame, and no sorting is needed.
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
    // "-" keeps the events column present on a line that only moves the mouse. Without it the line
    // would have three fields and be refused.
    if (strcmp(events, "-") == 0) events = "";
    size_t length = strlen(events);
    // events holds 64 bytes, so 63 letters fit beside the terminator.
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
    // The extra byte copies the terminator. For "-" that is the only byte copied.
    memcpy(entry->events, events, length + 1);
    return 1;
}

// The caller owns script->frames, which is null until the first frame line is read. A failure
// later in the file leaves the table allocated, with count telling how many frames passed the
// checks.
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
    // The two extra bytes are for the '\n' and the terminator, so a line of exactly 512 characters
    // still fits.
    char line[max_script_line + 2];
    int32_t line_number = 0;
    int32_t previous_frame = 0;
    int32_t first_line = 1;   // the header may only be the first line that is not blank
    char reason[200];
    while (fgets(line, sizeof line, file)) {
        line_number++;
        size_t length = strlen(line);
        int32_t complete = length > 0 && line[length - 1] == '\n';
        // A missing '\n' is fine on the last line of the file. Anywhere else it means fgets filled
        // the buffer first, so the line is too long and its rest would be read as a line of its
        // own.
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
        constexpr size_t mark_length = sizeof recording_header_mark - 1;
        // The mark must be followed by a space or the end of the line, so a longer word that
        // merely begins with it is not taken for a header.
        int32_t is_header = first_line && strncmp(first, recording_header_mark, mark_length) == 0 &&
                            (first[mark_length] == 0 || script_space(first[mark_length]));
        // Reached by the first line that is not blank, even a '#' comment, so a header further
        // down is no longer recognised as one.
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
            // The table grows by doubling: 64 entries at first, then 128 when the 65th frame
            // comes. Growing may move it, so pointers into it must not be kept while loading.
            capacity = capacity ? capacity * 2 : 64;
            // The result goes into grown first, because realloc returns null on failure and leaves
            // the old block in place. script->frames then still points to it.
            ScriptFrame* grown = (ScriptFrame*)realloc(script->frames, sizeof(ScriptFrame) * (size_t)capacity);
            if (!grown) {
                snprintf(error, error_capacity, "%s: out of memory", path);
                fclose(file);
                return 0;
            }
            script->frames = grown;
        }
        // The line is parsed straight into the next free entry, and count goes up only once it has
        // passed, so a bad line is never counted.
        if (!parse_script_line(line, script->header.version, previous_frame, &script->frames[script->count], reason,
                               sizeof reason)) {
            snprintf(error, error_capacity, "%s line %d: %s", path, line_number, reason);
            fclose(file);
            return 0;
        }
        previous_frame = script->frames[script->count].frame;
        script->count++;
    }
    // fgets returns null both at the end of the file and on a read error. ferror tells them apart
    // and must be asked before fclose, after which file can no longer be used.
    int32_t read_error = ferror(file);
    fclose(file);
    if (read_error) {
        snprintf(error, error_capacity, "--input '%s' cannot be read", path);
        return 0;
    }
    return 1;
}
