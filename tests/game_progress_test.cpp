// Destruction and progress: points per brick, splinters, ghosts, capsules, break sounds and links; level clears,
// unlocking and when the save file is written; lives; the falling-pieces stages; reading and replacing the save file.
#include "support/game_fixture.h"
#include "support/frame_check.h"
#include "support/run_program.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr float frame_dt = 1.0f / 60;

std::string save_path() {
    return test_game_folder() + "data/save.klv";
}

// The save file's bytes; empty when there is none.
std::vector<uint8_t> save_file_bytes() {
    return read_file_bytes(save_path());
}

std::vector<uint8_t> record_bytes(const SaveRecord& record) {
    const uint8_t* bytes = (const uint8_t*)&record;
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

bool same_record(const SaveRecord& a, const SaveRecord& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

SaveRecord default_record() {
    SaveRecord record = {};
    record.valid = 1;
    for (int32_t m = 1; m < mode_count; m++) record.modes[m].locked = 1;
    return record;
}

int32_t layout_brick_count(int32_t mode) {
    const int32_t counts[mode_count] = {112, 189, 36, 4, 690};
    return counts[mode];
}

struct ProgressTest : GameTest {
    // Ball 0 just below the brick, flying up into it during the next frame.
    void strike_from_below(const Brick* brick) {
        Ball* ball = &game.balls[0];
        ball->flags = BALL_ACTIVE;
        ball->position = ball->next_position = Vec2{brick->position.x, brick->position.y - brick->half_size.y - 2.5f};
        ball->velocity = Vec2{0, 200};
        ball->radius = ball_rest_radius;
        ball->base_speed = serve_speed;
        ball->speed_scale = 1;
        game.fresh_serve = 0;
        run_frame(&input, frame_dt);
    }

    // Ball 0 just above the paddle, falling onto it during the next frame.
    void bounce_on_paddle() {
        Ball* ball = &game.balls[0];
        ball->position = ball->next_position = Vec2{game.paddle.position.x, paddle_base_y + 4};
        ball->velocity = Vec2{0, -100};
        ball->radius = ball_rest_radius;
        run_frame(&input, frame_dt);
    }

    // Every live brick but the last one in ring order is taken away without scoring; returns the last.
    Brick* leave_one_brick() {
        Brick* last = nullptr;
        for (int32_t i = 0; i < game.brick_count; i++) {
            if (game.bricks[i].hits == 0) continue;
            if (last) {
                last->hits = 0;
                game.bricks_destroyed += 1;
            }
            last = &game.bricks[i];
        }
        return last;
    }
};

TEST_F(ProgressTest, EachBrickScoresLivesPlusComboAndThePaddleEndsTheCombo) {
    start_playing(MODE_BREAKOUT);
    struct Step {
        int32_t brick;        // ring slot struck from below, or -1 for a bounce on the paddle
        int32_t lives;
        int32_t score_after;
        int32_t combo_after;
    };
    const Step steps[] = {
        {0, 3, 3, 1},        // first brick after a paddle contact: lives + 0
        {1, 3, 7, 2},        // then lives + 1
        {2, 2, 11, 3},       // a life less is a point less
        {-1, 2, 11, 0},      // the paddle ends the combo
        {3, 2, 13, 1},
    };
    for (const Step& step : steps) {
        game.lives = step.lives;
        if (step.brick < 0) {
            bounce_on_paddle();
        } else {
            strike_from_below(&game.bricks[step.brick]);
            EXPECT_EQ(game.bricks[step.brick].hits, 0) << "slot " << step.brick;
        }
        EXPECT_EQ(game.score, step.score_after) << "after slot " << step.brick;
        EXPECT_EQ(game.combo, step.combo_after) << "after slot " << step.brick;
    }
    EXPECT_EQ(game.bricks_destroyed, 4);
}

TEST_F(ProgressTest, ADestroyedBrickLeavesSplintersAndAGhostFlyingAwayFromTheBall) {
    start_playing(MODE_BREAKOUT);
    Brick* brick = &game.bricks[20];
    Ball* ball = &game.balls[0];
    ball->position = Vec2{brick->position.x - 3, brick->position.y - 4};
    game.particle_next = 100;
    destroy_brick(brick, ball, 1);

    EXPECT_EQ(brick->hits, 0);
    EXPECT_EQ(game.particle_next, 121);
    for (int32_t i = 100; i < 120; i++) {
        const Particle& splinter = game.particles[i];
        EXPECT_EQ(splinter.colour, brick->colour);
        EXPECT_NEAR(splinter.half_size.x, 2.0f, 2.0f * 0.6f);  // min(half height 2.4, 2), drifting
        EXPECT_LE(fabsf(splinter.velocity.x), 12.0f);
    }
    const Particle& ghost = game.particles[120];
    EXPECT_FLOAT_EQ(ghost.velocity.x, 3);
    EXPECT_FLOAT_EQ(ghost.velocity.y, 4);
    EXPECT_FLOAT_EQ(ghost.half_size.x, brick->half_size.x);
    EXPECT_FLOAT_EQ(ghost.half_size.y, brick->half_size.y);
    EXPECT_FLOAT_EQ(ghost.life, 1.25f);
    EXPECT_FLOAT_EQ(ghost.fade_rate, 5);
    EXPECT_EQ(ghost.colour, brick->colour);
}

TEST_F(ProgressTest, CapsulesTakeTheNextRingSlotAndHumLowerTheHigherTheyAreReleased) {
    start_playing(MODE_BREAKOUT);
    struct Drop {
        float y;
        float expected_speed;
    };
    const Drop drops[] = {{45, 0}, {-45, 1}, {0, 0.5f}, {90, 0}, {-90, 1}};
    game.powerup_next = 14;
    for (int32_t i = 0; i < 5; i++) {
        Brick* brick = &game.bricks[i];
        brick->position = Vec2{(float)i, drops[i].y};
        brick->drop_kind = POWERUP_FIRE + i % 2;
        destroy_brick(brick, &game.balls[0], 0);
        const PowerUp& capsule = game.powerups[(14 + i) % powerup_slot_count];
        EXPECT_EQ(capsule.kind, POWERUP_FIRE + i % 2);
        EXPECT_FLOAT_EQ(capsule.position.y, drops[i].y);
        EXPECT_FLOAT_EQ(capsule.half_size.x, 2);
        EXPECT_EQ(capsule.pulse_rising, 1);
        EXPECT_FLOAT_EQ(capsule.voice->speed, drops[i].expected_speed) << "released at y = " << drops[i].y;
    }
    EXPECT_EQ(game.powerup_next, 3);  // 15 wraps to 0

    // The seventeenth capsule of a full ring replaces the oldest-written one.
    for (int32_t i = 5; i < 5 + powerup_slot_count; i++) {
        game.bricks[i].drop_kind = POWERUP_SHIELD;
        destroy_brick(&game.bricks[i], &game.balls[0], 0);
    }
    EXPECT_EQ(game.powerup_next, 3);
    EXPECT_FLOAT_EQ(game.powerups[2].position.x, game.bricks[20].position.x);
    EXPECT_EQ(game.powerups[2].kind, POWERUP_SHIELD);
}

TEST_F(ProgressTest, QuickBreaksLengthenTheStreakUpToFourAndAPauseEndsIt) {
    start_playing(MODE_BREAKOUT);
    struct Break {
        float time;
        int32_t streak;
    };
    const Break breaks[] = {{10.0f, 0}, {10.1f, 1}, {10.2f, 2}, {10.3f, 3}, {10.4f, 4},
                            {10.45f, 4}, {10.9f, 4}, {11.5f, 0}, {11.9f, 1}};
    for (int32_t i = 0; i < (int32_t)(sizeof breaks / sizeof breaks[0]); i++) {
        total_time = breaks[i].time;
        clear_one_shots();
        destroy_brick(&game.bricks[i], &game.balls[0], 1);
        EXPECT_EQ(game.break_streak, breaks[i].streak) << "break at " << breaks[i].time;
        EXPECT_EQ(sounds_playing(SOUND_STREAK_FIRST + breaks[i].streak), 1) << "break at " << breaks[i].time;
        EXPECT_EQ(sounds_playing(SOUND_KNOCK), 1);
        EXPECT_EQ(sounds_playing(SOUND_HIT), 1);
        int32_t brick_sounds = 0;
        for (int32_t s = SOUND_BRICK_FIRST; s < SOUND_BRICK_FIRST + 5; s++) brick_sounds += sounds_playing(s);
        EXPECT_EQ(brick_sounds, 1);
    }
}

TEST_F(ProgressTest, LinksAreFollowedOneLevelDeepWithoutSoundsButWithScoresAndCapsules) {
    start_playing(MODE_SPACE_INVADERS);
    // The first brick with neighbours on all four sides.
    Brick* centre = game.bricks;
    while (centre->links[3] == nullptr) centre++;
    Brick* neighbours[4];
    for (int32_t i = 0; i < 4; i++) neighbours[i] = centre->links[i];
    neighbours[2]->drop_kind = POWERUP_GUN;
    neighbours[2]->position = Vec2{-7, 3};
    game.powerup_next = 0;
    game.combo = 0;
    game.score = 0;
    float interval = game.mode_state.invaders.march_interval;
    clear_one_shots();

    destroy_brick(centre, &game.balls[0], 1);

    for (Brick* neighbour : neighbours) {
        EXPECT_EQ(neighbour->hits, 0);
        for (Brick* further : neighbour->links) {
            if (further && further != centre) {
                EXPECT_NE(further->hits, 0) << "a link of a link was followed";
            }
        }
    }
    EXPECT_EQ(game.bricks_destroyed, 5);
    EXPECT_EQ(game.score, 3 + 4 + 5 + 6 + 7);
    EXPECT_EQ(game.powerups[0].kind, POWERUP_GUN);
    EXPECT_FLOAT_EQ(game.powerups[0].position.x, -7);
    EXPECT_EQ(sounds_playing(SOUND_HIT), 1);    // only the brick that was hit plays its sounds
    EXPECT_EQ(sounds_playing(SOUND_KNOCK), 1);
    for (int32_t i = 0; i < 5; i++) interval -= interval * 0.0005f;  // every brick lost speeds the march
    EXPECT_FLOAT_EQ(game.mode_state.invaders.march_interval, interval);
    EXPECT_EQ(game.particle_next, 5 * 21);
}

struct ClearCase {
    const char* name;
    GameMode mode;
    int32_t next_locked;      // the next mode's lock before the clear
    int32_t best_before;
    int32_t score_before;     // the last brick adds 3 (three lives, no combo)
    int32_t expect_written;
    int32_t expect_best;
};

class LevelClear : public ProgressTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(LevelClear, StartsTheNextModeUnlocksItAndWritesTheSaveOnlyWhenSomethingChanged) {
    const ClearCase& c = GetParam();
    start_playing(c.mode);
    game.save_record.modes[c.mode].best_score = c.best_before;
    if (c.mode < MODE_SPACE_INVADERS) game.save_record.modes[c.mode + 1].locked = c.next_locked;
    Brick* last = leave_one_brick();
    game.score = c.score_before;
    game.combo = 0;

    strike_from_below(last);

    GameMode next = (GameMode)((c.mode + 1) % mode_count);
    EXPECT_EQ(game.mode, next);  // laid out at the end of the same frame
    EXPECT_EQ(game.brick_count, layout_brick_count(next));
    EXPECT_EQ(game.bricks_destroyed, 0);
    EXPECT_EQ(game.level_start_pending, 0);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.save_record.modes[c.mode].best_score, c.expect_best);
    if (c.mode < MODE_SPACE_INVADERS) {
        EXPECT_EQ(game.save_record.modes[c.mode + 1].locked, 0);
    }
    if (c.expect_written) {
        EXPECT_EQ(save_file_bytes(), record_bytes(game.save_record));
    } else {
        EXPECT_TRUE(save_file_bytes().empty()) << "the save file was written";
    }
    // Clearing the last mode goes back to the title screen, with the first mode laid out behind it.
    EXPECT_EQ(game.on_title, c.mode == MODE_SPACE_INVADERS ? 1 : 0);
    if (c.mode == MODE_SPACE_INVADERS) {
        EXPECT_GT(game.transition_time, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelClear,
    ::testing::Values(ClearCase{"FirstClearUnlocksAndBeatsTheBest", MODE_BREAKOUT, 1, 0, 50, 1, 53},
                      ClearCase{"LowerScoreNothingToUnlock", MODE_BREAKOUT, 0, 100, 10, 0, 100},
                      ClearCase{"EqualScoreIsNoBetter", MODE_BREAKOUT, 0, 53, 50, 0, 53},
                      ClearCase{"BetterScoreOnly", MODE_BREAKOUT, 0, 100, 200, 1, 203},
                      ClearCase{"UnlockWithALowerScore", MODE_POWER_BREAKOUT, 1, 100, 10, 1, 100},
                      ClearCase{"PongUnlocksTheFallingPieces", MODE_PONG, 1, 0, 0, 1, 3},
                      ClearCase{"LastModeWithABetterScore", MODE_SPACE_INVADERS, 0, 0, 20, 1, 23},
                      ClearCase{"LastModeWithoutABetterScore", MODE_SPACE_INVADERS, 0, 1000, 0, 0, 1000}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

// The last life and the last brick go in one frame, in either order.
struct ClearAndLossCase {
    const char* name;
    GameMode mode;
    int32_t expect_lost_sounds;
};

class ClearAndLossInOneFrame : public ProgressTest, public ::testing::WithParamInterface<ClearAndLossCase> {};

TEST_P(ClearAndLossInOneFrame, EndsInTheClearThatTheSaveFileRecords) {
    const ClearAndLossCase& c = GetParam();
    start_playing(c.mode);
    game.lives = 1;
    clear_one_shots();
    if (c.mode == MODE_TETRIS) {
        // Last stage, the first piece gone, a big unlinked piece below the paddle line: its bricks cost
        // the last life and more, each destroyed after its loss, and the last of them clears the level.
        TetrisModeState* tetris = &game.mode_state.tetris;
        tetris->stage = 4;
        tetris->drops_on = 1;
        for (int32_t i = 0; i < 4; i++) game.bricks[i].hits = 0;
        game.bricks_destroyed = 4;
        spawn_piece(2, 4.0f, 0);
        tetris->piece_positions[1].y = -60;
        run_frame(&input, frame_dt);
    } else {
        // The ball breaks the last brick; later in the frame the paddle catches a skull.
        PowerUp* skull = &game.powerups[0];
        skull->kind = POWERUP_SKULL;
        skull->position = Vec2{game.paddle.position.x, game.paddle.position.y + 3};
        skull->half_size = Vec2{2, 2};
        skull->pulse_rising = 1;
        strike_from_below(leave_one_brick());
        EXPECT_EQ(sounds_playing(SOUND_BAD_CATCH), 1);
    }

    GameMode next = (GameMode)(c.mode + 1);
    EXPECT_EQ(game.mode, next);
    EXPECT_EQ(game.brick_count, layout_brick_count(next));
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.save_record.modes[next].locked, 0);
    EXPECT_EQ(save_file_bytes(), record_bytes(game.save_record));
    EXPECT_EQ(sounds_playing(SOUND_LEVEL_LOST), c.expect_lost_sounds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearAndLossInOneFrame,
                         ::testing::Values(ClearAndLossCase{"ClearThenLoss", MODE_BREAKOUT, 0},
                                           ClearAndLossCase{"LossesThenClear", MODE_TETRIS, 1}),
                         [](const ::testing::TestParamInfo<ClearAndLossCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressTest, TheFallingPiecesLevelMovesThroughItsStagesAndClearsOnlyInTheLast) {
    start_playing(MODE_TETRIS);
    TetrisModeState* tetris = &game.mode_state.tetris;
    // The bricks there were at the start; a piece made on the way is left standing.
    auto destroy_all = [&]() {
        int32_t count = game.brick_count;
        for (int32_t i = 0; i < count; i++) {
            if (game.bricks[i].hits != 0) destroy_brick(&game.bricks[i], &game.balls[0], 1);
        }
    };

    // The first piece (linked) goes at once and asks for the first big piece.
    destroy_brick(&game.bricks[0], &game.balls[0], 1);
    EXPECT_EQ(game.bricks_destroyed, 4);
    EXPECT_EQ(tetris->big_pieces_pending, 1);
    EXPECT_EQ(tetris->stage, 0);

    // The big piece's last brick but one starts the timed spawner.
    tetris->big_pieces_pending = 0;
    spawn_piece(-1, 4, 0);
    for (int32_t i = 4; i < 7; i++) destroy_brick(&game.bricks[i], &game.balls[0], 1);
    EXPECT_EQ(tetris->stage, 1);
    EXPECT_EQ(tetris->spawner_on, 1);
    EXPECT_FLOAT_EQ(tetris->spawner_interval, 1.0f);

    // Stage 2 emptied: two big pieces and the phase sound, stage 3.
    tetris->stage = 2;
    tetris->spawner_on = 0;
    tetris->step_timer = 1.5f;
    clear_one_shots();
    destroy_all();
    EXPECT_EQ(tetris->stage, 3);
    EXPECT_EQ(tetris->big_pieces_pending, 2);
    EXPECT_FLOAT_EQ(tetris->step_timer, 0);
    EXPECT_EQ(sounds_playing(SOUND_STEP), 1);

    // Stage 3 emptied: the last stage begins with a new piece, a fast spawner and drops.
    tetris->big_pieces_pending = 0;
    spawn_piece(-1, 4, 0);
    spawn_piece(-1, 4, 0);
    destroy_all();
    EXPECT_EQ(tetris->stage, 4);
    EXPECT_EQ(tetris->piece_count, 5);
    EXPECT_EQ(game.brick_count, 20);
    EXPECT_EQ(tetris->spawner_on, 1);
    EXPECT_FLOAT_EQ(tetris->spawner_interval, 0.5f);
    EXPECT_EQ(tetris->drops_on, 1);
    EXPECT_EQ(game.level_start_pending, 0);

    // Only now does an empty board clear the level.
    game.save_record.modes[MODE_SPACE_INVADERS].locked = 1;
    destroy_all();
    EXPECT_EQ(game.level_start_pending, 1);
    EXPECT_EQ(game.level_start_mode, MODE_SPACE_INVADERS);
    EXPECT_EQ(game.save_record.modes[MODE_SPACE_INVADERS].locked, 0);
}

struct LifeCase {
    const char* name;
    int32_t lives;
    int32_t restart;          // 0: the ball falls through the floor in a frame; 1: lose_life(1)
    int32_t expect_lives;
    int32_t expect_restart;   // the level was laid out again
};

class LoseLife : public ProgressTest, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(LoseLife, ServesAgainWhileLivesRemainElseRestartsTheLevel) {
    const LifeCase& c = GetParam();
    start_playing(MODE_BREAKOUT);
    game.lives = c.lives;
    game.bricks[5].hits = 0;
    game.bricks_destroyed = 1;
    game.score = 40;
    game.shake_velocity = Vec2{0, 0};
    clear_one_shots();
    Ball* ball = &game.balls[0];
    if (c.restart) {
        lose_life(1);
        EXPECT_NE(game.shake_velocity.x, 0);
        run_frame(&input, frame_dt);
    } else {
        ball->position = ball->next_position = Vec2{30, -49};
        ball->velocity = Vec2{0, -200};
        game.fresh_serve = 0;
        run_frame(&input, frame_dt);
    }
    EXPECT_EQ(game.lives, c.expect_lives);
    EXPECT_EQ(game.bricks[5].hits, c.expect_restart ? 1 : 0);
    EXPECT_EQ(game.score, c.expect_restart ? 0 : 40);
    EXPECT_EQ(sounds_playing(SOUND_LEVEL_LOST), c.expect_restart ? 1 : 0);
    EXPECT_EQ(game.mode, MODE_BREAKOUT);
    // Either way a fresh ball comes from the serve point at the end of the frame.
    EXPECT_FLOAT_EQ(ball->position.x, 0);
    EXPECT_FLOAT_EQ(ball->velocity.y, -50);
    EXPECT_EQ(game.fresh_serve, 1);
    EXPECT_EQ(game.serve_pending, 0);
    EXPECT_EQ(game.level_start_pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoseLife,
                         ::testing::Values(LifeCase{"LivesLeft", 3, 0, 2, 0},
                                           LifeCase{"LastLife", 1, 0, 3, 1},
                                           LifeCase{"RestartWithLivesLeft", 3, 1, 3, 1}),
                         [](const ::testing::TestParamInfo<LifeCase>& info) { return std::string(info.param.name); });

// A save file given before the first frame, and the record the start-up makes of it.
struct LoadCase {
    const char* name;
    std::vector<uint8_t> file;     // empty with present = 0: no file
    int32_t present;
    int32_t expect_file_record;    // 1: the file's first 44 bytes (zero-padded); 0: the defaults
};

std::vector<uint8_t> ints(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values) {
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)((uint32_t)v >> (8 * i)));
    }
    return bytes;
}

std::vector<uint8_t> with_tail(std::vector<uint8_t> bytes, size_t extra) {
    for (size_t i = 0; i < extra; i++) bytes.push_back(0xEE);
    return bytes;
}

class LoadSave : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSave, TheFileCountsOnlyWhenItsFirstIntegerIsOne) {
    const LoadCase& c = GetParam();
    use_test_frame(320, 180, 0);
    reset_game(1);
    if (c.present) {
        ASSERT_TRUE(write_file_bytes(save_path(), c.file));
    }
    GameInput input = {};
    run_frame(&input, frame_dt);

    SaveRecord expected = default_record();
    if (c.expect_file_record) {
        memset(&expected, 0, sizeof expected);
        memcpy(&expected, c.file.data(), c.file.size() < sizeof expected ? c.file.size() : sizeof expected);
    }
    EXPECT_TRUE(same_record(game.save_record, expected));
    EXPECT_EQ(game.save_record.modes[2].best_score, expected.modes[2].best_score);
    EXPECT_EQ(game.save_record.modes[4].locked, expected.modes[4].locked);
    EXPECT_EQ(save_file_bytes(), c.present ? c.file : std::vector<uint8_t>());  // reading never writes
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadSave,
    ::testing::Values(
        LoadCase{"Missing", {}, 0, 0},
        LoadCase{"Empty", {}, 1, 0},
        LoadCase{"FourBytesUnlockEverything", ints({1}), 1, 1},
        LoadCase{"ShortFileIsPaddedWithZeros", ints({1, 0, 70, 1, 9}), 1, 1},
        LoadCase{"Whole", ints({1, 0, 120, 0, 80, 0, 30, 1, 0, 1, 0}), 1, 1},
        LoadCase{"LongerFileGivesItsFirst44Bytes", with_tail(ints({1, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9}), 20), 1, 1},
        LoadCase{"FirstIntegerTwo", ints({2, 0, 120, 0, 80, 0, 30, 0, 0, 0, 0}), 1, 0},
        LoadCase{"FirstIntegerZero", ints({0, 0, 120, 0, 80, 0, 30, 0, 0, 0, 0}), 1, 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A save at start-up, then a clear that unlocks a mode and beats a best score, so it asks for a write.
struct KeptSaveCase {
    const char* name;
    int32_t version;     // the file's first integer
    int32_t read_only;   // 1: the player took away the write permission
    int32_t kept;        // 1: the file is left byte for byte; 0: the clear replaces it
};

class KeptSave : public ProgressTest, public ::testing::WithParamInterface<KeptSaveCase> {};

TEST_P(KeptSave, ANewerOrReadOnlySaveIsLeftAsItIsWhileTheGamePlaysOn) {
    const KeptSaveCase& c = GetParam();
    reset_game(1);
    std::vector<uint8_t> file = ints({c.version, 0, 40, 1, 0, 1, 0, 1, 0, 1, 0});
    ASSERT_TRUE(write_file_bytes(save_path(), file));
    if (c.read_only) {
        ASSERT_EQ(chmod(save_path().c_str(), 0444), 0);
    }
    run_frame(&input, frame_dt);
    start_playing(MODE_BREAKOUT);
    Brick* last = leave_one_brick();
    game.score = 500;
    strike_from_below(last);
    chmod(save_path().c_str(), 0644);

    EXPECT_EQ(game.mode, MODE_POWER_BREAKOUT);  // the game goes on
    EXPECT_EQ(game.save_record.modes[0].best_score, 503);
    EXPECT_EQ(game.save_record.modes[1].locked, 0);
    EXPECT_EQ(save_file_bytes(), c.kept ? file : record_bytes(game.save_record));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptSave,
                         ::testing::Values(KeptSaveCase{"Current", 1, 0, 0},
                                           KeptSaveCase{"NewerVersion", 2, 0, 1},
                                           KeptSaveCase{"MuchNewerVersion", 0x7FFFFFFF, 0, 1},
                                           KeptSaveCase{"DamagedVersion", 0, 0, 0},
                                           KeptSaveCase{"NegativeVersion", -1, 0, 0},
                                           KeptSaveCase{"ReadOnly", 1, 1, 1}),
                         [](const ::testing::TestParamInfo<KeptSaveCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressTest, WithSaveWritesOffAClearChangesTheRecordButNeverTheFile) {
    start_playing(MODE_BREAKOUT);
    Brick* last = leave_one_brick();
    game.score = 500;
    save_file_writes = 0;
    strike_from_below(last);
    save_file_writes = 1;
    EXPECT_EQ(game.save_record.modes[0].best_score, 503);
    EXPECT_EQ(game.save_record.modes[1].locked, 0);
    EXPECT_TRUE(save_file_bytes().empty()) << "the save file was written";
}

TEST_F(ProgressTest, AFailedSaveLeavesTheOldFileWholeAndTheNextSaveWritesTheRecordInMemory) {
    game.save_record.modes[1].locked = 0;
    game.save_record.modes[0].best_score = 77;
    write_save_record();
    std::vector<uint8_t> old_file = save_file_bytes();
    ASSERT_EQ(old_file, record_bytes(game.save_record));

    // The temporary file cannot be made while a folder stands in its place.
    std::string blocker = save_path() + ".new";
    ASSERT_EQ(mkdir(blocker.c_str(), 0777), 0);
    start_playing(MODE_BREAKOUT);
    Brick* last = leave_one_brick();
    game.score = 500;
    strike_from_below(last);
    EXPECT_EQ(game.save_record.modes[0].best_score, 503);
    EXPECT_EQ(save_file_bytes(), old_file);
    EXPECT_EQ(game.mode, MODE_POWER_BREAKOUT);  // the game goes on

    ASSERT_EQ(rmdir(blocker.c_str()), 0);
    game.save_record.modes[1].best_score = 9;
    write_save_record();
    EXPECT_EQ(save_file_bytes(), record_bytes(game.save_record));
    struct stat info;
    EXPECT_NE(stat(blocker.c_str(), &info), 0) << "the temporary file was left behind";
}

}  // namespace
