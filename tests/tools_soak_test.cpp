// The soak: the runner's invariant checks, shown to catch each kind of broken state, and a stretch of
// the bot's play under them.
#include "platform/game_files.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "tools/headless/headless.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

namespace {

// Breaks the game's global state, or its save file, in one known way at a time and expects
// check_game_invariants to refuse it with a message naming the broken rule. An InvariantWatch
// carries what earlier checks saw, so rules about change, such as a best score going down, need a
// passing check before the breakage. The in-memory cases restart from one snapshot, and the file
// cases from one watch. The last test leaves the fixture behind and runs the headless program as a
// separate process, judging it by exit status and printed output.
struct InvariantTest : GameTest {};

// Each way the game's state can go wrong is caught by the check and named in its message; the same
// state unbroken passes, before and after.
TEST_F(InvariantTest, EachBrokenRuleIsCaughtAndNamed) {
    start_playing(MODE_POWER_BREAKOUT);
    run_frame(&input, 1.0f / 60);
    const struct {
        const char* name;
        const char* message;
        // Runs only when the loop calls it, after the snapshot is restored; the lambdas capture
        // nothing and change globals directly.
        std::function<void()> breakage;
    } cases[] = {
        {"a particle's life is not a number", "particle life", [] { game.particles[700].life = NAN; }},
        {"a voice's volume is infinite", "voice value", [] { voice_pool[30].volume = INFINITY; }},
        {"a ball past the right wall", "outside the arena", [] { game.balls[0].position.x = game.arena.right_x + 6; }},
        {"a swollen ball reaching through a wall", "outside the arena",
         [] {
             // The centre stays 10 units inside the wall, but a radius of 20 puts the ball's edge
             // 10 units beyond it, so a check of the centre alone would miss this.
             game.balls[0].position.x = game.arena.left_x + 10;
             game.balls[0].radius = 20;
         }},
        {"a paddle stretched through a wall", "reaches through a wall", [] { game.paddle.half_size.x = 120; }},
        {"the particle ring's index past its end", "particle ring index", [] { game.particle_next = particle_slot_count; }},
        {"four lives", "lives", [] { game.lives = 4; }},
        {"more bricks destroyed than made", "bricks destroyed", [] { game.bricks_destroyed = game.brick_count + 1; }},
        {"a voice on the free list twice", "free list twice",
         [] {
             voice_pool[40].active = 0;
             // The voice links to itself, so a walk along the list meets it again at the second
             // step and never reaches a null end.
             voice_pool[40].next_free = &voice_pool[40];
             free_voices = &voice_pool[40];
         }},
        {"a persistent voice on the free list", "persistent voice 3 is on the free list",
         [] {
             // Ends the list right after voice 3, leaving that voice as the only thing on it to
             // object to.
             voice_pool[3].next_free = nullptr;
             free_voices = &voice_pool[3];
         }},
        {"a voice left locked", "locked", [] { voice_pool[10].lock = 2; }},
        {"the first mode locked again", "locked mode 0 again", [] { game.save_record.modes[0].locked = 1; }},
        {"a best score lowered", "lowered mode 0's best score",
         [] { game.save_record.modes[0].best_score = -1; }},
    };
    GameSnapshot* good = new GameSnapshot;
    save_game_snapshot(good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's breakage, voices and free list included; anything left broken
        // would fail the passing check below.
        restore_game_snapshot(good);
        InvariantWatch watch = {};
        char error[300] = "";
        // Besides proving the start is good, this fills the watch that the relocked mode and
        // lowered score are compared with.
        ASSERT_TRUE(check_game_invariants(&watch, 1, error, sizeof error)) << error;
        c.breakage();
        EXPECT_FALSE(check_game_invariants(&watch, 1, error, sizeof error));
        // A refusal for some other reason does not count: the message must contain this case's
        // words.
        EXPECT_NE(strstr(error, c.message), nullptr) << error;
    }
    restore_game_snapshot(good);
    delete good;
}

// A save file on disk that loses what it had, or is cut short, is caught the same way.
TEST_F(InvariantTest, TheSaveFileOnlyEverOpensModesAndRaisesScores) {
    SaveRecord record = game.save_record;
    record.modes[0].best_score = 500;
    record.modes[1].locked = 0;
    InvariantWatch watch = {};
    char error[300] = "";
    ASSERT_EQ(write_file_replacing(game_files.save, &record, sizeof record), 1);
    ASSERT_TRUE(check_game_invariants(&watch, 1, error, sizeof error)) << error;
    record.modes[0].best_score = 600;
    ASSERT_EQ(write_file_replacing(game_files.save, &record, sizeof record), 1);
    // A rise from 500 to 600 passes and moves the watch's mark up, which is why the first case
    // below reports a fall from 600.
    EXPECT_TRUE(check_game_invariants(&watch, 1, error, sizeof error)) << error;

    const struct {
        const char* name;
        int32_t bytes;
        int32_t relock;
        int32_t best;
        const char* message;
    } cases[] = {
        {"a lower best score written", 44, 0, 400, "lowered mode 0's best score from 600 to 400"},
        {"a mode locked again in the file", 44, 1, 600, "written save locked mode 1 again"},
        {"a file cut short", 20, 0, 600, "holds 20 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case checks with its own copy, so the watch that saw 600 stays unchanged for the
        // next case and for the missing file at the end.
        InvariantWatch after = watch;
        SaveRecord broken = record;
        broken.modes[0].best_score = c.best;
        broken.modes[1].locked = c.relock;
        // Writes just the first c.bytes of the record; the 20-byte case keeps valid values, so its
        // length is the only thing wrong.
        ASSERT_EQ(write_file_replacing(game_files.save, &broken, (size_t)c.bytes), 1);
        EXPECT_FALSE(check_game_invariants(&after, 1, error, sizeof error));
        EXPECT_NE(strstr(error, c.message), nullptr) << error;
    }
    remove(game_files.save);
    EXPECT_FALSE(check_game_invariants(&watch, 1, error, sizeof error));
    EXPECT_NE(strstr(error, "went missing"), nullptr) << error;
}

const std::string runner = KLONVARA_BINARY_DIR "/bin/klonvara-headless";

// A stretch of the bot's play with every invariant checked after every frame: three levels cleared,
// thousands of bricks, capsules, shots and voices.
TEST(Soak, TheBotsPlayKeepsEveryInvariant) {
    GameFolder folder;
    ProgramRun run = run_program(runner, "--data '" + folder.path +
                                             "' --autoplay --check --size 320x180 --seed 1 --frames 12000");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Exit status alone would not show that the checks ran, so the count must equal --frames. The
    // trailing space keeps a longer number such as 120000 from matching.
    EXPECT_NE(run.out.find("checked=12000 "), std::string::npos) << run.out << run.err;
}

}  // namespace
