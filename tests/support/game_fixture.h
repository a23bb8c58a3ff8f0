// Game tests: a small pack in a temporary folder, a fresh game for every test, and frames run through the real entry point.
#pragma once

#include "game/game.h"
#include "platform/layers.h"
#include "platform/system.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Writes, once per process, a valid pack (40 short mono waves, 9 tiny images) into a temporary folder's
// data/ and points game_files at that folder. Returns the folder, with a trailing separator.
const std::string& test_game_folder();

// Everything the game keeps between frames back to program start: the game record, the voice pool,
// the camera, the shared values; the save file and config.txt of the test folder are removed.
// The generator is seeded with seed. The pack is unloaded, so the next frame's start-up reads it again.
void reset_game(uint32_t seed);

// One frame through game_update_and_render with the input record filled the way the platform does:
// motion dx, dy and the events in order (L left press, l release, E Escape press, R auto-repeat, e release).
void run_frame(GameInput* input, float dt, int32_t dx = 0, int32_t dy = 0, const char* events = "");

// Frees every one-shot voice (the pool past the persistent ones), so that what the next steps start can be counted.
void clear_one_shots();

// The active one-shot voices playing any of the sound slots first_slot .. first_slot + slot_count - 1,
// in pool order, and how many there are.
std::vector<PlayingSound*> voices_playing(int32_t first_slot, int32_t slot_count = 1);
int32_t sounds_playing(int32_t first_slot, int32_t slot_count = 1);

// The shared generator's rule on a state of the test's own, to predict the game's draws.
uint32_t predicted_next(uint32_t* state);
float predicted_unit(uint32_t* state);

// Fixture: a fresh game on a 320 x 180 frame with seed 1, after the first call's start-up (one frame
// on the title screen).
struct GameTest : ::testing::Test {
    GameInput input = {};
    void SetUp() override;
    void TearDown() override;

    // Starts the level of mode as a click on the title screen does and runs the intro out, so that the
    // next frame is a play frame.
    void start_playing(GameMode mode);
};
