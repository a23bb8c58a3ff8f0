// Sound: the 48-voice pool and its mixer, and the output loop that keeps a sound device fed.
#pragma once

#include "platform/platform.h"

struct WorkQueue;

// ---------------------------------------------------------------------------
// Sounds and voices

// A decoded sound at the output rate. samples is null until the sound is available; whenever it is
// set, sample_count is at least 1. The loader publishes samples after sample_count and channels, with
// release order; the mixer reads it with acquire order first. A sound that will never have samples
// (its slot is empty, its entry refused, its decode failed) says so in failed, set with release
// order, so that nothing waits for it.
//
// A sound decoded in pieces plays while it is decoded: decoding is 1 from before its job starts until
// it ends, and meanwhile sample_count only grows (release order), each published frame decoded for
// good. The job stores decoding 0 after the last count, so a reader that loads decoding (acquire)
// before sample_count and sees 0 has the whole length.
struct Sound {
    int32_t sample_count;   // frames (so far, while decoding)
    int32_t channels;       // interleaved channels, 1 or 2
    int16_t* samples;
    int32_t decoding = 0;   // 1 while more frames are to come
    int32_t failed = 0;     // 1: samples stays null for good
};

// The longest sound a voice plays whole: 2^24 frames (6 min 20.4 s). A voice's position is a float,
// and from 2^24 on adding 1 no longer moves it, so a longer sound would hang on one frame there. The
// loader refuses longer sounds.
constexpr int32_t max_sound_frames = 1 << 24;

// One voice of the pool. The game steers volume, target_volume, fade_speed, speed, pan_source,
// follow and group after play_sound returned; the mixer reads them once per block it plays the voice
// in (the plain path once per output frame), so a store takes effect from the next block (or frame).
//
// Those fields cross threads without the voice lock, so both sides touch them as relaxed atomic
// accesses: the mixer reads and writes them with voice_load and voice_store, and the game is to steer
// a voice the same way, e.g. voice_store(&voice->target_volume, 0.0f). On the game's targets a relaxed
// 32-bit or pointer access is the same single move as a plain one, so nothing is slower; what it
// buys is a well-defined program (and one ThreadSanitizer accepts). The layout stays plain.
// The floats that listener and pan_source point at belong to the game; the mixer reads them with
// relaxed atomic loads too.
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
    PlayingSound* follow;    // voice whose position and speed this one takes at every block it plays
    PlayingSound* next_free;
    int32_t group;           // VoiceGroup: which of the player's volumes it plays at
};

// The type of a field, named so that voice_store's value does not take part in deducing it.
template <typename T>
struct VoiceField {
    typedef T type;
};

// A relaxed atomic store to a field of a voice (or any 32-bit or pointer value shared with the
// mixer). The value takes the field's type: voice_store(&voice->target_volume, 1) stores 1.0f.
template <typename T>
inline void voice_store(T* field, typename VoiceField<T>::type value) {
    __atomic_store(field, &value, __ATOMIC_RELAXED);
}

// A relaxed atomic load of a field of a voice, or of a game float the mixer follows.
template <typename T>
inline T voice_load(T* field) {
    T value;
    __atomic_load(field, &value, __ATOMIC_RELAXED);
    return value;
}

constexpr int32_t voice_count = 48;

// The player's two volumes: the music's voices, and every other voice. play_sound puts a voice in
// VOICE_GROUP_SOUND; the game moves its music voices to VOICE_GROUP_MUSIC.
enum VoiceGroup : int32_t { VOICE_GROUP_SOUND = 0, VOICE_GROUP_MUSIC = 1, voice_group_count = 2 };

// Each group's gain, 1 at start: the mixer multiplies a voice's volume by its group's gain as it adds
// the voice's frames (never stored into the voice's volume, so fades are untouched). A gain of 1 gives
// every sample exactly as without it, 0 silence. The game writes them with voice_store; the mixer reads
// them where it reads a voice's steering, so a change is heard from the next block (or frame).
extern float voice_group_gains[voice_group_count];

extern PlayingSound voice_pool[voice_count];
extern PlayingSound* free_voices;     // released voices, linked through next_free
extern int32_t next_fresh_voice;      // handed out when the free list is empty
extern int32_t reserved_voices;       // persistent voices at the start of the pool, never handed out again
extern float* listener;               // world x that pans are measured from; null counts as x = 0

// Starts sound on a voice with the defaults (volume 1, speed 1, centred). Never fails: with no free
// voice it takes over the next one in rotation after the reserved voices. Main thread.
PlayingSound* play_sound(Sound* sound, int32_t looping);

// A one-shot whose volume and speed are drawn around 1 by ±variation (two draws of random_next,
// volume first). Main thread.
PlayingSound* play_sound_varied(Sound* sound, float variation, float* pan_source);

// A voice's end: active 0 and pushed onto free_voices under the list's lock. The mixer calls it
// for a one-shot at its end, holding the voice's lock.
void release_voice(PlayingSound* voice);

struct SoundOutput;

// The ways mix_sounds can play a voice's block, all giving the same samples. MIX_PLAIN takes the
// frames one by one and reads the voice's values at every frame; MIX_SSE2 and MIX_AVX2 read them
// once per block and take 4 or 8 frames at a time with the same float operations in the same order.
// A store from the game thread takes effect at the next frame on the plain path, at the next block
// on the wide ones; a volume the game stores during a block is kept, not overwritten by the fade.
enum MixPath : int32_t { MIX_PLAIN = 0, MIX_SSE2 = 1, MIX_AVX2 = 2, mix_path_count = 3 };

// The path mix_sounds takes: the widest this processor has, chosen when the program starts. Tests
// and benchmarks change it to compare the paths; never while a mix_sounds call runs.
extern int32_t mix_path;

// 1 when this build and this processor can take path (MIX_PLAIN always; the wide ones only on x86
// processors with the instruction set), else 0.
int32_t mix_path_available(int32_t path);

// Adds output->frames_to_mix frames of every active voice, in pool order, into output->mix_buffer
// (which the caller zeroed), saturating after every voice. Advances and releases the voices. A sound
// whose samples are not there yet is skipped and its voice waits at position 0; a voice on a sound
// still being decoded plays a block only when every frame the block reads is there (it neither reads
// nor wraps at the end decoded so far), and otherwise waits, silent, where it is. A voice that follows
// another plays only in the blocks that one plays in (silent and held meanwhile), each from its
// position and speed; and the voice it follows waits with it while the follower's frames for the
// block are still to come, so the two start together and stay in step. Once the followed voice's
// sound has failed for good the follower plays on its own. A sound with samples but no frames never
// plays: a one-shot on it is released at its first block, a looping voice on it stays silent where
// it is. Audio thread.
void mix_sounds(SoundOutput* output);

// ---------------------------------------------------------------------------
// The output stream

constexpr int32_t sound_output_rate = 44100;      // frames per second
constexpr int32_t sound_ring_bytes = 176400;      // one second of 16-bit stereo

// The mixer's side of the output: a one-second ring of 16-bit stereo at 44,100 Hz.
struct SoundOutput {
    int32_t buffer_size;            // ring size in bytes: one second
    int32_t channels;               // 2
    int32_t samples_per_second;     // 44100
    int32_t bytes_per_frame;        // 4: left int16, right int16
    uint64_t running_frame_index;   // frames copied into the ring since start, and skipped by resyncs
    int16_t* mix_buffer;            // buffer_size bytes of interleaved stereo, left first
    int32_t frames_to_mix;          // frames the current pass mixes
};

extern SoundOutput sound_output;

// How far past the device's write position a pass is counted from: 16.6 ms, a whole number of
// frames, 2928 bytes for the ring above. Set by init_sound_output.
extern int32_t write_margin;

// bytes_per_frame × samples_per_second × 0.0166 in float, truncated, down to a whole frame.
int32_t compute_write_margin(int32_t bytes_per_frame, int32_t samples_per_second);

// Fills output with the ring's format, running_frame_index 0 and a zeroed mix buffer of its own
// (static storage, never freed), and sets write_margin. Main thread, before the audio thread starts.
void init_sound_output(SoundOutput* output);

// A sound device as the output loop sees it: a ring of output->buffer_size bytes that the device
// plays endlessly, addressed by byte offsets. Each platform's backend fills one of these; the
// context is its own. All calls come from the audio thread.
//
// - get_cursors: the play cursor (where the device is playing now) and the write cursor (from where
//   on it is safe to write), byte offsets in the ring. Returns 0 when the device cannot tell; the
//   pass then mixes nothing and only sleeps.
// - lock: makes bytes bytes of the ring from offset writable, as up to two regions (the second one
//   starts at offset 0 when the range wraps; its pointer is null and its size 0 when it does not).
//   Returns 0 on failure: the pass then copies nothing and the frame index stays.
// - unlock: hands back the regions lock gave, with their sizes.
// - read_counter and counter_frequency: a monotonic clock, ticks and ticks per second.
// - sleep_ms: gives up the processor for ms milliseconds (0 is a plain yield).
//
// A device with real cursors (DirectSound) maps them straight through. A stream device that only
// says how much it still holds (SDL's queued audio) keeps a ring of its own: both cursors are
// (bytes queued so far − bytes still queued) mod buffer_size, lock hands out its own ring, and
// unlock queues the two regions in order; the loop then keeps two write margins queued.
struct SoundDevice {
    void* context;
    int32_t (*get_cursors)(void* context, uint32_t* play_cursor, uint32_t* write_cursor);
    int32_t (*lock)(void* context, uint32_t offset, uint32_t bytes, void** region1,
                    uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes);
    void (*unlock)(void* context, void* region1, uint32_t region1_bytes, void* region2,
                   uint32_t region2_bytes);
    uint64_t (*read_counter)(void* context);
    float counter_frequency;
    void (*sleep_ms)(void* context, int32_t ms);
};

// The device the output job plays to. Set by the platform before it pushes fill_sound_output.
extern SoundDevice sound_device;

// Where one pass writes: from lock_offset, bytes_to_write bytes (0: nothing this pass).
struct SoundOutputPass {
    uint32_t lock_offset;
    uint32_t bytes_to_write;
};

// The pass arithmetic from the device's write cursor: the ring is filled up to two write margins
// past it, wherever it stands against the play cursor, so a pass writes only what the cursor moved
// on since the previous pass. Unsigned 32-bit arithmetic.
SoundOutputPass plan_sound_output_pass(const SoundOutput* output, uint32_t write_cursor);

// Milliseconds a pass sleeps after a pass that took elapsed seconds: one less than what is left of
// 16.6 ms, never below 0.
int32_t sound_output_sleep_ms(float elapsed_seconds);

// One pass of the output loop: plans from the cursors, zeroes and mixes frames_to_mix frames, copies
// them into the locked regions (the frame index advances only by frames copied), then sleeps.
// pass_start is the counter at the previous pass's end (at the loop's start for the first pass).
// After a stall (the ring's length less two margins gone by since the last pass: the device may
// have played past everything written and come round the ring, its cursors no longer telling how
// far; shorter delays are caught up as before) the pass starts again at the write cursor: the frame index moves on to it with nothing mixed for
// the missed time, and on a device that keeps a lead of its own the rest of the ring it may write,
// past the fresh two margins up to the play cursor, is written with silence in the same lock, so
// none of the old sound still in the ring can be heard again.
void sound_output_pass(SoundOutput* output, SoundDevice* device, uint64_t* pass_start);

// The audio queue's one job: passes over sound_output and sound_device, forever. Takes no values.
void fill_sound_output(WorkQueue* queue, void* data, size_t size, void* destination);

// ---------------------------------------------------------------------------
// Devices without a sound card

// The lock of a device that keeps its own ring of sound_ring_bytes bytes: bytes from offset as up to
// two regions, the second at offset 0 when the range wraps. 0 for a range longer than the ring or
// starting outside it.
int32_t lock_ring(uint8_t* ring, uint32_t offset, uint32_t bytes, void** region1, uint32_t* region1_bytes,
                  void** region2, uint32_t* region2_bytes);

// A device that plays nothing: its cursors advance with the real clock at 44,100 frames per second
// and what is written is dropped, so every voice advances and ends as it would with sound.
struct NullSoundDevice {
    uint64_t start_counter;
    uint8_t ring[sound_ring_bytes];   // scratch the loop copies into; never read
};

// Makes device a null device over null (static storage, living as long as the device is used).
void open_null_sound_device(NullSoundDevice* null, SoundDevice* device);

// A device driven by simulated time, for recording a run: it plays the ring at 44,100 frames per
// simulated second, and the output loop's own sleeps are what lets simulated time pass.
struct SimulatedSoundDevice {
    uint8_t ring[sound_ring_bytes];
    uint64_t played_frames;       // the device's clock, in frames
    uint64_t sleep_left_frames;   // frames of the loop's current sleep still to play
    uint32_t sleep_carry;         // tenths of a frame owed by earlier sleeps (44.1 frames per ms)
    uint64_t pass_start;          // the loop's counter at its last pass
    uint32_t write_lead_bytes;    // how far the write cursor runs ahead of the play cursor (0 as made)
};

// Makes device a simulated device over sim, silent and at time 0, its write cursor on its play
// cursor. Setting write_lead_bytes afterwards makes it keep that much of the ring ahead of the play
// cursor to itself, as DirectSound does.
void open_simulated_sound_device(SimulatedSoundDevice* sim, SoundDevice* device);

// Runs the output loop over output and device (made by open_simulated_sound_device over sim) until
// the device has played frames more frames, and stores those frames in played (frames × 2 int16,
// left first; may be null). What the device plays is what a listener would have heard: the ring as
// the loop filled it, about two write margins behind the mixer. Call once per simulated step, e.g.
// with the frame's dt × 44,100 frames (carry the fraction).
void run_simulated_sound_output(SimulatedSoundDevice* sim, SoundOutput* output, SoundDevice* device,
                                uint32_t frames, int16_t* played);

// ---------------------------------------------------------------------------
// A device over a stream that only queues

// A sound stream that takes bytes only at its end and tells how many it still holds, not yet
// played (SDL's queued audio). append may refuse bytes; they are then simply not heard.
struct QueuedSoundStream {
    void* context;
    void (*append)(void* context, const void* bytes, uint32_t size);
    uint32_t (*held_bytes)(void* context);
};

// The output loop's ring over a queued stream: both cursors are where the stream has played to,
// the loop writes into the ring here and each unlock appends the written regions in order, so the
// stream holds about two write margins ahead of what it has played.
struct QueuedSoundDevice {
    QueuedSoundStream stream;      // filled by the platform before opening
    uint64_t handed_bytes;         // bytes appended to the stream since the start
    uint8_t ring[sound_ring_bytes];
};

// Points device's cursors, lock and unlock at queued (whose stream is filled in); the clock and the
// sleep of device are the caller's to fill.
void open_queued_sound_device(QueuedSoundDevice* queued, SoundDevice* device);
