// Small synthesis helpers shared by the music and the sound effects.
#pragma once

#include "tools/assetgen/assetgen.h"

#include <math.h>

constexpr float synth_rate = (float)pack_sample_rate;
constexpr float synth_two_pi = 6.2831853f;

// Frequency of a MIDI note number (69 is A at 440 Hz).
inline float note_frequency(float note) {
    return 440.0f * powf(2.0f, (note - 69.0f) / 12.0f);
}

// Correction that takes the step out of a naive saw or square at a wrap (polyBLEP): t is the
// phase in cycles 0 .. 1, step the phase advance per frame.
inline float blep(float t, float step) {
    if (t < step) {
        t /= step;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - step) {
        t = (t - 1.0f) / step;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Band-limited saw and pulse waves at phase (cycles, 0 .. 1) with advance step per frame.
inline float saw_wave(float phase, float step) {
    return 2.0f * phase - 1.0f - blep(phase, step);
}

inline float pulse_wave(float phase, float step, float width) {
    float shifted = phase + (1.0f - width);
    if (shifted >= 1.0f) shifted -= 1.0f;
    return (phase < width ? 1.0f : -1.0f) + blep(phase, step) - blep(shifted, step);
}

inline float triangle_wave(float phase) {
    return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
}

// Moves a phase on by step cycles, wrapping at 1.
inline float advance_phase(float phase, float step) {
    phase += step;
    return phase >= 1.0f ? phase - floorf(phase) : phase;
}

// One-pole low-pass: the share of the difference taken per frame for a cut-off in Hz.
inline float low_pass_share(float cutoff) {
    return 1.0f - expf(-synth_two_pi * cutoff / synth_rate);
}

// The largest magnitude of any sample.
float largest_magnitude(const Audio& audio);

// Every sample times scale.
void scale_audio(Audio* audio, float scale);

// Scales every sample so that the largest magnitude becomes peak (silence stays as it is).
void set_peak(Audio* audio, float peak);

// Scales every sample so that the ear-weighted loudness (measure_sound's) becomes loudness, in dB
// (silence stays as it is).
void set_loudness(Audio* audio, float loudness);

// Shapes the ends of a one-shot: a fade in over fade_in frames (short, so that it still starts at
// once) and a fade out to silence over fade_out frames, so that it ends without a click.
void shape_ends(Audio* audio, int32_t fade_in, int32_t fade_out);
