// The voice pool: starting voices on the game's side, and the mixer that plays them on the audio thread.
#include "audio/audio.h"
#include "audio/voice_block.h"
#include "platform/system.h"

PlayingSound voice_pool[voice_count];
PlayingSound* free_voices = nullptr;
int32_t next_fresh_voice = 0;
int32_t reserved_voices = 0;
float* listener = nullptr;

// Both threads change free_voices: the game pops, the mixer pushes. 0 free, 1 held.
static int32_t free_voices_lock = 0;

static const float default_fade_speed = 3.0f;

enum : int32_t { VOICE_UNLOCKED = 0, VOICE_HELD_BY_GAME = 1, VOICE_HELD_BY_MIXER = 2 };

void (*voice_lock_busy)(PlayingSound* voice) = nullptr;

static void lock_voice(PlayingSound* voice, int32_t holder) {
    int32_t expected = VOICE_UNLOCKED;
    while (!__atomic_compare_exchange_n(&voice->lock, &expected, holder, true, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
        if (expected != VOICE_UNLOCKED && voice_lock_busy) voice_lock_busy(voice);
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
    voice_store(&voice->group, (int32_t)VOICE_GROUP_SOUND);
    voice->next_free = nullptr;
    unlock_voice(voice, VOICE_HELD_BY_GAME);
    return voice;
}

PlayingSound* play_sound_varied(Sound* sound, float variation, float* pan_source) {
    PlayingSound* voice = play_sound(sound, 0);
    float lo = 1.0f - variation;
    float range = (1.0f + variation) - lo;
    float volume = lo + random_unit() * range;
    if (volume < 0.0f) volume = 0.0f;
    voice_store(&voice->volume, volume);
    voice_store(&voice->target_volume, volume);
    voice_store(&voice->pan_source, pan_source);
    voice_store(&voice->speed, lo + random_unit() * range);
    return voice;
}

void release_voice(PlayingSound* voice) {
    voice_store(&voice->active, 0);
    lock_free_voices();
    voice->next_free = free_voices;
    free_voices = voice;
    unlock_free_voices();
}

// A sound as one block sees it: its samples, the frames published so far, and whether that is all.
struct SoundNow {
    const int16_t* samples;
    int32_t frames;
    int32_t whole;      // 0 while a decoding job may still add frames
    int32_t to_come;    // 1 while frames or the samples themselves are still to come
};

// The sounds as one block sees them. A decoding job may publish a sound's samples, or more of its
// frames, at any moment; what a sound has is taken once per block, so that a follower (mixed first)
// and the voice it follows agree on whether that voice plays in this block.
struct BlockSounds {
    const Sound* sounds[2 * voice_count];   // every voice's own sound and the one it follows
    SoundNow now[2 * voice_count];
    int32_t count;
};

static SoundNow sound_now(BlockSounds* block, const Sound* sound) {
    for (int32_t i = 0; i < block->count; i++) {
        if (block->sounds[i] == sound) return block->now[i];
    }
    SoundNow now;
    now.samples = __atomic_load_n(&sound->samples, __ATOMIC_ACQUIRE);
    // decoding before the count: once it reads 0 the count read after it is the whole length.
    int32_t decoding = __atomic_load_n(&sound->decoding, __ATOMIC_ACQUIRE);
    now.frames = now.samples ? __atomic_load_n(&sound->sample_count, __ATOMIC_ACQUIRE) : 0;
    now.whole = !decoding;
    now.to_come = decoding;
    if (block->count < 2 * voice_count) {
        block->sounds[block->count] = sound;
        block->now[block->count] = now;
        block->count++;
    }
    return now;
}

// Whether a block of frames read from position at speed finds its frames: a whole sound always does;
// one still being decoded only below the end decoded so far, with room for the next frame each reads
// and for the rounding of the positions, so it neither wraps nor reads a frame not yet there.
static int32_t frames_there(const SoundNow& now, float position, float speed, int32_t frames) {
    if (!now.samples) return 0;
    if (now.whole) return 1;
    double from = (double)position;
    double to = from + (double)speed * (double)frames;
    double reach = to > from ? to : from;
    return from >= 0.0 && reach + 3.0 < (double)now.frames;
}

static int32_t in_pool(const PlayingSound* voice) {
    return voice >= voice_pool && voice < voice_pool + voice_count;
}

// The voice a follower plays in step with: the one it follows, unless that one's sound will never have
// samples (an empty slot, a file that could not be decoded), which is nothing to wait for: then none,
// and the follower plays on its own.
static PlayingSound* followed_voice(PlayingSound* voice) {
    PlayingSound* leader = voice_load(&voice->follow);
    if (!leader) return nullptr;
    Sound* sound = voice_load(&leader->sound);
    int32_t failed = voice_load(&leader->active) == 1 && sound && __atomic_load_n(&sound->failed, __ATOMIC_ACQUIRE);
    return failed ? nullptr : leader;
}

// Which voices play this block, decided before any of them moves: a voice plays when it is active and
// the frames its block reads are there; a voice that follows another plays only in the blocks that
// one plays in (unless that one's sound failed for good: see followed_voice). While the leader's sound is still being decoded the leader waits at its first frame,
// and so does the follower, silent: it neither restarts there every block nor runs ahead and jumps
// back once the leader starts. And a follower whose own frames for the block are still to come holds
// the voice it follows (and so itself), so the two start together and never drift apart; a follower
// whose sound failed for good holds nothing.
static void find_playing_voices(BlockSounds* block, int32_t frames, uint8_t plays[voice_count]) {
    uint8_t held[voice_count] = {};
    uint8_t ready[voice_count];
    PlayingSound* leaders[voice_count];
    for (int32_t v = 0; v < voice_count; v++) {
        PlayingSound* voice = &voice_pool[v];
        PlayingSound* leader = followed_voice(voice);
        leaders[v] = in_pool(leader) ? leader : nullptr;
        Sound* sound = voice_load(&voice->sound);
        // A follower reads from where its leader is.
        PlayingSound* reading = leaders[v] ? leader : voice;
        ready[v] = 0;
        if (voice_load(&voice->active) != 1 || !sound) continue;
        SoundNow now = sound_now(block, sound);
        ready[v] = (uint8_t)frames_there(now, voice_load(&reading->position), voice_load(&reading->speed), frames);
        if (reading != voice && !ready[v] && now.to_come) held[reading - voice_pool] = 1;
    }
    for (int32_t v = 0; v < voice_count; v++) plays[v] = ready[v] && !held[v];
    for (int32_t v = 0; v < voice_count; v++) {
        PlayingSound* leader = leaders[v];
        if (leader) plays[v] = plays[v] && ready[leader - voice_pool] && !held[leader - voice_pool];
    }
}

int32_t play_frames(VoiceBlock* block, int16_t* mix, int32_t frames) {
    for (int32_t i = 0; i < frames; i++) {
        if (!play_frame(block, mix + 2 * i)) return 0;
    }
    return 1;
}

int32_t mix_path_available(int32_t path) {
    if (path == MIX_PLAIN) return 1;
    if (path < 0 || path >= mix_path_count || !wide_mix_paths[path].play) return 0;
    return (processor_features() & wide_mix_paths[path].needs) == wide_mix_paths[path].needs;
}

static int32_t widest_mix_path() {
    int32_t widest = MIX_PLAIN;
    for (int32_t path = 0; path < mix_path_count; path++) {
        if (mix_path_available(path)) widest = path;
    }
    return widest;
}

int32_t mix_path = widest_mix_path();

float voice_group_gains[voice_group_count] = {1.0f, 1.0f};

// The values the game steers, as the voice holds them now: the volume and its fade, the speed, and
// where a pan source asks the pan to go.
static void read_steering(PlayingSound* voice, float rate, VoiceBlock* block) {
    block->volume = voice_load(&voice->volume);
    block->target_volume = voice_load(&voice->target_volume);
    block->fade_step = voice_load(&voice->fade_speed) / rate;
    block->speed = voice_load(&voice->speed);
    float* pan_source = voice_load(&voice->pan_source);
    block->pan_glides = pan_source != nullptr;
    block->target_pan = pan_source ? target_pan_of(pan_source) : 0.0f;
    int32_t group = voice_load(&voice->group);
    block->gain = group == VOICE_GROUP_MUSIC ? voice_load(&voice_group_gains[VOICE_GROUP_MUSIC])
                                             : voice_load(&voice_group_gains[VOICE_GROUP_SOUND]);
}

// The plain path: the voice's values are read at every frame, and its volume written back.
static int32_t play_voice_frames(PlayingSound* voice, VoiceBlock* block, float rate, int16_t* mix,
                                 int32_t frames) {
    for (int32_t i = 0; i < frames; i++) {
        read_steering(voice, rate, block);
        int32_t playing = play_frame(block, mix + 2 * i);
        voice_store(&voice->volume, block->volume);
        if (!playing) return 0;
    }
    return 1;
}

// Plays one voice into the block, from its leader's position and speed when it has one. The mixer
// holds the voice's lock.
static void mix_voice(PlayingSound* voice, PlayingSound* leader, const Sound* sound, const SoundNow& now,
                      SoundOutput* output) {
    const int16_t* samples = now.samples;
    int32_t count = now.frames;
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
    VoiceBlock block;
    block.samples = samples;
    block.frame_count = count;
    block.channels = channels;
    block.looping = voice->looping;
    block.position = voice_load(&voice->position);
    block.pan = voice_load(&voice->pan);
    block.pan_step = pan_glide_per_second / rate;
    read_steering(voice, rate, &block);

    float start_volume = block.volume;
    int32_t playing;
    if (mix_path == MIX_PLAIN) {
        playing = play_voice_frames(voice, &block, rate, output->mix_buffer, output->frames_to_mix);
    } else {
        playing = wide_mix_paths[mix_path].play(&block, output->mix_buffer, output->frames_to_mix);
        // A volume the game stored during the block stands; the fade goes on from it next block.
        __atomic_compare_exchange(&voice->volume, &start_volume, &block.volume, false, __ATOMIC_RELAXED,
                                  __ATOMIC_RELAXED);
    }
    voice_store(&voice->position, block.position);
    voice_store(&voice->pan, block.pan);
    if (!playing) release_voice(voice);
}

void mix_sounds(SoundOutput* output) {
    BlockSounds block;
    block.count = 0;
    int32_t frames = output->frames_to_mix;
    uint8_t plays[voice_count];
    find_playing_voices(&block, frames, plays);
    for (int32_t v = 0; v < voice_count; v++) {
        PlayingSound* voice = &voice_pool[v];
        lock_voice(voice, VOICE_HELD_BY_MIXER);
        Sound* sound = voice->sound;
        if (plays[v] && voice->active == 1 && sound) {
            PlayingSound* leader = followed_voice(voice);
            SoundNow now = sound_now(&block, sound);
            // Checked again under the lock: the game may have started the voice on another sound.
            PlayingSound* reading = leader ? leader : voice;
            if (frames_there(now, voice_load(&reading->position), voice_load(&reading->speed), frames)) {
                mix_voice(voice, leader, sound, now, output);
            }
        }
        unlock_voice(voice, VOICE_HELD_BY_MIXER);
    }
}
