// The configuration file: tokens, the number reader, the keys and their clamps, the file read whole.
#include "platform/game_files.h"
#include "platform/layers.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

int32_t toggles = 0;
void count_toggle() { toggles++; }

struct ConfigOutcome {
    float sensitivity;
    int32_t lock;
    int32_t toggle_count;
    float music;
    float sound;
    int32_t pause_on_focus;
};

// Applies text starting from the values the game has when it reads the file.
ConfigOutcome apply_text(const std::string& text) {
    mouse_sensitivity = 1.0f;
    lock_fps = 1;
    music_volume = 1.0f;
    sound_volume = 1.0f;
    pause_on_focus_loss = 0;
    toggles = 0;
    void (*saved)() = toggle_fullscreen;
    toggle_fullscreen = count_toggle;
    apply_config(TextSpan{text.data(), (int64_t)text.size()});
    toggle_fullscreen = saved;
    ConfigOutcome outcome = {mouse_sensitivity, lock_fps, toggles, music_volume, sound_volume, pause_on_focus_loss};
    music_volume = 1.0f;
    sound_volume = 1.0f;
    pause_on_focus_loss = 0;
    return outcome;
}

}  // namespace

TEST(ConfigTokens, SplitOnTheFourWhitespaceBytesOnly) {
    std::string text = " \t\r\nalpha \xC3\xA9t\xC3\xA9\x0b\t\n";
    TextSpan rest = {text.data(), (int64_t)text.size()};
    TextSpan first = next_token(&rest);
    EXPECT_EQ(std::string(first.text, (size_t)first.length), "alpha");
    TextSpan second = next_token(&rest);  // high bytes and vertical tab belong to the token
    EXPECT_EQ(std::string(second.text, (size_t)second.length), "\xC3\xA9t\xC3\xA9\x0b");
    EXPECT_EQ(rest.length, 0);
    EXPECT_EQ(next_token(&rest).length, 0);
}

TEST(ConfigFile, SettingsAsWritten) {
    const struct {
        const char* text;
        float sensitivity;
        int32_t lock;
        int32_t toggle_count;
        float music = 1.0f;
        float sound = 1.0f;
        int32_t pause_on_focus = 0;
    } cases[] = {
        {"", 1.0f, 1, 0},
        {"mouse_sensitivity = 2.5", 2.5f, 1, 0},
        {"mouse_sensitivity = 2,5", 2.5f, 1, 0},
        {"mouse_sensitivity : 0.05", 0.1f, 1, 0},
        {"mouse_sensitivity = 25", 10.0f, 1, 0},
        {"mouse_sensitivity = -2", 1.0f, 1, 0},
        {"mouse_sensitivity = 2e1", 1.0f, 1, 0},
        {"mouse_sensitivity = 1.2.3", 1.5f, 1, 0},
        {"mouse_sensitivity = .", 0.1f, 1, 0},
        // A key without a value changes nothing, at the end of the file or before another key.
        {"lock_fps = false mouse_sensitivity", 1.0f, 0, 0},
        {"mouse_sensitivity = 2 mouse_sensitivity", 2.0f, 1, 0},
        {"mouse_sensitivity=", 1.0f, 1, 0},
        {"lock_fps = false lock_fps =", 1.0f, 0, 0},
        {"mouse_sensitivity = lock_fps=false", 1.0f, 0, 0},
        {"windowed = mouse_sensitivity = 3", 3.0f, 1, 0},
        // The token right after the key is taken as the separator, the next token as the value.
        {"mouse_sensitivity 3 7", 7.0f, 1, 0},
        {"mouse_sensitivity 3\n", 1.0f, 1, 0},
        {"mouse_sensitivity 2\nlock_fps = false", 1.0f, 0, 0},
        {"mouse_sensitivity\n=\n2", 2.0f, 1, 0},
        // The '=' written together with the key, the value or both.
        {"mouse_sensitivity=2", 2.0f, 1, 0},
        {"mouse_sensitivity= 2", 2.0f, 1, 0},
        {"mouse_sensitivity =2", 2.0f, 1, 0},
        {"mouse_sensitivity=0,5 lock_fps=false windowed=true", 0.5f, 0, 1},
        {"mouse_sensitivityx=2 Mouse_sensitivity=2", 1.0f, 1, 0},
        {"mouse_sensitivity:2", 1.0f, 1, 0},
        {"lock_fps = true", 1.0f, 1, 0},
        {"lock_fps = TRUE", 1.0f, 0, 0},
        {"lock_fps = 1", 1.0f, 0, 0},
        {"lock_fps = false lock_fps = true", 1.0f, 1, 0},
        {"lock_fps=true", 1.0f, 1, 0},
        {"lock_fps=false", 1.0f, 0, 0},
        {"windowed = true", 1.0f, 1, 1},
        {"windowed = yes", 1.0f, 1, 0},
        // Each key's last value wins, applied once after the whole file.
        {"windowed = true\r\nwindowed = true\r\n", 1.0f, 1, 1},
        {"windowed = true windowed = no", 1.0f, 1, 0},
        {"windowed = no windowed = true", 1.0f, 1, 1},
        {"mouse_sensitivity = 4 mouse_sensitivity = 0,5", 0.5f, 1, 0},
        // No comments: a key on a line that starts with a hash is still a key.
        {"# lock_fps = off\n#mouse_sensitivity = 4", 1.0f, 0, 0},
        {"Mouse_Sensitivity = 4 mouse_sensitivityx = 4", 1.0f, 1, 0},
        {"junk windowed = true mouse_sensitivity = 0,5 lock_fps = no", 0.5f, 0, 1},
        // A UTF-8 byte-order mark before the first key, as some editors write one; only there.
        {"\xEF\xBB\xBFlock_fps = false", 1.0f, 0, 0},
        {"\xEF\xBB\xBF", 1.0f, 1, 0},
        {"\xEF\xBB\xBF\xEF\xBB\xBFlock_fps = false", 1.0f, 1, 0},
        {"\xEF\xBBlock_fps = false", 1.0f, 1, 0},
        {"windowed = true \xEF\xBB\xBFlock_fps = false", 1.0f, 1, 1},
        // Pausing when the window loses the focus: only "true" turns it on.
        {"pause_on_focus_loss = true", 1.0f, 1, 0, 1.0f, 1.0f, 1},
        {"pause_on_focus_loss = yes", 1.0f, 1, 0, 1.0f, 1.0f, 0},
        {"pause_on_focus_loss = true pause_on_focus_loss = false", 1.0f, 1, 0, 1.0f, 1.0f, 0},
        // The volumes: held to 0 .. 1; a value that is no number (or none at all) is passed over, as if
        // it were not written, so an earlier readable one stands.
        {"music_volume = 0.5 sound_volume = 0,25", 1.0f, 1, 0, 0.5f, 0.25f},
        {"music_volume = 0 sound_volume = 0", 1.0f, 1, 0, 0.0f, 0.0f},
        {"music_volume = 1 sound_volume = 1", 1.0f, 1, 0, 1.0f, 1.0f},
        {"music_volume = 7 sound_volume = 1.5", 1.0f, 1, 0, 1.0f, 1.0f},
        {"music_volume = -0.5 sound_volume = loud", 1.0f, 1, 0, 1.0f, 1.0f},
        {"music_volume = 0.3 music_volume = half", 1.0f, 1, 0, 0.3f, 1.0f},
        {"sound_volume = 0.2 sound_volume", 1.0f, 1, 0, 1.0f, 0.2f},
        {"sound_volume = . music_volume = 0.", 1.0f, 1, 0, 0.0f, 0.0f},
        {"sound_volume=0 music_volume= 0,5", 1.0f, 1, 0, 0.5f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConfigOutcome outcome = apply_text(c.text);
        EXPECT_FLOAT_EQ(outcome.sensitivity, c.sensitivity);
        EXPECT_EQ(outcome.lock, c.lock);
        EXPECT_EQ(outcome.toggle_count, c.toggle_count);
        EXPECT_FLOAT_EQ(outcome.music, c.music);
        EXPECT_FLOAT_EQ(outcome.sound, c.sound);
        EXPECT_EQ(outcome.pause_on_focus, c.pause_on_focus);
    }
}

TEST(ConfigFile, ReadWholeFromTheGameFolderUpToItsBound) {
    ScratchFolder folder("config");
    ASSERT_FALSE(folder.path.empty());
    GameFiles saved_files = game_files;
    void (*saved_toggle)() = toggle_fullscreen;
    toggle_fullscreen = count_toggle;
    set_portable_game_files(&game_files, folder.path.c_str());
    std::string path = folder.at("config.txt");
    auto read_file = [&](const std::string& text) {
        mouse_sensitivity = 1.0f;
        lock_fps = 1;
        toggles = 0;
        if (!text.empty()) {
            EXPECT_TRUE(write_file_bytes(path, text));
        }
        read_config();
    };

    read_file("");  // no file: defaults stay
    EXPECT_FLOAT_EQ(mouse_sensitivity, 1.0f);
    EXPECT_EQ(lock_fps, 1);
    EXPECT_EQ(toggles, 0);

    // Far more than a player writes, all of it read, and the one key repeated switches the display once.
    std::string repeated;
    while (repeated.size() < 256 * 1024) repeated += "windowed = true\n";
    read_file(repeated + "lock_fps = false\n");
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(lock_fps, 0);

    // A file that fills the bound exactly is read to its last byte.
    std::string last = "lock_fps = false";
    std::string exact(config_file_capacity - last.size(), ' ');
    read_file("mouse_sensitivity = 3" + exact.substr(21) + last);
    EXPECT_FLOAT_EQ(mouse_sensitivity, 3.0f);
    EXPECT_EQ(lock_fps, 0);

    // Beyond the bound: the value the bound cuts through is left out rather than read as 2, and
    // nothing after it counts.
    std::string cut = "mouse_sensitivity = 2";
    std::string padding(config_file_capacity - cut.size(), ' ');
    read_file("lock_fps = false" + padding.substr(16) + cut + "5 windowed = true");
    EXPECT_FLOAT_EQ(mouse_sensitivity, 1.0f);
    EXPECT_EQ(lock_fps, 0);
    EXPECT_EQ(toggles, 0);

    game_files = saved_files;
    toggle_fullscreen = saved_toggle;
    mouse_sensitivity = 1.0f;
    lock_fps = 1;
}
