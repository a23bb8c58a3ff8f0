// The configuration file: a flat run of tokens where keys, each followed by a separator and a value,
// set the mouse sensitivity, windowed display, frame-rate locking, pausing on focus loss and the volumes.
#include "platform/game_files.h"
#include "platform/layers.h"

#include <string.h>

constexpr float min_mouse_sensitivity = 0.1f;
constexpr float max_mouse_sensitivity = 10.0f;

// Start-up memory for the file's text: the game allocates nothing later. One byte more than the
// bound tells a longer file from one that fills it exactly.
static char config_text[config_file_capacity + 1];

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

// The keys, by their place in ConfigSettings' order.
enum ConfigKey {
    CONFIG_NO_KEY,
    CONFIG_MOUSE_SENSITIVITY,
    CONFIG_WINDOWED,
    CONFIG_LOCK_FPS,
    CONFIG_PAUSE_ON_FOCUS_LOSS,
    CONFIG_MUSIC_VOLUME,
    CONFIG_SOUND_VOLUME,
    config_key_count
};

static const char* const config_key_names[config_key_count] = {
    "", "mouse_sensitivity", "windowed", "lock_fps", "pause_on_focus_loss", "music_volume", "sound_volume"};

// Which key a token starts a setting with: the key alone, or the key written together with '=' and
// maybe its value ("lock_fps=true", "lock_fps="), whose part after the '=' goes to *glued. Any other
// token, a longer name included ("mouse_sensitivityx"), starts none.
static ConfigKey setting_key(TextSpan token, int32_t* has_glued, TextSpan* glued) {
    for (int32_t key = CONFIG_MOUSE_SENSITIVITY; key < config_key_count; key++) {
        int64_t length = (int64_t)strlen(config_key_names[key]);
        if (token.length < length || memcmp(token.text, config_key_names[key], (size_t)length) != 0) continue;
        if (token.length == length) {
            *has_glued = 0;
            return (ConfigKey)key;
        }
        if (token.text[length] == '=') {
            *has_glued = 1;
            *glued = TextSpan{token.text + length + 1, token.length - length - 1};
            return (ConfigKey)key;
        }
    }
    return CONFIG_NO_KEY;
}

// Takes the next token as part of the setting being read, unless there is none or it starts a
// setting of its own: a key written without its value ("mouse_sensitivity 2" and then
// "lock_fps = false") must not swallow the next key. Returns 0, and takes nothing, then.
static int32_t take_setting_token(TextSpan* rest, TextSpan* token) {
    TextSpan after = *rest;
    TextSpan next = next_token(&after);
    int32_t has_glued = 0;
    TextSpan glued = {};
    if (next.length == 0 || setting_key(next, &has_glued, &glued) != CONFIG_NO_KEY) return 0;
    *token = next;
    *rest = after;
    return 1;
}

// The value of a setting whose key token has just been taken: a separator token (any text) and the
// value token, or one token when the '=' is written together with the key or the value
// ("key=value", "key= value", "key =value"). Returns 0 when the setting has no value.
static int32_t take_setting_value(TextSpan* rest, int32_t has_glued, TextSpan glued, TextSpan* value) {
    if (has_glued) {
        *value = glued;
        return glued.length > 0 || take_setting_token(rest, value);
    }
    TextSpan separator = {};
    if (!take_setting_token(rest, &separator)) return 0;
    if (separator.length > 1 && separator.text[0] == '=') {
        *value = TextSpan{separator.text + 1, separator.length - 1};
        return 1;
    }
    return take_setting_token(rest, value);
}

// What a file asks for. Each key's last value wins; a key the file never gives a value keeps what
// the game has.
struct ConfigSettings {
    int32_t given[config_key_count];
    TextSpan value[config_key_count];
};

// The UTF-8 byte-order mark some editors put at the start of a text file.
static const char utf8_byte_order_mark[] = "\xEF\xBB\xBF";

static ConfigSettings read_config_settings(TextSpan text) {
    ConfigSettings settings = {};
    TextSpan rest = text;
    // Only at the very start: without this the mark would glue itself to the first key.
    size_t mark_length = sizeof utf8_byte_order_mark - 1;
    if (rest.length >= (int64_t)mark_length && memcmp(rest.text, utf8_byte_order_mark, mark_length) == 0) {
        rest.text += mark_length;
        rest.length -= (int64_t)mark_length;
    }
    while (rest.length > 0) {
        int32_t has_glued = 0;
        TextSpan glued = {};
        ConfigKey key = setting_key(next_token(&rest), &has_glued, &glued);
        TextSpan value = {};
        if (key == CONFIG_NO_KEY || !take_setting_value(&rest, has_glued, glued, &value)) continue;
        // A volume that is no number is passed over, as if it were not written.
        float volume = 0;
        if ((key == CONFIG_MUSIC_VOLUME || key == CONFIG_SOUND_VOLUME) && !read_config_number(value, &volume)) continue;
        settings.given[key] = 1;
        settings.value[key] = value;
    }
    return settings;
}

// Once per key, after the whole file is read: however often a file repeats "windowed = true", the
// display switches at most once.
void apply_config(TextSpan text) {
    ConfigSettings settings = read_config_settings(text);
    if (settings.given[CONFIG_MOUSE_SENSITIVITY]) {
        float value = parse_config_number(settings.value[CONFIG_MOUSE_SENSITIVITY]);
        if (value < min_mouse_sensitivity) value = min_mouse_sensitivity;
        if (value > max_mouse_sensitivity) value = max_mouse_sensitivity;
        mouse_sensitivity = value;
    }
    if (settings.given[CONFIG_WINDOWED] && token_is(settings.value[CONFIG_WINDOWED], "true")) toggle_fullscreen();
    if (settings.given[CONFIG_LOCK_FPS]) lock_fps = token_is(settings.value[CONFIG_LOCK_FPS], "true") ? 1 : 0;
    if (settings.given[CONFIG_PAUSE_ON_FOCUS_LOSS]) {
        pause_on_focus_loss = token_is(settings.value[CONFIG_PAUSE_ON_FOCUS_LOSS], "true") ? 1 : 0;
    }
    if (settings.given[CONFIG_MUSIC_VOLUME]) apply_volume(settings.value[CONFIG_MUSIC_VOLUME], &music_volume);
    if (settings.given[CONFIG_SOUND_VOLUME]) apply_volume(settings.value[CONFIG_SOUND_VOLUME], &sound_volume);
}

// A file longer than the buffer is read up to it; the token the bound cuts through is left out with
// everything after it, so no value is read shortened.
void read_config() {
    if (recorded_settings.given) {
        mouse_sensitivity = recorded_settings.mouse_sensitivity;
        pause_on_focus_loss = recorded_settings.pause_on_focus_loss;
        return;
    }
    if (!game_files.config[0]) return;
    int64_t length = read_file_into(game_files.config, config_text, sizeof config_text);
    if (length <= 0) return;
    if (length > (int64_t)config_file_capacity) {
        length = (int64_t)config_file_capacity;
        while (length > 0 && !is_config_space(config_text[length])) length--;
    }
    apply_config(TextSpan{config_text, length});
}
