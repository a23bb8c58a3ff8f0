// Sound: the 48-voice pool and its mixer, and the output loop that keeps a sound device fed.
#pragma once

#include "platform/platform.h"

// A decoded sound at the output rate. samples is null until the sound is available; whenever it is
// set, sample_count is at least 1.
struct Sound {
    int32_t sample_count;   // frames
    int32_t channels;       // interleaved channels, 1 or 2
    int16_t* samples;
};

// One voice of the pool. The game steers volume, target_volume, fade_speed, speed, pan_source and
// follow with plain stores; the mixer reads them once per frame.
struct PlayingSound {
    int32_t active;          // 1 while playing
    int32_t lock;            // 0 free, 1 held by play_sound, 2 held by the mixer
    Sound* sound;
    float position;          // read position in frames
    int32_t looping;         // 1: wrap at the end; 0: released at the end
    float volume;
    float target_volume;
    float fade_speed;        // largest change of volume per second
    float pan;               // -1 left, 0 centre, +1 right
    float speed;             // sound frames per output frame
    float* pan_source;       // world x of the emitter; pan follows it when set
    PlayingSound* follow;    // voice whose position and speed this one takes at every block
    PlayingSound* next_free;
};

constexpr int32_t voice_count = 48;

extern PlayingSound voice_pool[voice_count];
extern PlayingSound* free_voices;     // released voices, linked through next_free
extern int32_t next_fresh_voice;      // handed out when the free list is empty
extern int32_t reserved_voices;       // persistent voices at the start of the pool, never handed out again
extern float* listener;               // world x that pans are measured from

// Starts sound on a voice with the defaults (volume 1, speed 1, centred). Never fails: with no free
// voice it takes over the next one in rotation after the reserved voices. Main thread.
PlayingSound* play_sound(Sound* sound, int32_t looping);

// A one-shot whose volume and speed are drawn around 1 by ±variation (two draws of random_next,
// volume first). Main thread.
PlayingSound* play_sound_varied(Sound* sound, float variation, float* pan_source);
