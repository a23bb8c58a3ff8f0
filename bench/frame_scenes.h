// The frame benchmarks' scenes: frames of the real game (the title, each mode's first frames, the
// invader field's intro and outro, POWER\BREAKOUT at its busiest, the heaviest frames of a seeded
// autoplay game), each kept as the game's whole state and the frame's input to replay again and again.
#pragma once

#include "game/game.h"

#include <string>
#include <vector>

constexpr float frame_dt = 1.0f / 60.0f;

// One frame to replay from the same start again and again: the game's whole state and the frame's input.
struct Scene {
    std::string name;
    GameSnapshot state;
    GameInput input;
};

// Puts the game back into the scene's state and input into the scene's input.
void restore_scene(const Scene& scene, GameInput* input);

// The scenes kept so far, the title first.
extern std::vector<Scene*> scenes;

// One frame of the game as it is played, without input (frames of them).
void step(int32_t frames = 1);

// The pack at path, and no save or configuration file: a level clear in a benchmark writes nothing.
void use_generated_pack(const char* path);

// The title and the scenes of every mode, reached through the game from its first frame (which the
// caller has run at 1920x1080, its jobs finished).
void build_scenes();

// A seeded autoplay game of frames frames from the title screen, played at full HD; the keep frames
// with the most live particles (what makes an ordinary frame heavy), one per second of play at most,
// join the scenes; frames of the title screen, of a transition and of a level clear are left out.
void find_heaviest_autoplay_frames(int32_t frames, int32_t keep);

// A seeded game of one mode played by the bot from the mode's first frame, its intro included: the
// state it starts from and every frame's input, replayed whole as the game plays it.
struct SeededGame {
    std::string name;
    GameSnapshot start;
    std::vector<GameInput> inputs;
};

extern std::vector<SeededGame*> seeded_games;

// Records a seeded game of mode from the title scene, played by the bot for frames frames at full HD,
// into seeded_games under name.
void record_seeded_game(const char* name, GameMode mode, uint32_t seed, int32_t frames);

// Plays the recorded inputs of played from wherever the game is (its start, restored by the caller).
void replay_seeded_game(const SeededGame& played);
