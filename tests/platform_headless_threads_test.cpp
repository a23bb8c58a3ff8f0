// The whole game with its own threads: the runner mixes on an audio thread over a device that plays
// nothing while two workers decode the pack's Ogg sounds, as the game does (the ThreadSanitizer build
// runs this too).
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string runner = KLONVARA_BINARY_DIR "/bin/klonvara-headless";

// The bot's play is recorded first (the bot looks ahead by copying the voices, so it cannot run beside
// a sound thread), then replayed with the threads: the replay must end as the recording did, so the
// threads changed nothing of the game, and every invariant the check can read beside a running mixer
// holds after every frame.
TEST(WholeGameThreads, PlaysWithAnAudioThreadAndDecodingWorkers) {
    GameFolder folder;
    std::string recording = folder.at("bot.txt");
    std::string common = "--data '" + folder.path + "' --size 320x180 ";
    ProgramRun bot = run_program(runner, common + "--autoplay --seed 5 --frames 3000 --record-input '" + recording + "'");
    ASSERT_EQ(bot.status, 0) << bot.out << bot.err;

    ProgramRun threaded = run_program(runner, common + "--input '" + recording + "' --audio-thread --check");
    EXPECT_EQ(threaded.status, 0) << threaded.out << threaded.err;
    EXPECT_EQ(threaded.err, "");
    EXPECT_NE(threaded.out.find("checked=3000 "), std::string::npos) << threaded.out;
    EXPECT_EQ(threaded.out.substr(0, threaded.out.find('\n')), bot.out.substr(0, bot.out.find('\n')));
}

// The sound thread plays nothing a file could keep, and the bot cannot run beside it.
TEST(WholeGameThreads, RefusesWhatCannotRunBesideTheAudioThread) {
    for (const char* option : {"--autoplay", "--audio x.wav"}) {
        SCOPED_TRACE(option);
        ProgramRun run = run_program(runner, std::string("--audio-thread ") + option);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--audio-thread"), std::string::npos) << run.err;
    }
}

}  // namespace
