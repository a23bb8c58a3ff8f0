// klonvara-headless through real runs of the built program: options, input scripts, pictures,
// sound recordings and whole levels of every mode.
#include "game/game.h"
#include "support/frame_check.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string runner = KLONVARA_BINARY_DIR "/bin/klonvara-headless";

typedef std::vector<uint8_t> Bytes;

uint32_t get_u32(const Bytes& bytes, size_t at) {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
}

ProgramRun run_in(const GameFolder& folder, const std::string& arguments) {
    return run_program(runner, "--data '" + folder.path + "' " + arguments);
}

// The runner driven by script (the input file's text), written to input.txt in the folder.
ProgramRun run_script(const GameFolder& folder, const std::string& script, const std::string& arguments) {
    EXPECT_TRUE(write_file_bytes(folder.at("input.txt"), script));
    return run_in(folder, arguments + " --input '" + folder.at("input.txt") + "'");
}

// The value of one field of the status line, e.g. field(out, "lives").
std::string field(const std::string& status, const std::string& name) {
    size_t at = status.find(" " + name + "=");
    if (at == std::string::npos && status.compare(0, name.size() + 1, name + "=") == 0) at = 0;
    else if (at != std::string::npos) at++;
    else return "<no " + name + ">";
    size_t start = at + name.size() + 1;
    size_t end = status.find_first_of(" \n", start);
    return status.substr(start, end - start);
}

}  // namespace

TEST(HeadlessRunner, StatusLineAfterTheFirstFrame) {
    GameFolder folder;
    ProgramRun run = run_in(folder, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    const char* names[] = {"frames", "mode", "on_title", "lives", "score", "bricks", "best", "locked",
                           "sensitivity", "lock_fps", "fullscreen_toggles"};
    std::string expected_order;
    for (const char* name : names) expected_order += std::string(name) + "=";
    std::string order;
    for (const char* name : names) {
        if (run.out.find(std::string(name) + "=") != std::string::npos) order += std::string(name) + "=";
    }
    EXPECT_EQ(order, expected_order) << run.out;
    EXPECT_EQ(field(run.out, "frames"), "1");
    EXPECT_EQ(field(run.out, "mode"), "0");
    EXPECT_EQ(field(run.out, "on_title"), "1");
    EXPECT_EQ(field(run.out, "best"), "0,0,0,0,0");
    EXPECT_EQ(field(run.out, "locked"), "01111");
    EXPECT_EQ(field(run.out, "sensitivity"), "1");
    EXPECT_EQ(field(run.out, "lock_fps"), "1");
    EXPECT_EQ(field(run.out, "fullscreen_toggles"), "0");
}

TEST(HeadlessRunner, BadOptionsNameTheOptionAndShowUsage) {
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--frames 0", "--frames"},
        {"--frames ten", "--frames"},
        {"--frames", "--frames"},
        {"--size 640", "--size"},
        {"--size 0x480", "--size"},
        {"--dt 0", "--dt"},
        {"--dt 0.5", "--dt"},
        {"--dt 1e-38", "--dt"},  // no clock ticks that fast: the paddle's stretch would overflow
        {"--seed 0", "--seed"},
        {"--seed 4294967296", "--seed"},
        {"--start 5", "--start"},
        {"--shot 3", "--shot"},
        {"--shot 2:a.png", "--shot"},  // after the last frame
        {"--input /nonexistent/script.txt", "--input"},
        {"--world-pixel 3", "--world-pixel"},
        {"--world-pixel 3,y", "--world-pixel"},
        {"--fast", "--fast"},
        {"extra", "extra"},
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ProgramRun run = run_in(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: klonvara-headless"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(HeadlessRunner, BadInputLineIsNamed) {
    const char* bad_lines[] = {
        "4 0 0 X",        // unknown event
        "4 0 0",          // a field missing
        "4 0 0 L extra",  // a field too many
        "2 0 0 -",        // not after the line before
        "four 0 0 -",
        "4 1.5 0 -",
        "0 0 0 -",
    };
    GameFolder folder;
    for (const char* bad : bad_lines) {
        SCOPED_TRACE(bad);
        ProgramRun run = run_script(folder, "# a comment\n2 10 -3 L\n\n" + std::string(bad) + "\n5 0 0 l\n", "--frames 6");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: klonvara-headless"), std::string::npos) << run.err;
    }
}

TEST(HeadlessRunner, EscapeOnTheTitleEndsTheRun) {
    GameFolder folder;
    ProgramRun run = run_script(folder, "3 0 0 E\n4 0 0 e\n", "--frames 50");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "frames"), "3");
    // An auto-repeated press in the frame of the press leaves no press to act on.
    run = run_script(folder, "3 0 0 ER\n", "--frames 5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "frames"), "5");
}

TEST(HeadlessRunner, ShotsAreTopRowFirstPicturesOfTheBuffer) {
    GameFolder folder;
    ProgramRun run = run_in(folder, "--start 0 --size 320x180 --frames 60 --shot 1:'" + folder.at("one.png") +
                                       "' --shot 60:'" + folder.at("sixty.png") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"one.png", "sixty.png"}) {
        SCOPED_TRACE(name);
        Picture picture;
        ASSERT_TRUE(load_picture(folder.at(name), &picture));
        int width = picture.buffer.width;
        int height = picture.buffer.height;
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 180);
        if (strcmp(name, "sixty.png") == 0) {
            // One second into the level the walls are back at rest: above the top wall (y = 45) the
            // frame colour, at the bottom of the view the arena. 1.8 pixels a world unit here.
            auto colour_at = [&](float world_x, float world_y) {
                int x = (int)(160 + 1.8f * world_x);
                int row_from_top = (int)(1.8f * (50 - world_y));
                return picture.pixels[(size_t)(height - 1 - row_from_top) * (size_t)width + (size_t)x];
            };
            EXPECT_EQ(colour_at(40, 48), mode_colours[MODE_BREAKOUT].frame_colour);
            EXPECT_EQ(colour_at(40, -48), mode_colours[MODE_BREAKOUT].arena_colour);
        }
    }
}

// The pixel --world-pixel prints is where the game draws that world point, on wide and narrow pictures
// alike: one second into a level the walls rest at x = ±85 and y = 45.
TEST(HeadlessRunner, AWorldPixelIsWhereThePictureShowsThatPoint) {
    GameFolder folder;
    for (const char* size : {"320x180", "180x320", "250x250"}) {
        SCOPED_TRACE(size);
        ProgramRun shot = run_in(folder, std::string("--start 0 --frames 60 --size ") + size + " --shot 60:'" +
                                             folder.at("frame.png") + "'");
        ASSERT_EQ(shot.status, 0) << shot.err;
        Picture picture;
        ASSERT_TRUE(load_picture(folder.at("frame.png"), &picture));
        const struct {
            float x, y;
            uint32_t colour;
        } points[] = {
            {40, 48, mode_colours[MODE_BREAKOUT].frame_colour},   {40, -48, mode_colours[MODE_BREAKOUT].arena_colour},
            {83, -30, mode_colours[MODE_BREAKOUT].arena_colour},  {87, -30, mode_colours[MODE_BREAKOUT].frame_colour},
            {-83, -30, mode_colours[MODE_BREAKOUT].arena_colour}, {-87, -30, mode_colours[MODE_BREAKOUT].frame_colour},
        };
        for (const auto& p : points) {
            char point[64];
            snprintf(point, sizeof point, "%g,%g", (double)p.x, (double)p.y);
            ProgramRun run = run_program(runner, std::string("--size ") + size + " --world-pixel " + point);
            ASSERT_EQ(run.status, 0) << run.err;
            int column = -1, row = -1;
            ASSERT_EQ(sscanf(run.out.c_str(), "%d %d", &column, &row), 2) << run.out;
            ASSERT_TRUE(column >= 0 && column < picture.buffer.width && row >= 0 && row < picture.buffer.height)
                << point << " at " << run.out;
            uint32_t seen = picture.pixels[(size_t)(picture.buffer.height - 1 - row) * (size_t)picture.buffer.width +
                                           (size_t)column];
            EXPECT_EQ(seen & 0xFFFFFF, p.colour) << point << " at " << run.out;
        }
    }
}

TEST(HeadlessRunner, SameSeedSameRunOtherSeedOtherLevel) {
    GameFolder folder;
    // Keep the paddle swinging so the ball meets bricks and the capsules they drop.
    std::string script;
    for (int frame = 2; frame <= 400; frame++) {
        int dx = (frame / 40) % 2 ? 9 : -9;
        script += std::to_string(frame) + " " + std::to_string(dx) + " 1 -\n";
    }
    ASSERT_TRUE(write_file_bytes(folder.at("input.txt"), script));
    std::string common = "--start 1 --frames 400 --size 320x180 --input '" + folder.at("input.txt") + "' ";
    std::string outputs[3];
    Bytes shots[3];
    Bytes sounds[3];
    const char* seeds[3] = {"7", "7", "8"};
    for (int i = 0; i < 3; i++) {
        std::string shot = folder.at("shot" + std::to_string(i) + ".png");
        std::string sound = folder.at("sound" + std::to_string(i) + ".wav");
        ProgramRun run = run_in(folder, common + "--seed " + seeds[i] + " --shot 400:'" + shot + "' --audio '" +
                                           sound + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        outputs[i] = run.out;
        shots[i] = read_file_bytes(shot);
        sounds[i] = read_file_bytes(sound);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_TRUE(shots[0] == shots[1]);
    EXPECT_TRUE(sounds[0] == sounds[1]);
    // The capsules hidden in the bricks are drawn at random: another seed plays differently.
    EXPECT_FALSE(shots[0] == shots[2] && sounds[0] == sounds[2]);
}

// A recording names the run it came from in its first line, so --input alone plays it again to its
// end and checks that the replay ended where the recording did.
TEST(HeadlessRunner, ARecordingReplaysFromItsHeaderAloneAndChecksItsEnd) {
    std::string script;
    for (int frame = 2; frame <= 300; frame++) script += std::to_string(frame) + " " + ((frame / 30) % 2 ? "3" : "-3") + " 1 -\n";
    GameFolder recording;
    ASSERT_TRUE(write_file_bytes(recording.at("input.txt"), script));
    std::string record = recording.at("recorded.txt");
    ProgramRun played = run_in(recording, "--size 320x180 --dt 0.02 --seed 5 --start 1 --frames 300 --input '" +
                                              recording.at("input.txt") + "' --record-input '" + record + "'");
    ASSERT_EQ(played.status, 0) << played.err;
    Bytes bytes = read_file_bytes(record);
    std::string text(bytes.begin(), bytes.end());
    std::string first_line = text.substr(0, text.find('\n'));
    EXPECT_EQ(first_line.find("# klonvara-input version=1 seed=5 size=320x180 dt=0.0199999996 start=1 frames=300 picture="), 0u)
        << first_line;

    // A fresh folder, as the recording started in one: no save file, no configuration.
    GameFolder replaying;
    ProgramRun replayed = run_in(replaying, "--input '" + record + "'");
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, played.out);

    // Input lost from the middle: the replay still runs, but says it ended elsewhere.
    size_t cut = text.find("\n150 ");
    ASSERT_NE(cut, std::string::npos);
    std::string damaged = text.substr(0, cut) + text.substr(text.find('\n', cut + 1));
    ASSERT_TRUE(write_file_bytes(replaying.at("damaged.txt"), damaged));
    GameFolder again;
    ProgramRun diverged = run_in(again, "--input '" + replaying.at("damaged.txt") + "'");
    EXPECT_EQ(diverged.status, 1);
    EXPECT_NE(diverged.err.find("the recording ended after frame 300 with picture"), std::string::npos) << diverged.err;
    EXPECT_EQ(field(diverged.out, "frames"), "300");

    // A header this runner cannot read is named, and nothing runs.
    std::string rest = text.substr(text.find('\n'));
    const char* bad_headers[] = {
        "# klonvara-input version=3 seed=5 size=320x180 dt=0.02 start=1 frames=300 picture=00000000",
        "# klonvara-input version=2 seed=5 size=320x180 dt=0.02 start=1 frames=300 picture=00000000",
        "# klonvara-input version=1 seed=5 size=320x180 dt=0.02 start=1 frames=300 picture=00000000 save=none",
        "# klonvara-input version=1 seed=5 size=320x180 dt=0.02 start=1 frames=300",
        "# klonvara-input version=1 seed=5 size=320x180 dt=0.02 start=9 frames=300 picture=00000000",
        "# klonvara-input seed=5 version=1 size=320x180 dt=0.02 start=1 frames=300 picture=00000000",
    };
    for (const char* header : bad_headers) {
        SCOPED_TRACE(header);
        ASSERT_TRUE(write_file_bytes(replaying.at("bad.txt"), header + rest));
        ProgramRun run = run_in(replaying, "--input '" + replaying.at("bad.txt") + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("line 1"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A session recorded in a window (version 2) replays with what it recorded, not with the folder's
// files: every frame's own time step, the resize, the sensitivity and the save it started from; the
// replay writes no save into the folder, and it checks the picture the session ended on.
TEST(HeadlessRunner, ASessionReplaysWithItsOwnStepsSizesSettingsAndSave) {
    GameFolder folder;
    ASSERT_TRUE(write_file_bytes(folder.at("config.txt"), std::string("mouse_sensitivity = 4\n")));
    // The save: BREAK\OUT and POWER\BREAKOUT open with best scores 10 and 20, the rest locked.
    const int32_t save[11] = {1, 0, 10, 0, 20, 1, 0, 1, 0, 1, 0};
    std::string save_hex;
    for (size_t i = 0; i < sizeof save; i++) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", ((const uint8_t*)save)[i]);
        save_hex += pair;
    }
    const float steps[] = {0.01f, 0.02f, 0.0333f, 0.1f};
    std::string lines;
    double seconds = 0;
    for (int32_t frame = 1; frame <= 200; frame++) {
        float dt = steps[frame % 4];
        seconds += dt;
        char line[80];
        snprintf(line, sizeof line, "%d %d %d - %.9g%s\n", frame, (frame / 20) % 2 ? 4 : -4, 1, (double)dt,
                 frame == 50 ? " 200x100" : "");
        lines += line;
    }
    auto session = [&](const std::string& picture) {
        return "# klonvara-input version=2 seed=9 size=320x180 dt=0.0199999996 start=title frames=200 picture=" +
               picture + " sensitivity=2.5 focus_pause=0 save=" + save_hex + "\n" + lines;
    };
    std::string shot = folder.at("last.png");
    std::string sound = folder.at("run.wav");
    std::string options = "--shot 200:'" + shot + "' --audio '" + sound + "'";
    ProgramRun first = run_script(folder, session("00000000"), options);
    EXPECT_EQ(first.status, 1);
    size_t said = first.err.find("with picture ");
    ASSERT_NE(said, std::string::npos) << first.err;
    EXPECT_NE(first.err.find("the recording ended after frame 200 with picture 00000000"), std::string::npos) << first.err;
    EXPECT_EQ(field(first.out, "frames"), "200");
    EXPECT_EQ(field(first.out, "sensitivity"), "2.5");
    EXPECT_EQ(field(first.out, "best"), "10,20,0,0,0");
    EXPECT_EQ(field(first.out, "locked"), "00111");
    Bytes png = read_file_bytes(shot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 200) << "the picture after the resize";
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 100);
    Bytes wav = read_file_bytes(sound);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(get_u32(wav, 40), 4 * (uint32_t)llround(seconds * 44100)) << "the sound of every frame's own step";
    struct stat no_save;
    EXPECT_NE(stat(folder.at("data/save.klv").c_str(), &no_save), 0) << "the replay wrote a save into the folder";

    // With the picture the session really ended on, the replay passes.
    std::string picture = first.err.substr(said + 13, 8);
    ProgramRun second = run_script(folder, session(picture), options);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);

    // A frame's step and size belong to a session's recording only, and are checked.
    const char* bad_lines[] = {"4 0 0 - 0", "4 0 0 - 0.2", "4 0 0 - fast", "4 0 0 - 0.01 200", "4 0 0 - 0.01 9000x10",
                               "4 0 0 - 0.01 10x10 more"};
    for (const char* bad : bad_lines) {
        SCOPED_TRACE(bad);
        std::string text = session(picture);
        size_t at = text.find("\n4 ");
        text = text.substr(0, at + 1) + bad + text.substr(text.find('\n', at + 1));
        ProgramRun run = run_script(folder, text, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("line 5"), std::string::npos) << run.err;
    }
    ProgramRun old_form = run_script(folder, "2 0 0 - 0.01\n", "--frames 3");
    EXPECT_EQ(old_form.status, 2) << "a step in a script without a session's header";
}

TEST(HeadlessRunner, EveryModePlaysAWholeRun) {
    const char* expected_counts[mode_count] = {"112", "189", "36", nullptr, "690"};
    GameFolder folder;
    std::string script;
    for (int frame = 2; frame <= 600; frame++) {
        int dx = (frame / 25) % 3 == 0 ? 14 : -7;
        script += std::to_string(frame) + " " + std::to_string(dx) + " 2 -\n";
    }
    ASSERT_TRUE(write_file_bytes(folder.at("input.txt"), script));
    for (int32_t mode = 0; mode < mode_count; mode++) {
        SCOPED_TRACE(mode);
        ProgramRun run = run_in(folder, "--size 480x270 --frames 600 --start " + std::to_string(mode) +
                                           " --input '" + folder.at("input.txt") + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(field(run.out, "frames"), "600");
        EXPECT_EQ(field(run.out, "mode"), std::to_string(mode));
        EXPECT_EQ(field(run.out, "on_title"), "0");
        std::string bricks = field(run.out, "bricks");
        std::string count = bricks.substr(bricks.find('/') + 1);
        if (expected_counts[mode]) {
            EXPECT_EQ(count, expected_counts[mode]) << run.out;
        }
    }
}

TEST(HeadlessRunner, EscapeInPlayLeavesForTheTitle) {
    GameFolder folder;
    ProgramRun run = run_script(folder, "120 0 0 E\n121 0 0 e\n", "--start 0 --frames 200");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "frames"), "200");
    EXPECT_EQ(field(run.out, "on_title"), "1");
}

TEST(HeadlessRunner, GameFolderFilesAreUsed) {
    GameFolder folder;
    ASSERT_TRUE(
        write_file_bytes(folder.at("config.txt"), "mouse_sensitivity = 2,5\nwindowed = true\nlock_fps = off\n"));
    int32_t save[11] = {1, 0, 10, 0, 20, 0, 30, 0, 40, 1, 0};
    ASSERT_TRUE(write_file_bytes(folder.at("data/save.klv"), save, sizeof save));
    ProgramRun run = run_in(folder, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "sensitivity"), "2.5");
    EXPECT_EQ(field(run.out, "lock_fps"), "0");
    EXPECT_EQ(field(run.out, "fullscreen_toggles"), "1");
    EXPECT_EQ(field(run.out, "best"), "10,20,30,40,0");
    EXPECT_EQ(field(run.out, "locked"), "00001");

    // Without --data the runner plays in its own folder.
    std::string copy = folder.at("klonvara-headless");
    Bytes program = read_file_bytes(runner);
    ASSERT_TRUE(write_file_bytes(copy, program.data(), program.size()));
    chmod(copy.c_str(), 0755);
    run = run_program(copy, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(field(run.out, "sensitivity"), "2.5");

    // Without a pack the game stops with its own message.
    GameFolder empty;
    unlink(empty.at("data/assets.pak").c_str());
    run = run_in(empty, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("klonvara:"), std::string::npos) << run.err;
}

TEST(HeadlessRunner, RecordingCoversTheSimulatedTime) {
    const struct {
        const char* arguments;
        uint32_t frames;
    } cases[] = {
        {"--frames 90", 66150},            // 1.5 s at the default 1/60
        {"--frames 7 --dt 0.02", 6174},    // 0.14 s
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string path = folder.at("run.wav");
        ProgramRun run = run_in(folder, std::string(c.arguments) + " --audio '" + path + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes wav = read_file_bytes(path);
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(memcmp(wav.data(), "RIFF", 4), 0);
        EXPECT_EQ(get_u32(wav, 4), wav.size() - 8);
        EXPECT_EQ(memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(get_u32(wav, 20), 1u | 2u << 16);  // PCM, two channels
        EXPECT_EQ(get_u32(wav, 24), 44100u);
        EXPECT_EQ(get_u32(wav, 32), 4u | 16u << 16);  // four bytes a frame, 16 bits
        EXPECT_EQ(memcmp(wav.data() + 36, "data", 4), 0);
        EXPECT_EQ(get_u32(wav, 40), 4 * c.frames);
        EXPECT_EQ(wav.size(), 44 + 4 * (size_t)c.frames);
        // The title music is playing from the start.
        int32_t loudest = 0;
        for (size_t i = 44; i + 1 < wav.size(); i += 2) {
            int32_t sample = (int16_t)(wav[i] | wav[i + 1] << 8);
            loudest = std::max(loudest, abs(sample));
        }
        EXPECT_GT(loudest, 1000);
    }
}

// The title music keeps in step with the play music, but a play music that can never play (an
// empty slot, a file that does not decode) holds nothing back: the title music plays on its own.
TEST(HeadlessRunner, TitleMusicPlaysWhenThePlayMusicNeverCan) {
    const struct {
        const char* what;
        uint8_t kind;       // the play music entry's kind byte
        char capture_at_0;  // the first byte of its file
    } cases[] = {{"an entry of no kind the game loads", 0, 'O'}, {"an Ogg file that does not decode", 2, 'X'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        Bytes pack = read_file_bytes(folder.at("data/assets.pak"));
        const uint32_t play_music = get_u32(pack, 4 * (11 + 1));   // sound slot 1's entry
        ASSERT_EQ(pack[play_music], 2);
        ASSERT_EQ(memcmp(pack.data() + play_music + 1, "OggS", 4), 0);
        pack[play_music] = c.kind;
        pack[play_music + 1] = (uint8_t)c.capture_at_0;
        ASSERT_TRUE(write_file_bytes(folder.at("data/assets.pak"), pack));
        std::string path = folder.at("run.wav");
        ProgramRun run = run_in(folder, "--frames 60 --audio '" + path + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes wav = read_file_bytes(path);
        ASSERT_GT(wav.size(), 44u + 4 * 44100 / 2);
        int32_t loudest = 0;
        for (size_t i = 44; i + 1 < wav.size(); i += 2) loudest = std::max(loudest, abs((int16_t)(wav[i] | wav[i + 1] << 8)));
        EXPECT_GT(loudest, 1000);
    }
}

// The volumes of config.txt through a whole recorded run (the bot from the title into play, music and
// sounds): at 1 every sample is the sample without them, at 0 there is silence, at a half every
// sample is half as loud (to the rounding of the voices, where the whole did not clip); the pictures
// are the same throughout.
TEST(HeadlessRunner, VolumesOfTheConfigScaleTheRecordedSound) {
    struct Case {
        const char* config;   // null: no config.txt
        float scale;
    };
    const Case cases[] = {
        {nullptr, 1.0f},
        {"music_volume = 1\nsound_volume = 1\n", 1.0f},
        {"music_volume = 0\nsound_volume = 0\n", 0.0f},
        {"music_volume = 0.5\nsound_volume = 0.5\n", 0.5f},
    };
    GameFolder folder;
    std::vector<int16_t> full;
    std::string full_status;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config.txt");
        unlink(folder.at("config.txt").c_str());
        if (c.config) {
            ASSERT_TRUE(write_file_bytes(folder.at("config.txt"), std::string(c.config)));
        }
        std::string path = folder.at("run.wav");
        ProgramRun run = run_in(folder, "--autoplay --frames 600 --size 320x180 --audio '" + path + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        Bytes wav = read_file_bytes(path);
        ASSERT_GT(wav.size(), 44u);
        std::vector<int16_t> samples((wav.size() - 44) / 2);
        memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
        if (!c.config) {
            full = samples;
            full_status = run.out;
            continue;
        }
        EXPECT_EQ(run.out, full_status);
        ASSERT_EQ(samples.size(), full.size());
        int32_t loud = 0;
        for (size_t i = 0; i < samples.size(); i++) {
            if (abs(full[i]) > 1000) loud++;
            if (c.scale == 1.0f) {
                ASSERT_EQ(samples[i], full[i]) << "sample " << i;
            } else if (abs(full[i]) < 32767) {
                ASSERT_NEAR(samples[i], c.scale * full[i], voice_count) << "sample " << i;
            }
        }
        EXPECT_GT(loud, 10000) << "the run is heard";
    }
}

// The real game's frames drawn in bands on the runner's job workers are the frames drawn on one thread:
// an autoplayed game from the title (the title screen, its outro, a level's intro and play with its
// particles, shakes and capsules) at the size the bands start at, and POWER\BREAKOUT at an odd size.
TEST(HeadlessRunner, FramesDrawnInBandsAreTheOneThreadFrames) {
    GameFolder folder;
    struct Case {
        const char* options;
        int32_t frames;
    };
    const Case cases[] = {{"--autoplay --size 1280x720", 600}, {"--autoplay --start 1 --seed 5 --size 1366x771", 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string shots[2];
        for (int32_t banded = 0; banded < 2; banded++) {
            std::string arguments = std::string(c.options) + " --frames " + std::to_string(c.frames);
            for (int32_t frame = 40; frame <= c.frames; frame += 40) {
                arguments += " --shot " + std::to_string(frame) + ":'" +
                             folder.at(std::to_string(banded) + "_" + std::to_string(frame) + ".png") + "'";
            }
            if (banded) arguments += " --bands";
            ProgramRun run = run_in(folder, arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            shots[banded] = run.out;
        }
        EXPECT_EQ(shots[0], shots[1]) << "the runs end alike";
        for (int32_t frame = 40; frame <= c.frames; frame += 40) {
            Bytes one = read_file_bytes(folder.at("0_" + std::to_string(frame) + ".png"));
            Bytes banded = read_file_bytes(folder.at("1_" + std::to_string(frame) + ".png"));
            EXPECT_FALSE(one.empty());
            EXPECT_TRUE(one == banded) << "frame " << frame;
        }
    }
}
