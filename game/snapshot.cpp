// The game's whole state: its one record, and the snapshot that copies it with everything else a frame changes.
#include "game/game.h"

// Holds the one live GameState and copies it, together with the voice pool and the other listed
// globals, into a GameSnapshot and back. Save and restore mirror each other line by line, so a
// global added to one belongs in the other too.
GameState game = {};

void save_game_snapshot(GameSnapshot* snapshot) {
    snapshot->game = game;
    for (int32_t i = 0; i < voice_count; i++) snapshot->voices[i] = voice_pool[i];
    snapshot->free_voices = free_voices;
    snapshot->next_fresh_voice = next_fresh_voice;
    snapshot->reserved_voices = reserved_voices;
    snapshot->listener = listener;
    snapshot->random_state = random_state;
    snapshot->shake_offset = shake_offset;
    snapshot->total_time = total_time;
    snapshot->running = running;
    snapshot->mouse_sensitivity = mouse_sensitivity;
    snapshot->lock_fps = lock_fps;
}

void restore_game_snapshot(const GameSnapshot* snapshot) {
    // Addresses in pan_followed, such as a ball's position, come back unchanged and still point
    // into the live game. The published pans are not in the snapshot; publish_pan_sources refills
    // them from the restored positions.
    game = snapshot->game;
    for (int32_t i = 0; i < voice_count; i++) voice_pool[i] = snapshot->voices[i];
    free_voices = snapshot->free_voices;
    next_fresh_voice = snapshot->next_fresh_voice;
    reserved_voices = snapshot->reserved_voices;
    listener = snapshot->listener;
    random_state = snapshot->random_state;
    shake_offset = snapshot->shake_offset;
    total_time = snapshot->total_time;
    running = snapshot->running;
    mouse_sensitivity = snapshot->mouse_sensitivity;
    lock_fps = snapshot->lock_fps;
}
