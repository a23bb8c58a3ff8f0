// The voice pool: starting voices on the game's side, and the mixer that plays them on the audio thread.
#include "audio/audio.h"

PlayingSound voice_pool[voice_count];
PlayingSound* free_voices = nullptr;
int32_t next_fresh_voice = 0;
int32_t reserved_voices = 0;
float* listener = nullptr;

// Both threads change free_voices: the game pops, the mixer pushes. 0 free, 1 held.
static int32_t free_voices_lock = 0;

static const float default_fade_speed = 3.0f;
static const float pan_per_world_unit = 0.005f;
static const float pan_glide_per_second = 10.0f;

enum : int32_t { VOICE_UNLOCKED = 0, VOICE_HELD_BY_GAME = 1, VOICE_HELD_BY_MIXER = 2 };

static void lock_voice(PlayingSound* voice, int32_t holder) {
    int32_t expected = VOICE_UNLOCKED;
    while (!__atomic_compare_exchange_n(&voice->lock, &expected, holder, true, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
        expected = VOICE_UNLOCKED;
    }
}

static void unlock_voice(PlayingSound* voice, int32_t holder) {
    int32_t expected = holder;
    __atomic_compare_exchange_n(&voice->lock, &expected, VOICE_UNLOCKED, false, __ATOMIC_RELEASE,
                                __ATOMIC_RELAXED);
}

static void lock_free_voices() {
    int32_t expected = 0;
    while (!__atomic_compare_exchange_n(&free_voices_lock, &expected, 1, true, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
        expected = 0;
    }
}

static void unlock_free_voices() {
    __atomic_store_n(&free_voices_lock, 0, __ATOMIC_RELEASE);
}

PlayingSound* play_sound(Sound* sound, int32_t looping) {
    PlayingSound* voice = nullptr;
    lock_free_voices();
    if (free_voices) {
        voice = free_voices;
        free_voices = voice->next_free;
    }
    unlock_free_voices();

    int32_t taken_over = (voice == nullptr);
    if (taken_over) {
        voice = &voice_pool[next_fresh_voice];
        next_fresh_voice++;
        // With every voice reserved there is nothing left to rotate through but the whole pool.
        if (next_fresh_voice >= voice_count) {
            next_fresh_voice = reserved_voices < voice_count ? reserved_voices : 0;
        }
    }

    lock_voice(voice, VOICE_HELD_BY_GAME);
    if (taken_over) {
        // The voice taken over may have ended in the block the mixer was playing while we waited
        // for its lock, and then it sits in the free list. Starting it anew while it stays listed
        // would later link it to itself and leave one voice for every sound, so it leaves the list.
        lock_free_voices();
        for (PlayingSound** link = &free_voices; *link; link = &(*link)->next_free) {
            if (*link == voice) {
                *link = voice->next_free;
                break;
            }
        }
        unlock_free_voices();
    }
    voice_store(&voice->active, 1);
    voice_store(&voice->sound, sound);   // a follower of this voice reads it without the lock
    voice_store(&voice->position, 0.0f);
    voice->looping = looping;
    voice_store(&voice->volume, 1.0f);
    voice_store(&voice->target_volume, 1.0f);
    voice_store(&voice->fade_speed, default_fade_speed);
    voice_store(&voice->pan, 0.0f);
    voice_store(&voice->speed, 1.0f);
    voice_store(&voice->pan_source, nullptr);
    voice_store(&voice->follow, nullptr);
    voice->next_free = nullptr;
    unlock_voice(voice, VOICE_HELD_BY_GAME);
    return voice;
}

static float uniform_random() {
    return (float)random_next() * 0x1p-32f;
}

PlayingSound* play_sound_varied(Sound* sound, float variation, float* pan_source) {
    PlayingSound* voice = play_sound(sound, 0);
    float lo = 1.0f - variation;
    float range = (1.0f + variation) - lo;
    float volume = lo + uniform_random() * range;
    if (volume < 0.0f) volume = 0.0f;
    voice_store(&voice->volume, volume);
    voice_store(&voice->target_volume, volume);
    voice_store(&voice->pan_source, pan_source);
    voice_store(&voice->speed, lo + uniform_random() * range);
    return voice;
}

// a moves towards b by at most step; a step of 0 or less leaves it.
static float move_towards(float a, float b, float step) {
    if (step <= 0.0f) return a;
    if (a > b) {
        float moved = a - step;
        return moved > b ? moved : b;
    }
    if (a < b) {
        float moved = a + step;
        return moved < b ? moved : b;
    }
    return a;
}

static float clamp01(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

// Adds value to a mix sample, limited to the 16-bit range and truncated towards zero.
static int16_t saturating_add(int16_t sample, float value) {
    float out = (float)sample + value;
    if (out < -32768.0f) out = -32768.0f;
    if (out > 32767.0f) out = 32767.0f;
    return (int16_t)out;
}

void release_voice(PlayingSound* voice) {
    voice_store(&voice->active, 0);
    lock_free_voices();
    voice->next_free = free_voices;
    free_voices = voice;
    unlock_free_voices();
}

// The sounds as one block sees them. A decoding job may publish a sound's samples at any moment;
// whether a sound has them is taken once per block, so that a follower (mixed first) and the voice
// it follows agree on whether that voice plays in this block.
struct BlockSounds {
    const Sound* sounds[2 * voice_count];   // every voice's own sound and the one it follows
    const int16_t* samples[2 * voice_count];
    int32_t count;
};

static const int16_t* block_samples(BlockSounds* block, const Sound* sound) {
    for (int32_t i = 0; i < block->count; i++) {
        if (block->sounds[i] == sound) return block->samples[i];
    }
    const int16_t* samples = __atomic_load_n(&sound->samples, __ATOMIC_ACQUIRE);
    if (block->count < 2 * voice_count) {
        block->sounds[block->count] = sound;
        block->samples[block->count] = samples;
        block->count++;
    }
    return samples;
}

// A voice with a leader plays only in the blocks its leader plays in. While the leader's sound is
// still being decoded the leader waits at its first frame, and so does the follower, silent: it
// neither restarts there every block nor runs ahead and jumps back once the leader starts.
static int32_t leader_plays(BlockSounds* block, PlayingSound* leader) {
    if (!leader) return 1;
    Sound* sound = voice_load(&leader->sound);
    return voice_load(&leader->active) == 1 && sound && block_samples(block, sound);
}

// Plays one voice into the block, from its leader's position and speed when it has one. The mixer
// holds the voice's lock.
static void mix_voice(PlayingSound* voice, PlayingSound* leader, const Sound* sound,
                      const int16_t* samples, SoundOutput* output) {
    int32_t count = sound->sample_count;
    int32_t channels = sound->channels;
    if (count <= 0 || channels <= 0) {
        // Samples but no frames: nothing to play. A one-shot on it is over at once.
        if (!voice->looping) release_voice(voice);
        return;
    }
    if (leader) {
        voice_store(&voice->position, voice_load(&leader->position));
        voice_store(&voice->speed, voice_load(&leader->speed));
    }

    float rate = (float)output->samples_per_second;
    float pan_step = pan_glide_per_second / rate;
    float position = voice_load(&voice->position);
    float pan = voice_load(&voice->pan);
    int16_t* mix = output->mix_buffer;
    int32_t last_channel = channels - 1;
    int32_t last_frame = count - 1;
    float end = (float)count;

    for (int32_t i = 0; i < output->frames_to_mix; i++) {
        // volume is the game's to set at any time, so it is read and written back every frame.
        float volume = move_towards(voice_load(&voice->volume), voice_load(&voice->target_volume),
                                    voice_load(&voice->fade_speed) / rate);
        voice_store(&voice->volume, volume);
        if (volume != 0.0f) {
            float* pan_source = voice_load(&voice->pan_source);
            if (pan_source) {
                float* listener_at = voice_load(&listener);
                float listener_x = listener_at ? voice_load(listener_at) : 0.0f;
                float target_pan = (voice_load(pan_source) - listener_x) * pan_per_world_unit;
                pan = move_towards(pan, target_pan, pan_step);
            }
            // Clamped as a float first, so that no position is out of range when it becomes an integer.
            int32_t n;
            if (!(position > 0.0f)) {
                n = 0;
            } else if (position >= (float)last_frame) {
                n = last_frame;
            } else {
                n = (int32_t)position;
            }
            float f = position - (float)n;
            int32_t next_frame = n + 1;
            if (next_frame == count) next_frame = voice->looping ? 0 : n;
            const int16_t* here = samples + (size_t)n * channels;
            const int16_t* next = samples + (size_t)next_frame * channels;
            float left_in = ((float)here[0] * (1.0f - f) + (float)next[0] * f) * volume;
            float right_in =
                ((float)here[last_channel] * (1.0f - f) + (float)next[last_channel] * f) * volume;
            float left = clamp01(1.0f - pan) * left_in + clamp01(-pan) * right_in;
            float right = clamp01(1.0f + pan) * right_in + clamp01(pan) * left_in;
            mix[2 * i] = saturating_add(mix[2 * i], 0.5f * left);
            mix[2 * i + 1] = saturating_add(mix[2 * i + 1], 0.5f * right);
        }
        position += voice_load(&voice->speed);
        if (position >= end) {
            if (voice->looping) {
                position -= end;
            } else {
                voice_store(&voice->position, position);
                voice_store(&voice->pan, pan);
                release_voice(voice);
                return;
            }
        }
    }
    voice_store(&voice->position, position);
    voice_store(&voice->pan, pan);
}

void mix_sounds(SoundOutput* output) {
    BlockSounds block;
    block.count = 0;
    for (int32_t v = 0; v < voice_count; v++) {
        PlayingSound* voice = &voice_pool[v];
        lock_voice(voice, VOICE_HELD_BY_MIXER);
        Sound* sound = voice->sound;
        if (voice->active == 1 && sound) {
            const int16_t* samples = block_samples(&block, sound);
            PlayingSound* leader = voice_load(&voice->follow);
            if (samples && leader_plays(&block, leader)) {
                mix_voice(voice, leader, sound, samples, output);
            }
        }
        unlock_voice(voice, VOICE_HELD_BY_MIXER);
    }
}
