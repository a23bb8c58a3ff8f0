// Inside the mixer: one voice's block, the per-frame rule that plays it, and the wide-lane ways to the same samples.
#pragma once

#include "audio/audio.h"
#include "platform/system.h"

// One voice in one block: the sound and the voice's values as the block reads them, and where the
// voice stands as the frames go by (position, volume and pan move on with every frame).
struct VoiceBlock {
    const int16_t* samples;
    int32_t frame_count;     // the sound's frames, at least 1
    int32_t channels;        // at least 1
    int32_t looping;
    float position;
    float speed;
    float volume;
    float target_volume;
    float fade_step;         // the largest change of volume in one frame: fade_speed / rate
    float pan;
    int32_t pan_glides;      // 1 when the voice has a pan source: pan then moves towards target_pan
    float target_pan;
    float pan_step;          // the largest change of pan in one frame
    float gain;              // the voice's group gain: the volume heard is volume × gain
};

constexpr float pan_per_world_unit = 0.005f;
constexpr float pan_glide_per_second = 10.0f;

// a moves towards b by at most step; a step of 0 or less leaves it.
inline float move_towards(float a, float b, float step) {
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

inline float clamp01(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

// Adds value to a mix sample, limited to the 16-bit range and truncated towards zero.
inline int16_t saturating_add(int16_t sample, float value) {
    float out = (float)sample + value;
    if (out < -32768.0f) out = -32768.0f;
    if (out > 32767.0f) out = 32767.0f;
    return (int16_t)out;
}

// The pan a pan source asks for: its distance from the listener (x = 0 without one), scaled.
inline float target_pan_of(float* pan_source) {
    float* listener_at = voice_load(&listener);
    float listener_x = listener_at ? voice_load(listener_at) : 0.0f;
    return (voice_load(pan_source) - listener_x) * pan_per_world_unit;
}

// The frame under position, clamped as a float first, so that no position is out of range when it
// becomes an integer.
inline int32_t frame_under(const VoiceBlock* block, float position) {
    int32_t last_frame = block->frame_count - 1;
    if (!(position > 0.0f)) return 0;
    if (position >= (float)last_frame) return last_frame;
    return (int32_t)position;
}

// The frame after frame n for interpolation: frame 0 after the last one when looping, the last one
// itself otherwise.
inline int32_t frame_after(const VoiceBlock* block, int32_t n) {
    int32_t next_frame = n + 1;
    if (next_frame == block->frame_count) next_frame = block->looping ? 0 : n;
    return next_frame;
}

// Adds the sound at position, at volume and pan, to one stereo frame of the mix: linear
// interpolation between the frame under position and the next, the first and last channel as left
// and right, the pan law, then half of each side added with saturation. The volume is taken times the
// group's gain first (exact at a gain of 1).
inline void add_frame(const VoiceBlock* block, float position, float volume, float pan, int16_t* out) {
    volume = volume * block->gain;
    int32_t n = frame_under(block, position);
    float f = position - (float)n;
    int32_t channels = block->channels;
    int32_t last_channel = channels - 1;
    const int16_t* here = block->samples + (size_t)n * channels;
    const int16_t* next = block->samples + (size_t)frame_after(block, n) * channels;
    float left_in = ((float)here[0] * (1.0f - f) + (float)next[0] * f) * volume;
    float right_in = ((float)here[last_channel] * (1.0f - f) + (float)next[last_channel] * f) * volume;
    float left = clamp01(1.0f - pan) * left_in + clamp01(-pan) * right_in;
    float right = clamp01(1.0f + pan) * right_in + clamp01(pan) * left_in;
    out[0] = saturating_add(out[0], 0.5f * left);
    out[1] = saturating_add(out[1], 0.5f * right);
}

// Moves position on by one frame's speed, wrapping a looping voice at the end. Returns 0 when a
// one-shot has reached its end (position is then at or past it).
inline int32_t advance_frame(VoiceBlock* block) {
    block->position += block->speed;
    float end = (float)block->frame_count;
    if (block->position >= end) {
        if (!block->looping) return 0;
        block->position -= end;
    }
    return 1;
}

// The volume's fade by one frame, then, while the voice is audible, the pan's glide.
inline void glide_frame(VoiceBlock* block) {
    block->volume = move_towards(block->volume, block->target_volume, block->fade_step);
    if (block->volume != 0.0f && block->pan_glides) {
        block->pan = move_towards(block->pan, block->target_pan, block->pan_step);
    }
}

// One output frame of the voice: the glides, an audible frame added to out (one stereo frame),
// then the advance. Returns 0 when a one-shot has just ended.
inline int32_t play_frame(VoiceBlock* block, int16_t* out) {
    glide_frame(block);
    if (block->volume != 0.0f) add_frame(block, block->position, block->volume, block->pan, out);
    return advance_frame(block);
}

// Plays frames frames of the block one by one into mix (interleaved stereo, frame 0 first). Returns
// 0 when a one-shot ended within them.
int32_t play_frames(VoiceBlock* block, int16_t* mix, int32_t frames);

// The same samples and the same end state as play_frames, the frames taken in wide lanes: SSE2,
// four frames at a time, and AVX2, eight at a time. Built only for x86 processors, and called only
// on one that has the set.
int32_t play_frames_sse2(VoiceBlock* block, int16_t* mix, int32_t frames);
int32_t play_frames_avx2(VoiceBlock* block, int16_t* mix, int32_t frames);

// A wide way to play a voice's block, and the processor features (processor_features bits) it needs.
struct WideMixPath {
    int32_t (*play)(VoiceBlock* block, int16_t* mix, int32_t frames);
    uint32_t needs;
};

// The wide ways this build has, by MixPath; play is null for MIX_PLAIN and for every way the build's
// processor family has none of. Listed by a file the build chooses for the processor family.
extern const WideMixPath wide_mix_paths[mix_path_count];

// Called each time a thread finds the voice it is locking held by the other side, before it tries
// again; null (the default, and always outside tests) only spins. A test sets it to play the other
// side's part at exactly that moment.
extern void (*voice_lock_busy)(PlayingSound* voice);
