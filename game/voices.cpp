// The game's voices: one-shots and their volumes, pans that follow game positions, the persistent loops.
#include "game/game.h"

// Starts sounds from their slots and ties panned voices to positions in the game. follow_with_pan
// files a position's address under the voice's pool index and points the voice at a published copy
// of the value; publish_pan_sources refreshes those copies, so the mixer does not read live game
// state. make_persistent_voices has to run before other sounds are played, as it reserves the
// start of the pool.
PlayingSound* play_slot(int32_t slot) {
    return play_sound(&sound_slots[slot], 0);
}

// Leaves volume and target_volume equal, so no fade remains; update_powerups stores target_volume
// alone.
void set_voice_volume(PlayingSound* voice, float volume) {
    voice_store(&voice->volume, volume);
    voice_store(&voice->target_volume, volume);
}

void silence_voice(PlayingSound* voice) {
    if (voice) set_voice_volume(voice, 0);
}

// What the mixer reads for panning, written only with voice_store: by pool index, and the listener.
static float published_pan[voice_count];
static float published_listener;

// The voice must lie in voice_pool, since its offset there picks the slot. A null x clears both
// the followed address and the pan source.
void follow_with_pan(PlayingSound* voice, float* x) {
    int32_t index = (int32_t)(voice - voice_pool);
    game.pan_followed[index] = x;
    // Stored before pan_source is set, so that pointer leads to the current position and not to
    // the value the index held last.
    if (x) voice_store(&published_pan[index], *x);
    voice_store(&voice->pan_source, x ? &published_pan[index] : nullptr);
}

PlayingSound* play_sound_panned(Sound* sound, float variation, float* x) {
    PlayingSound* voice = play_sound_varied(sound, variation, nullptr);
    follow_with_pan(voice, x);
    return voice;
}

// Undoes the redirection: a voice at its own published slot yields the game address, another voice
// its pan_source as it stands.
const float* followed_position(const PlayingSound* voice) {
    int32_t index = (int32_t)(voice - voice_pool);
    return voice->pan_source == &published_pan[index] ? game.pan_followed[index] : voice->pan_source;
}

void publish_pan_sources() {
    voice_store(&published_listener, game.paddle.position.x);
    for (int32_t i = 0; i < voice_count; i++) {
        // A leftover address is not read once the voice at that index has a different pan_source.
        if (game.pan_followed[i] && voice_pool[i].pan_source == &published_pan[i]) {
            voice_store(&published_pan[i], *game.pan_followed[i]);
        }
    }
}

void start_listener() {
    voice_store(&published_listener, game.paddle.position.x);
    listener = &published_listener;
}

// A persistent looping voice; the pool hands these out in order from index 0.
static PlayingSound* persistent_voice(int32_t slot, float volume, float fade_speed, float speed, float* pan_source) {
    PlayingSound* voice = play_sound(&sound_slots[slot], 1);
    set_voice_volume(voice, volume);
    voice_store(&voice->fade_speed, fade_speed);
    voice_store(&voice->speed, speed);
    follow_with_pan(voice, pan_source);
    return voice;
}

void make_persistent_voices() {
    game.title_music_voice = persistent_voice(SOUND_TITLE_MUSIC, 1, 3, 1, nullptr);
    game.game_music_voice = persistent_voice(SOUND_GAME_MUSIC, 0, 3, 1, nullptr);
    game.paddle_voice = persistent_voice(SOUND_MOTION_LOOP, 0, 5, 1, nullptr);
    for (int32_t i = 0; i < powerup_slot_count; i++) {
        PowerUp* capsule = &game.powerups[i];
        capsule->voice = persistent_voice(SOUND_MOTION_LOOP, 0, 2, 1.25f, &capsule->position.x);
    }
    for (int32_t i = 0; i < ball_voice_slot_count; i++) {
        Ball* ball = &game.balls[i];
        ball->hum_voice = persistent_voice(SOUND_BALL_HUM, 0, 10, 1, &ball->position.x);
        ball->fire_voice = persistent_voice(SOUND_FIRE_CRACKLE, 0, 3, 1, &ball->position.x);
    }
    game.shield_voice = persistent_voice(SOUND_SHIELD_HUM, 0, 3, 1, nullptr);
    voice_store(&game.title_music_voice->follow, game.game_music_voice);
    voice_store(&game.title_music_voice->group, (int32_t)VOICE_GROUP_MUSIC);
    voice_store(&game.game_music_voice->group, (int32_t)VOICE_GROUP_MUSIC);
    // Counts the loops made above: from an untouched pool, 4 + powerup_slot_count + 2 *
    // ball_voice_slot_count.
    reserved_voices = next_fresh_voice;
}
