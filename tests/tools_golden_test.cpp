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

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string runner = KLONVARA_BINARY_DIR "/bin/klonvara-headless";
const std::string golden_folder = KLONVARA_SOURCE_DIR "/tests/golden/";
const char golden_size[] = "480x270";

// One run and the frame of it that is kept, as tests/golden/runs.txt gives it (the page's test in a
// browser reads the same table). save: 0 none, 1 every mode open with best scores set; script: the
// input script, empty for none.
struct GoldenRun {
    std::string name;
    std::string arguments;
    int32_t frame = 0;
    int32_t save = 0;
    std::string script;
};

// The table's runs; a line it cannot read becomes a run named after the line with frame 0, which fails.
std::vector<GoldenRun> read_golden_runs() {
    std::vector<GoldenRun> runs;
    std::ifstream table(golden_folder + "runs.txt");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        GoldenRun run;
        if (!(fields >> run.name) || run.name[0] == '#') continue;
        std::string field;
        while (fields >> field) {
            size_t equals = field.find('=');
            std::string key = field.substr(0, equals), value = equals == std::string::npos ? "" : field.substr(equals + 1);
            if (key == "frame") {
                run.frame = atoi(value.c_str());
            } else if (key == "start" || key == "seed") {
                run.arguments += " --" + key + " " + value;
            } else if (key == "save" && value == "every_mode_open") {
                run.save = 1;
            } else if (key == "input") {
                for (char& c : value) c = c == ',' ? ' ' : c;
                run.script += value + "\n";
            } else {
                run.frame = 0;
                break;
            }
        }
        runs.push_back(run);
    }
    return runs;
}

const std::vector<GoldenRun> golden_runs = read_golden_runs();

void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.name; }

struct GoldenFrame : ::testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenFrame, MatchesTheReference) {
    const GoldenRun& run = GetParam();
    GameFolder folder;
    if (run.save) {
        SaveRecord record = {1, {{0, 1250}, {0, 2875}, {0, 310}, {0, 1096}, {0, 30415}}};
        ASSERT_TRUE(write_file_bytes(folder.path + "/data/save.klv", &record, sizeof record));
    }
    ASSERT_GT(run.frame, 0) << run.name << ": a line of tests/golden/runs.txt that gives no frame or a field it does not know";
    std::string arguments = run.arguments;
    if (!run.script.empty()) {
        ASSERT_TRUE(write_file_bytes(folder.path + "/input.txt", run.script.data(), run.script.size()));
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
                         [](const ::testing::TestParamInfo<GoldenRun>& info) { return info.param.name; });

// An unread table would leave the runs above with nothing to compare.
TEST(GoldenRuns, TheTableIsRead) {
    EXPECT_FALSE(golden_runs.empty()) << golden_folder << "runs.txt";
}

}  // namespace
