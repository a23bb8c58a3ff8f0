// Golden frames: pictures of klonvara-headless runs that must match the references in tests/golden/
// pixel for pixel. KLONVARA_UPDATE_GOLDEN=1 rewrites the references from the runs instead.
#include "game/game.h"
#include "support/frame_check.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const std::string runner = KLONVARA_BINARY_DIR "/bin/klonvara-headless";
const std::string golden_folder = KLONVARA_SOURCE_DIR "/tests/golden/";
const char golden_size[] = "480x270";

// One run and the frame of it that is kept. save: 0 none, 1 every mode open with best scores set.
struct GoldenRun {
    const char* name;
    const char* arguments;
    int32_t frame;
    int32_t save;
    const char* script;
};

// The intro runs from the frame after the start to frame 48; frame 49 is the first frame of play.
const GoldenRun golden_runs[] = {
    {"title_fresh_save", "", 2, 0, ""},
    {"title_every_mode_open", "", 3, 1, "2 1 1 -\n"},  // hovering over the pong column
    {"breakout_first_play", "--start 0", 49, 0, ""},
    {"power_breakout_first_play", "--start 1", 49, 0, ""},
    {"pong_first_play", "--start 2", 49, 0, ""},
    {"tetris_first_play", "--start 3", 49, 0, ""},
    {"invaders_first_play", "--start 4", 49, 0, ""},
    // The served ball returns straight up from the paddle at rest and breaks a brick that holds a
    // capsule: splinters, the brick's ghost, the ball's trail and the falling capsule.
    {"capsule_and_particles", "--start 1 --seed 10", 194, 0, ""},
};

void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.name; }

struct GoldenFrame : ::testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenFrame, MatchesTheReference) {
    const GoldenRun& run = GetParam();
    GameFolder folder;
    if (run.save) {
        SaveRecord record = {1, {{0, 1250}, {0, 2875}, {0, 310}, {0, 1096}, {0, 30415}}};
        ASSERT_TRUE(write_file_bytes(folder.path + "/data/save.klv", &record, sizeof record));
    }
    std::string arguments = std::string(run.arguments);
    if (run.script[0]) {
        ASSERT_TRUE(write_file_bytes(folder.path + "/input.txt", run.script, strlen(run.script)));
        arguments += " --input '" + folder.path + "/input.txt'";
    }
    std::string shot = folder.path + "/shot.png";
    std::string all = "--data '" + folder.path + "' --size " + golden_size + " --frames " +
                      std::to_string(run.frame) + " --shot " + std::to_string(run.frame) + ":'" + shot + "' " +
                      arguments;
    ProgramRun program = run_program(runner, all);
    ASSERT_EQ(program.status, 0) << all << "\n" << program.err;

    std::string reference = golden_folder + run.name + ".png";
    const char* update = getenv("KLONVARA_UPDATE_GOLDEN");
    if (update && strcmp(update, "1") == 0) {
        std::vector<uint8_t> png = read_file_bytes(shot);
        ASSERT_FALSE(png.empty());
        ASSERT_TRUE(write_file_bytes(reference, png)) << reference;
        printf("reference written: %s\n", reference.c_str());
        return;
    }

    Picture actual, expected;
    ASSERT_TRUE(load_picture(shot, &actual)) << shot;
    ASSERT_TRUE(load_picture(reference, &expected))
        << reference << " is missing; KLONVARA_UPDATE_GOLDEN=1 ctest -R Golden writes it";
    BackBuffer saved = back_buffer;
    back_buffer = actual.buffer;
    int64_t differing = compare_frames(&expected.buffer, (std::string("golden_") + run.name).c_str());
    back_buffer = saved;
    EXPECT_EQ(differing, 0) << run.name << ": pixels differ from " << reference
                            << "; the actual frame and a difference picture are in test_frames/ of the build folder";
}

INSTANTIATE_TEST_SUITE_P(Runs, GoldenFrame, ::testing::ValuesIn(golden_runs),
                         [](const ::testing::TestParamInfo<GoldenRun>& info) { return std::string(info.param.name); });

}  // namespace
