// The configuration file: a flat run of tokens where keys, each followed by a separator and a value,
// set the mouse sensitivity, windowed display, frame-rate locking, pausing on focus loss and the volumes.
#include "platform/game_files.h"
#include "platform/layers.h"

#include <string.h>

constexpr float min_mouse_sensitivity = 0.1f;
constexpr float max_mouse_sensitivity = 10.0f;

// Start-up memory for the file's text: the game allocates nothing later.
static char config_text[config_file_capacity];

static int32_t is_config_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static void skip_config_space(TextSpan* rest) {
    while (rest->length > 0 && is_config_space(rest->text[0])) {
        rest->text++;
        rest->length--;
    }
}

TextSpan next_token(TextSpan* rest) {
    skip_config_space(rest);
    TextSpan token = {rest->text, 0};
    while (rest->length > 0 && !is_config_space(rest->text[0])) {
        rest->text++;
        rest->length--;
        token.length++;
    }
    skip_config_space(rest);
    return token;
}

static int32_t token_is(TextSpan token, const char* word) {
    size_t length = strlen(word);
    return token.length == (int64_t)length && memcmp(token.text, word, length) == 0;
}

int32_t read_config_number(TextSpan token, float* number) {
    if (token.length == 0) return 0;
    float value = 0;
    float divisor = 0;
    for (int64_t i = 0; i < token.length; i++) {
        char c = token.text[i];
        if (c >= '0' && c <= '9') {
            float digit = (float)(c - '0');
            if (divisor == 0) {
                value = value * 10 + digit;
            } else {
                value = value + digit / divisor;
                divisor = divisor * 10;
            }
        } else if (c == '.' || c == ',') {
            // A second point starts the fraction again at tenths: 1.2.3 reads as 1.5.
            divisor = 10;
        } else {
            return 0;
        }
    }
    *number = value;
    return 1;
}

float parse_config_number(TextSpan token) {
    if (token.length == 0) return 0.0f;
    float value = 1.0f;
    read_config_number(token, &value);
    return value;
}

// A volume: a readable number held to 0 .. 1; anything else leaves the volume as it was.
static void apply_volume(TextSpan token, float* volume) {
    float value = 0;
    if (read_config_number(token, &value)) *volume = value < 1.0f ? value : 1.0f;
}

// The token after a key is its separator, whatever it says; the one after that is the value.
static TextSpan value_after_separator(TextSpan* rest) {
    next_token(rest);
    return next_token(rest);
}

// The UTF-8 byte-order mark some editors put at the start of a text file.
static const char utf8_byte_order_mark[] = "\xEF\xBB\xBF";

void apply_config(TextSpan text) {
    TextSpan rest = text;
    // Only at the very start: without this the mark would glue itself to the first key.
    size_t mark_length = sizeof utf8_byte_order_mark - 1;
    if (rest.length >= (int64_t)mark_length && memcmp(rest.text, utf8_byte_order_mark, mark_length) == 0) {
        rest.text += mark_length;
        rest.length -= (int64_t)mark_length;
    }
    while (rest.length > 0) {
        TextSpan token = next_token(&rest);
        if (token_is(token, "mouse_sensitivity")) {
            float value = parse_config_number(value_after_separator(&rest));
            if (value < min_mouse_sensitivity) value = min_mouse_sensitivity;
            if (value > max_mouse_sensitivity) value = max_mouse_sensitivity;
            mouse_sensitivity = value;
        } else if (token_is(token, "windowed")) {
            if (token_is(value_after_separator(&rest), "true")) toggle_fullscreen();
        } else if (token_is(token, "lock_fps")) {
            lock_fps = token_is(value_after_separator(&rest), "true") ? 1 : 0;
        } else if (token_is(token, "pause_on_focus_loss")) {
            pause_on_focus_loss = token_is(value_after_separator(&rest), "true") ? 1 : 0;
        } else if (token_is(token, "music_volume")) {
            apply_volume(value_after_separator(&rest), &music_volume);
        } else if (token_is(token, "sound_volume")) {
            apply_volume(value_after_separator(&rest), &sound_volume);
        }
    }
}

void read_config() {
    if (recorded_settings.given) {
        mouse_sensitivity = recorded_settings.mouse_sensitivity;
        pause_on_focus_loss = recorded_settings.pause_on_focus_loss;
        return;
    }
    if (!game_files.config[0]) return;
    int64_t length = read_file_into(game_files.config, config_text, sizeof config_text);
    if (length <= 0) return;
    apply_config(TextSpan{config_text, length});
}
