// The frame: the first call's start-up, Escape on each screen, the shake spring, the beat clock, the arena and display.
#include "support/file_bytes.h"
#include "support/frame_check.h"
#include "support/game_fixture.h"

#include <math.h>
#include <stdio.h>
#include <vector>

namespace {

constexpr float frame_dt = 1.0f / 60;

using FrameOrderTest = GameTest;

TEST_F(FrameOrderTest, TheFirstCallMakesThePersistentVoicesInPoolOrder) {
    struct Expected {
        int32_t pool_index;
        int32_t sound;
        float volume;
        float fade_speed;
        float speed;
        float* pan_source;
    };
    std::vector<Expected> expected = {
        {0, SOUND_TITLE_MUSIC, 1, 3, 1, nullptr},
        {1, SOUND_GAME_MUSIC, 0, 3, 1, nullptr},
        {2, SOUND_MOTION_LOOP, 0, 5, 1, nullptr},
        {25, SOUND_SHIELD_HUM, 0, 3, 1, nullptr},
    };
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        expected.push_back({3 + i, SOUND_MOTION_LOOP, 0, 2, 1.25f, &game.powerups[i].position.x});
    }
    for (int32_t b = 0; b < 3; b++) {
        expected.push_back({19 + 2 * b, SOUND_BALL_HUM, 0, 10, 1, &game.balls[b].position.x});
        expected.push_back({20 + 2 * b, SOUND_FIRE_CRACKLE, 0, 3, 1, &game.balls[b].position.x});
    }
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.pool_index);
        const PlayingSound& voice = voice_pool[e.pool_index];
        EXPECT_EQ(voice.active, 1);
        EXPECT_EQ(voice.looping, 1);
        EXPECT_EQ(voice.sound, &sound_slots[e.sound]);
        EXPECT_EQ(voice.target_volume, e.volume);
        EXPECT_EQ(voice.fade_speed, e.fade_speed);
        EXPECT_EQ(followed_position(&voice), e.pan_source);
    }
    EXPECT_EQ(game.title_music_voice, &voice_pool[0]);
    EXPECT_EQ(game.title_music_voice->follow, &voice_pool[1]);
    EXPECT_EQ(game.game_music_voice, &voice_pool[1]);
    EXPECT_EQ(game.paddle_voice, &voice_pool[2]);
    EXPECT_EQ(game.shield_voice, &voice_pool[25]);
    EXPECT_EQ(game.powerups[15].voice, &voice_pool[18]);
    EXPECT_EQ(game.balls[2].fire_voice, &voice_pool[24]);
    EXPECT_EQ(game.balls[3].hum_voice, nullptr);
    EXPECT_EQ(reserved_voices, 26);
    // The mixer reads copies of the positions, as the frame left them.
    EXPECT_EQ(*listener, game.paddle.position.x);
    EXPECT_EQ(*voice_pool[19].pan_source, game.balls[0].position.x);
    EXPECT_NE(sound_slots[SOUND_HIT].samples, nullptr);
}

TEST_F(FrameOrderTest, TheFirstCallSetsTheStartingValuesAndReadsSaveAndConfiguration) {
    EXPECT_EQ(game.on_title, 1);
    EXPECT_EQ(game.blink, 1);
    EXPECT_EQ(game.fresh_serve, 1);
    EXPECT_EQ(game.title_selection, 5);
    EXPECT_EQ(game.arena.left_x, -85);
    EXPECT_EQ(game.arena.right_x, 85);
    EXPECT_EQ(game.arena.top_y, 45);
    EXPECT_EQ(game.arena.half_width, 85);
    EXPECT_EQ(game.arena.half_height, 45);
    EXPECT_EQ(game.paddle.base_y, -40);
    EXPECT_EQ(game.paddle.half_size.x, 10);
    EXPECT_EQ(game.paddle.half_size.y, 2);
    EXPECT_EQ(game.save_record.valid, 1);
    EXPECT_EQ(game.save_record.modes[0].locked, 0);
    for (int32_t m = 1; m < mode_count; m++) EXPECT_NE(game.save_record.modes[m].locked, 0);
    EXPECT_EQ(mouse_sensitivity, 1.0f);

    reset_game(1);
    mouse_sensitivity = 6;
    ASSERT_TRUE(write_file_bytes(test_game_folder() + "config.txt", "mouse_sensitivity = 2.5\nlock_fps = false\n"));
    run_frame(&input, frame_dt);
    EXPECT_FLOAT_EQ(mouse_sensitivity, 2.5f);
    EXPECT_EQ(lock_fps, 0);
    remove((test_game_folder() + "config.txt").c_str());
}

struct EscapeCase {
    const char* events;
    int32_t quits;
};

class TitleEscape : public GameTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(TitleEscape, OnlyAFreshPressOnTheTitleQuitsAndThenNothingMoreIsDrawn) {
    const EscapeCase& c = GetParam();
    use_test_frame(320, 180, 0x123456);
    float beat = game.beat_timer;
    run_frame(&input, frame_dt, 0, 0, c.events);
    EXPECT_EQ(running, c.quits ? 0 : 1);
    if (c.quits) {
        EXPECT_EQ(game.beat_timer, beat);
        EXPECT_EQ(painted_box(0x123456).count, 320 * 180);
    } else {
        EXPECT_FLOAT_EQ(game.beat_timer, beat + frame_dt);
        EXPECT_EQ(frame_pixel(160, 18), 0x00FF00u);  // the paddle
    }
}

INSTANTIATE_TEST_SUITE_P(Events, TitleEscape,
                         ::testing::Values(EscapeCase{"E", 1}, EscapeCase{"ER", 0}, EscapeCase{"Ee", 0},
                                           EscapeCase{"eE", 1}, EscapeCase{"", 0}));

TEST_F(FrameOrderTest, EscapeInPlayOrDuringTheIntroRunsTheOutroInTheSameFrame) {
    for (int32_t during_intro = 0; during_intro <= 1; during_intro++) {
        SCOPED_TRACE(during_intro);
        reset_game(1);
        run_frame(&input, frame_dt);
        if (during_intro) {
            choose_mode(MODE_PONG);
            run_frame(&input, frame_dt);
        } else {
            start_playing(MODE_PONG);
        }
        run_frame(&input, 0.05f, 0, 0, "E");
        EXPECT_EQ(running, 1);
        EXPECT_EQ(game.on_title, 1);
        EXPECT_EQ(game.mode, MODE_PONG);
        EXPECT_FLOAT_EQ(game.transition_time, 1 - 3 * 0.05f);
        EXPECT_EQ(game.balls[0].flags, 0u);
        run_frame(&input, 0.05f, 0, 0, "e");
        EXPECT_EQ(running, 1);
    }
}

TEST_F(FrameOrderTest, TheShakeSpringPullsTheCameraBack) {
    // One step at the longest single spring step: a = -10 × 20, v = 20 + a dt, x = a dt² / 2 + v dt.
    float dt = spring_step_limit;
    game.shake_velocity = Vec2{20, 0};
    run_frame(&input, dt);
    float a = -200.0f;
    float v = 20.0f + a * dt;
    EXPECT_FLOAT_EQ(game.shake_velocity.x, v);
    EXPECT_FLOAT_EQ(shake_offset.x, a * (dt * dt) / 2 + v * dt);
    EXPECT_EQ(shake_offset.y, 0);
}

// Taken whole, a frame of 0.05 s or more makes the stiff springs swing further every frame (the paddle
// and the camera reach infinity within a second); a long frame is stepped in pieces instead.
TEST_F(FrameOrderTest, SpringsSettleAtSlowFrameRates) {
    for (float dt : {0.05f, 0.1f}) {
        reset_game(1);
        game.shake_velocity = Vec2{200, -200};
        game.paddle.target_x = 40;
        game.arena.left_x = -100;
        for (int32_t frame = 0; frame < (int32_t)(3.0f / dt); frame++) run_frame(&input, dt);
        EXPECT_NEAR(shake_offset.x, 0, 0.01f) << "dt " << dt;
        EXPECT_NEAR(shake_offset.y, 0, 0.01f) << "dt " << dt;
        EXPECT_NEAR(game.paddle.position.x, 40, 0.1f) << "dt " << dt;
        EXPECT_NEAR(game.arena.left_x, -85, 0.1f) << "dt " << dt;
    }
}

TEST_F(FrameOrderTest, TheBeatClockStepsAtMostOncePerFrameAndBlinksOneBeatInFour) {
    game.beat_timer = 0.5f;
    run_frame(&input, 0.1f);
    EXPECT_EQ(game.beat_step, 1);
    EXPECT_NEAR(game.beat_timer, 0.6f - 0.11538461f, 1e-6f);

    reset_game(1);
    run_frame(&input, 0.1f);
    std::vector<int32_t> blinks;
    int32_t steps_seen = 0;
    while (steps_seen < 24) {
        int32_t before = game.beat_step;
        run_frame(&input, 0.1f);
        if (game.beat_step != before) {
            steps_seen++;
            blinks.push_back(game.blink);
            EXPECT_EQ(game.beat_step, (before + 1) % 12);
        }
    }
    for (size_t i = 0; i < blinks.size(); i++) EXPECT_EQ(blinks[i], i % 4 == 2 ? 0 : 1) << "beat " << i + 1;
}

class ArenaPicture : public GameTest, public ::testing::WithParamInterface<GameMode> {};

// On the 320 x 180 frame world (x, y) lands on pixel (160 + 1.8x, 90 + 1.8y).
TEST_P(ArenaPicture, ThePlayFrameShowsTheModesColoursLivesAndScore) {
    GameMode mode = GetParam();
    start_playing(mode);
    game.arena.left_x = -85;
    game.arena.right_x = 85;
    game.arena.top_y = 45;
    game.arena.left_velocity = game.arena.right_velocity = game.arena.top_velocity = 0;
    shake_offset = Vec2{0, 0};
    game.shake_velocity = Vec2{0, 0};
    game.lives = 2;
    run_frame(&input, frame_dt);

    uint32_t arena = mode_colours[mode].arena_colour;
    uint32_t frame = mode_colours[mode].frame_colour;
    EXPECT_EQ(frame_pixel(20, 0), arena);       // the arena reaches the bottom of the window
    EXPECT_EQ(frame_pixel(300, 60), arena);
    EXPECT_EQ(frame_pixel(4, 60), frame);       // left of the left wall
    EXPECT_EQ(frame_pixel(316, 60), frame);
    EXPECT_EQ(frame_pixel(160, 178), frame);    // above the top wall
    // Two lives: inner squares at x = -83.75 and -80.75, y = 47.5; none at -77.75.
    EXPECT_EQ(frame_pixel(9, 175), 0x00CCCCu);
    EXPECT_EQ(frame_pixel(14, 175), 0x00CCCCu);
    EXPECT_EQ(frame_pixel(20, 175), frame);
    // Six digits of score, the last at x = -60, drawn above the top wall.
    int32_t white = 0;
    for (int32_t y = 168; y < 180; y++) {
        for (int32_t x = 20; x < 60; x++) white += frame_pixel(x, y) == 0xFFFFFFu;
    }
    EXPECT_GT(white, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArenaPicture,
                         ::testing::Values(MODE_BREAKOUT, MODE_POWER_BREAKOUT, MODE_PONG, MODE_TETRIS,
                                           MODE_SPACE_INVADERS));

// Nothing of the previous frame shows through, on any screen: the walls spring in at the start of a
// level and out again when a ball strikes them, a cleared level brings the next mode's colours, and the
// outro leads back to the title. Before every frame the buffer is filled with a colour the game never
// writes (its top byte is set).
TEST_F(FrameOrderTest, EveryFramePaintsEveryPixel) {
    const uint32_t stale = 0xA5123457u;
    int32_t frame = 0;
    auto run_painted = [&](int32_t dx, const char* events) {
        fill_pixel_rect(0, 0, back_buffer.width, back_buffer.height, stale);
        run_frame(&input, frame_dt, dx, 0, events);
        EXPECT_EQ(painted_box(stale).count, 0) << "frame " << frame << " left " << painted_box(stale);
        frame++;
    };
    choose_mode(MODE_BREAKOUT);
    for (int32_t i = 0; i < 60; i++) run_painted(0, "");  // the intro and the first play frames

    // A ball strikes each side wall in turn; the paddle follows the mouse.
    for (int32_t side = -1; side <= 1; side += 2) {
        Ball* ball = &game.balls[0];
        ball->position = ball->next_position = Vec2{83.5f * (float)side, 10};
        ball->velocity = Vec2{80.0f * (float)side, 40};
        for (int32_t i = 0; i < 40; i++) run_painted(side * 10, "");
    }

    // The level is cleared: the next frames are the next mode's, its walls still springing.
    game.arena.left_velocity = 60;
    game.arena.right_velocity = -60;
    game.arena.top_velocity = -60;
    game.level_start_pending = 1;
    game.level_start_mode = MODE_POWER_BREAKOUT;
    for (int32_t i = 0; i < 40; i++) run_painted(0, "");
    ASSERT_EQ(game.mode, MODE_POWER_BREAKOUT);

    run_painted(0, "E");
    for (int32_t i = 0; i < 30; i++) run_painted(0, i == 0 ? "e" : "");
    EXPECT_EQ(game.on_title, 1);
}

TEST_F(FrameOrderTest, ALevelClearAndALostBallInOneFrameStartTheLevelThenServe) {
    start_playing(MODE_BREAKOUT);
    game.lives = 2;
    game.level_start_pending = 1;
    game.level_start_mode = MODE_POWER_BREAKOUT;
    game.serve_pending = 1;
    run_frame(&input, frame_dt);
    EXPECT_EQ(game.mode, MODE_POWER_BREAKOUT);
    EXPECT_EQ(game.brick_count, 189);
    EXPECT_EQ(game.lives, 3);
    EXPECT_EQ(game.level_start_pending, 0);
    EXPECT_EQ(game.serve_pending, 0);
    EXPECT_EQ(game.balls[0].flags, BALL_ACTIVE);
}

// What a run of frames leaves behind: the picture, the generator, the clock, the camera and which
// voice plays what.
struct RunResult {
    std::vector<uint32_t> pixels;
    uint32_t random_state;
    float total_time;
    int32_t score;
    Vec2 ball;
    Vec2 camera;
    std::vector<const Sound*> voices;   // null for an idle voice
};

RunResult run_frames(GameInput* input, int32_t frames) {
    for (int32_t i = 0; i < frames; i++) run_frame(input, frame_dt, (i % 7) * 3 - 9, 1, i % 40 == 0 ? "L" : "");
    RunResult result;
    result.pixels.assign(back_buffer.pixels, back_buffer.pixels + back_buffer.width * back_buffer.height);
    result.random_state = random_state;
    result.total_time = total_time;
    result.score = game.score;
    result.ball = game.balls[0].position;
    result.camera = shake_offset;
    for (int32_t i = 0; i < voice_count; i++) result.voices.push_back(voice_pool[i].active ? voice_pool[i].sound : nullptr);
    return result;
}

void expect_same_run(const RunResult& again, const RunResult& first, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(again.pixels == first.pixels) << "the picture differs";
    EXPECT_EQ(again.random_state, first.random_state);
    EXPECT_EQ(again.total_time, first.total_time);
    EXPECT_EQ(again.score, first.score);
    EXPECT_EQ(again.ball.x, first.ball.x);
    EXPECT_EQ(again.ball.y, first.ball.y);
    EXPECT_EQ(again.camera.x, first.camera.x);
    EXPECT_EQ(again.camera.y, first.camera.y);
    EXPECT_TRUE(again.voices == first.voices) << "other voices play other sounds";
}

TEST_F(FrameOrderTest, ASnapshotRestoredRunsTheSameFramesAgain) {
    start_playing(MODE_POWER_BREAKOUT);
    run_frames(&input, 30);
    shake_kick(3);
    run_frame(&input, frame_dt);
    static GameSnapshot snapshot;
    save_game_snapshot(&snapshot);
    GameInput saved_input = input;
    RunResult first_soon = run_frames(&input, 5);
    RunResult first_later = run_frames(&input, 240);
    ASSERT_NE(first_later.random_state, snapshot.random_state) << "the frames drew nothing";

    restore_game_snapshot(&snapshot);
    input = saved_input;
    expect_same_run(run_frames(&input, 5), first_soon, "5 frames after the restore");
    expect_same_run(run_frames(&input, 240), first_later, "245 frames after the restore");
}

TEST_F(FrameOrderTest, ParticlesRestDuringTheIntro) {
    choose_mode(MODE_BREAKOUT);
    Particle* p = spawn_particle(Vec2{0, 0}, 0, Vec2{1, 1}, 0, 5, 1, 0xFFFFFF);
    p->velocity = Vec2{10, 10};
    run_frame(&input, frame_dt);
    EXPECT_EQ(p->life, 5);
    EXPECT_EQ(p->position.x, 0);
    for (int i = 0; i < 100 && game.transition_time > 0; i++) run_frame(&input, frame_dt);
    run_frame(&input, frame_dt);
    EXPECT_LT(p->life, 5);
    EXPECT_GT(p->position.x, 0);
}

}  // namespace
