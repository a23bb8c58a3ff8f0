// The frame benchmarks' scenes, reached through the real game and its player bot.
#include "frame_scenes.h"

#include "bench_screen.h"
#include "platform/game_files.h"
#include "tools/headless/headless.h"

#include <stdio.h>

// Drives the real game to chosen frames and keeps each as a snapshot plus the input about to be
// applied, so that a benchmark can restore and run that same frame repeatedly. build_scenes has to
// come first: it puts the title at scenes[0], from which find_heaviest_autoplay_frames and
// record_seeded_game start. They all play through the one running game and carry live_input from
// frame to frame, so each leaves the game wherever its last frame ended.
static void save_scene(Scene* scene, const GameInput& input) {
    save_game_snapshot(&scene->state);
    scene->input = input;
}

// The input is copied out because game_update_and_render takes it through a non-const pointer; the
// kept scene stays as it was for the next replay.
void restore_scene(const Scene& scene, GameInput* input) {
    restore_game_snapshot(&scene.state);
    *input = scene.input;
}

std::vector<Scene*> scenes;

static GameInput live_input;

// The next frame's input when nothing happens: no button changes and the mouse still.
static void still_input(GameInput* input) {
    begin_input_frame(input);
    input->mouse_dx = input->mouse_dy = 0;
}

// One frame of the game as it is played, without input.
void step(int32_t frames) {
    for (int32_t i = 0; i < frames; i++) {
        still_input(&live_input);
        game_update_and_render(&live_input, frame_dt);
        total_time += frame_dt;
    }
}

// The next frame, as it would run from here, kept under name.
static void keep_scene(const std::string& name) {
    Scene* scene = new Scene;
    // A copy, so that preparing the kept input leaves live_input as the last played frame left it.
    GameInput input = live_input;
    still_input(&input);
    save_scene(scene, input);
    scene->name = name;
    scenes.push_back(scene);
}

static void run_intro_out() {
    // The cap of 400 frames, about 6.7 seconds of play, ends the loop even if the transition does
    // not.
    for (int32_t i = 0; i < 400 && game.transition_time > 0; i++) step();
}

void use_generated_pack(const char* path) {
    snprintf(game_files.pack, sizeof game_files.pack, "%s", path);
    game_files.save[0] = 0;
    game_files.config[0] = 0;
}

void build_scenes() {
    use_resolution(resolutions[0]);
    step(30);
    keep_scene("title");
    // Stays good while later scenes join: the list may reallocate, but it holds pointers, so the
    // Scene itself does not move.
    Scene* title = scenes.back();

    for (int32_t m = 0; m < mode_count; m++) {
        GameInput ignored;
        // Every mode starts from the same title state, not from where the mode before it stopped.
        // The restored input goes unused, since step() works from live_input.
        restore_scene(*title, &ignored);
        choose_mode((GameMode)m);
        run_intro_out();
        keep_scene("mode" + std::to_string(m) + "_first_play_frame");
        step(120);
        keep_scene("mode" + std::to_string(m) + "_two_seconds_in");
    }

    // The invader field: 690 bricks dropping in, then veiled on the way back to the title.
    GameInput ignored;
    restore_scene(*title, &ignored);
    choose_mode(MODE_SPACE_INVADERS);
    for (int32_t i = 0; i < 400 && game.transition_time > 0.5f; i++) step();
    keep_scene("invaders_intro");
    run_intro_out();
    switch_screen(1);
    for (int32_t i = 0; i < 400 && game.transition_time > 0.5f; i++) step();
    keep_scene("invaders_outro");

    // POWER\BREAKOUT at its busiest: 49 bricks broken at once fill the particle ring (21 particles each)
    // and release 16 capsules of every kind; every timed effect runs and the shield glows in full.
    restore_scene(*title, &ignored);
    choose_mode(MODE_POWER_BREAKOUT);
    run_intro_out();
    step();
    int32_t broken = 0, capsules = 0;
    for (int32_t i = 0; i < brick_slot_count && broken < 49; i++) {
        Brick* brick = &game.bricks[i];
        if (brick->hits == 0) continue;
        // % binds before +, so the kinds run from 1 to POWERUP_SLOW and then start again at 1. The
        // kind is set before destroy_brick breaks the brick.
        if (capsules < powerup_slot_count) brick->drop_kind = 1 + capsules++ % POWERUP_SLOW;
        destroy_brick(brick, &game.balls[0], 1);
        broken++;
    }
    game.shield_time = game.fire_time = game.solid_time = game.reverse_time = game.slow_time = 5.0f;
    game.gun_charges = 3;
    game.shield_glow = 1.0f;
    keep_scene("power_breakout_stress");
}

static int32_t live_particles(const GameState& state) {
    int32_t live = 0;
    for (const Particle& p : state.particles) live += p.life > 0;
    return live;
}

void find_heaviest_autoplay_frames(int32_t frames, int32_t keep) {
    use_resolution(resolutions[0]);
    GameInput ignored;
    restore_scene(*scenes[0], &ignored);
    autoplay_begin(13);
    static Scene candidate;
    std::vector<Scene*> heaviest;
    std::vector<int32_t> weights, frame_of;
    for (int32_t frame = 0; frame < frames && running; frame++) {
        still_input(&live_input);
        char events[64] = "";
        autoplay_input(&live_input, frame_dt, events, sizeof events);
        // Saved before the update, because only afterwards is it known whether the frame crossed a
        // transition or a level clear; a replay has to start from the state before it.
        save_scene(&candidate, live_input);
        int32_t was_pending = game.level_start_pending;
        game_update_and_render(&live_input, frame_dt);
        total_time += frame_dt;
        if (game.on_title || game.transition_time > 0 || game.level_start_pending != was_pending) continue;
        int32_t weight = live_particles(candidate.state.game);
        // Looks for a kept frame at most 60 frames back: at frame 1000, one kept at 940 counts as
        // near and one at 939 does not. Kept frames lie more than 60 apart, so at most one can
        // match.
        size_t near = 0;
        while (near < frame_of.size() && frame - frame_of[near] > 60) near++;
        if (near < frame_of.size()) {
            // A heavier frame within the same second takes that one's place.
            if (weight <= weights[near]) continue;
            delete heaviest[near];
            heaviest.erase(heaviest.begin() + (long)near);
            weights.erase(weights.begin() + (long)near);
            frame_of.erase(frame_of.begin() + (long)near);
        }
        // On a tie with the lightest the earlier frame stays. keep must be at least 1, as back()
        // needs an entry.
        if ((int32_t)heaviest.size() == keep && weight <= weights.back()) continue;
        if ((int32_t)heaviest.size() == keep) {
            delete heaviest.back();
            heaviest.pop_back();
            weights.pop_back();
            frame_of.pop_back();
        }
        // The three lists share their indices and run heaviest first, equal weights in order of
        // play: 700 joining 900, 700 goes in at index 2.
        size_t at = 0;
        while (at < weights.size() && weights[at] >= weight) at++;
        heaviest.insert(heaviest.begin() + (long)at, new Scene(candidate));
        weights.insert(weights.begin() + (long)at, weight);
        frame_of.insert(frame_of.begin() + (long)at, frame);
    }
    for (size_t i = 0; i < heaviest.size(); i++) {
        heaviest[i]->name = "autoplay_frame_" + std::to_string(frame_of[i] + 1) + "_" + std::to_string(weights[i]) +
                            "_particles";
        scenes.push_back(heaviest[i]);
    }
}

std::vector<SeededGame*> seeded_games;

void record_seeded_game(const char* name, GameMode mode, uint32_t seed, int32_t frames) {
    use_resolution(resolutions[0]);
    restore_scene(*scenes[0], &live_input);
    autoplay_begin(seed);
    choose_mode(mode);
    SeededGame* played = new SeededGame;
    played->name = name;
    // Taken after choose_mode, so the replay needs neither the title nor the bot.
    save_game_snapshot(&played->start);
    for (int32_t frame = 0; frame < frames && running; frame++) {
        still_input(&live_input);
        char events[64] = "";
        autoplay_input(&live_input, frame_dt, events, sizeof events);
        // Recorded before the update, which gets a pointer to live_input and could change it.
        played->inputs.push_back(live_input);
        game_update_and_render(&live_input, frame_dt);
        total_time += frame_dt;
    }
    seeded_games.push_back(played);
}

void replay_seeded_game(const SeededGame& played) {
    for (const GameInput& recorded : played.inputs) {
        GameInput input = recorded;
        game_update_and_render(&input, frame_dt);
        total_time += frame_dt;
    }
}
