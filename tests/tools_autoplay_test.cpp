// The runner's player bot: a whole game played from the title screen through all five modes and back,
// and the bot leaving no trace of its look-ahead in the game it plays.
#include "game/game.h"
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

// Small, so the long runs stay quick; the bot steers by the same pixels a player would.
const char bot_size[] = "320x180";

// Runs the runner in folder and returns its status line; a failed run fails the test.
std::string run_bot(const GameFolder& folder, const std::string& arguments) {
    std::string all = "--data '" + folder.path + "' --size " + bot_size + " " + arguments;
    ProgramRun run = run_program(runner, all);
    EXPECT_EQ(run.status, 0) << all << "\n" << run.out << run.err;
    return run.out;
}

std::string field(const std::string& status, const std::string& name) {
    size_t at = status.find(name + "=");
    if (at == std::string::npos) return "<no " + name + ">";
    size_t start = at + name.size() + 1;
    return status.substr(start, status.find_first_of(" \n", start) - start);
}

TEST(Autoplay, PlaysTheWholeGameFromTheTitleScreenAndBack) {
    GameFolder folder;
    const int32_t budget = 60000;  // about 17 minutes of play; a whole game takes the bot about 6
    std::string status = run_bot(folder, "--autoplay --until-title --frames " + std::to_string(budget));
    EXPECT_LT(atoi(field(status, "frames").c_str()), budget) << status;
    EXPECT_EQ(field(status, "on_title"), "1") << status;
    EXPECT_EQ(field(status, "locked"), "00000") << status;

    // Every mode was cleared, so each has a best score, and the save file holds all of it.
    std::vector<uint8_t> save = read_file_bytes(folder.path + "/data/save.klv");
    ASSERT_EQ(save.size(), sizeof(SaveRecord)) << status;
    SaveRecord record;
    memcpy(&record, save.data(), sizeof record);
    EXPECT_EQ(record.valid, 1);
    std::string best;
    for (int32_t m = 0; m < mode_count; m++) {
        EXPECT_EQ(record.modes[m].locked, 0) << "mode " << m;
        EXPECT_GT(record.modes[m].best_score, 0) << "mode " << m;
        best += (m ? "," : "") + std::to_string(record.modes[m].best_score);
    }
    EXPECT_EQ(field(status, "best"), best);
}

// The look-ahead runs copies of the game inside the real one: nothing of them may be left behind. A
// random draw, a sound or a brick kept from a copy, or a save file written by a foreseen clear, would
// make the bot's game differ from the same input played back without the bot.
TEST(Autoplay, LooksAheadWithoutChangingTheGame) {
    GameFolder folder;
    std::string record = folder.path + "/bot.txt";
    // Half a minute of play: many bricks broken and many foreseen, the level not yet cleared.
    std::string frames = "--frames 1800 --seed 7 --shot 1800:'" + folder.path + "/";
    std::string played = run_bot(folder, "--autoplay --start 0 --record-input '" + record + "' " + frames + "bot.png'");
    ASSERT_EQ(field(played, "mode"), "0") << played;
    EXPECT_TRUE(read_file_bytes(folder.path + "/data/save.klv").empty()) << "save file written before a clear";
    EXPECT_NE(field(played, "bricks"), "112/112") << "the bot broke nothing: " << played;

    std::string replayed = run_bot(folder, "--start 0 --input '" + record + "' " + frames + "replay.png'");
    EXPECT_EQ(replayed, played);
    std::vector<uint8_t> picture = read_file_bytes(folder.path + "/bot.png");
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == read_file_bytes(folder.path + "/replay.png")) << "the last frames differ";
}

// --until-title waits for play: a run on the title screen goes on; Escape in play ends it after the outro.
TEST(Autoplay, UntilTitleEndsTheRunWhenPlayReturnsToTheTitleScreen) {
    GameFolder folder;
    std::string title = run_bot(folder, "--until-title --frames 300");
    EXPECT_EQ(field(title, "frames"), "300") << title;

    std::string script = folder.path + "/input.txt";
    ASSERT_TRUE(write_file_bytes(script, "100 0 0 E\n101 0 0 e\n")) << script;
    std::string escaped = run_bot(folder, "--start 1 --until-title --frames 1000 --input '" + script + "'");
    int32_t frames = atoi(field(escaped, "frames").c_str());
    EXPECT_GT(frames, 100) << escaped;
    EXPECT_LT(frames, 130) << escaped;  // the outro takes about a third of a second
    EXPECT_EQ(field(escaped, "on_title"), "1") << escaped;
}

}  // namespace
