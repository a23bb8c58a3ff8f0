// How loud and how bright a sound is: peak, RMS, offset, a loudness weighted the way the ear hears,
// the share of its energy in the treble; and the same for a capture of the mixed game, gated and with
// its clipped samples.
#include "tools/pack/packfile.h"

#include <math.h>

#include <complex>
#include <vector>

// One second-order filter section, direct form I, coefficients normalised by a0.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
};

static double biquad_step(Biquad* f, double x) {
    double y = f->b0 * x + f->b1 * f->x1 + f->b2 * f->x2 - f->a1 * f->y1 - f->a2 * f->y2;
    f->x2 = f->x1;
    f->x1 = x;
    f->y2 = f->y1;
    f->y1 = y;
    return y;
}

// The loudness weighting: a shelf of +4 dB above about 1.5 kHz (the head's own boost), then a high
// pass at about 38 Hz, which also takes any constant offset out of what is measured.
static void weighting_filters(Biquad* shelf, Biquad* high_pass) {
    const double pi = 3.14159265358979323846, rate = pack_sample_rate;
    double gain = pow(10.0, 4.0 / 40.0), w = 2.0 * pi * 1500.0 / rate;
    double alpha = sin(w) / (2.0 * sqrt(0.5)), c = cos(w), root = 2.0 * sqrt(gain) * alpha;
    double a0 = (gain + 1) - (gain - 1) * c + root;
    *shelf = Biquad{gain * ((gain + 1) + (gain - 1) * c + root) / a0,
                    -2.0 * gain * ((gain - 1) + (gain + 1) * c) / a0,
                    gain * ((gain + 1) + (gain - 1) * c - root) / a0,
                    2.0 * ((gain - 1) - (gain + 1) * c) / a0,
                    ((gain + 1) - (gain - 1) * c - root) / a0, 0, 0, 0, 0};
    w = 2.0 * pi * 38.0 / rate;
    alpha = sin(w) / (2.0 * 0.5);
    c = cos(w);
    a0 = 1.0 + alpha;
    *high_pass = Biquad{(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                        (1.0 - alpha) / a0, 0, 0, 0, 0};
}

static float decibels(double power) {
    return power > 0.0 ? (float)(10.0 * log10(power)) : -INFINITY;
}

// The spectrum is taken over windows of this many frames (21.5 Hz per bin), half a window apart.
constexpr int32_t spectrum_window = 2048;

// In-place radix-2 transform of spectrum_window values.
static void transform(std::complex<double>* x) {
    const double pi = 3.14159265358979323846;
    const int32_t n = spectrum_window;
    for (int32_t i = 1, j = 0; i < n; i++) {
        int32_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (int32_t length = 2; length <= n; length <<= 1) {
        std::complex<double> turn(cos(-2.0 * pi / length), sin(-2.0 * pi / length));
        for (int32_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (int32_t k = 0; k < length / 2; k++) {
                std::complex<double> a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= turn;
            }
        }
    }
}

// Power per bin (0 .. half a window) summed over every window and channel. The sine window's square
// sums to 1 at half-window steps, so every frame counts the same; the sound is padded with half a
// window of silence at each end so that its first and last frames count fully too.
template <typename Sample>
static void brightness(const Sample* samples, int32_t frames, int32_t channels, double unit, SoundLevels* levels) {
    const double pi = 3.14159265358979323846;
    const int32_t n = spectrum_window, half = n / 2;
    static double window[spectrum_window];
    for (int32_t i = 0; i < n; i++) window[i] = sin(pi * (i + 0.5) / n);
    std::vector<double> power(half + 1, 0.0);
    std::vector<std::complex<double>> x(n);
    for (int32_t c = 0; c < channels; c++) {
        for (int64_t start = -half; start < frames; start += half) {
            for (int32_t i = 0; i < n; i++) {
                int64_t at = start + i;
                double value = at >= 0 && at < frames ? (double)samples[(size_t)at * channels + c] * unit : 0.0;
                x[i] = value * window[i];
            }
            transform(x.data());
            for (int32_t k = 0; k <= half; k++) power[k] += (k == 0 || k == half ? 1.0 : 2.0) * std::norm(x[k]);
        }
    }
    double total = 0.0, bright = 0.0, moment = 0.0;
    for (int32_t k = 0; k <= half; k++) {
        double hz = (double)k * pack_sample_rate / n;
        total += power[k];
        moment += hz * power[k];
        if (hz >= bright_hz) bright += power[k];
    }
    levels->bright_share = total > 0.0 ? (float)(bright / total) : 0.0f;
    levels->centroid_hz = total > 0.0 ? (float)(moment / total) : 0.0f;
}

template <typename Sample>
static SoundLevels measure(const Sample* samples, int32_t frames, int32_t channels, double unit) {
    SoundLevels levels = {};
    if (frames <= 0 || channels <= 0) {
        levels.peak_db = levels.rms_db = levels.offset_db = levels.loudness = -INFINITY;
        return levels;
    }
    double peak = 0.0, squares = 0.0, worst_offset = 0.0, weighted = 0.0;
    for (int32_t c = 0; c < channels; c++) {
        double sum = 0.0;
        Biquad shelf, high_pass;
        weighting_filters(&shelf, &high_pass);
        // Twice through: the first pass settles the filters on the sound's own end, so a loop is
        // measured as it plays on and a one-shot as it starts from silence (its end is silent).
        for (int32_t pass = 0; pass < 2; pass++) {
            for (int32_t i = 0; i < frames; i++) {
                double x = (double)samples[(size_t)i * channels + c] * unit;
                double y = biquad_step(&high_pass, biquad_step(&shelf, x));
                if (pass == 0) continue;
                peak = fabs(x) > peak ? fabs(x) : peak;
                squares += x * x;
                sum += x;
                weighted += y * y;
            }
        }
        double offset = fabs(sum / frames);
        worst_offset = offset > worst_offset ? offset : worst_offset;
    }
    levels.peak_db = decibels(peak * peak);
    levels.rms_db = decibels(squares / ((double)frames * channels));
    levels.offset_db = decibels(worst_offset * worst_offset);
    levels.loudness = -0.691f + decibels(weighted / frames);
    brightness(samples, frames, channels, unit, &levels);
    return levels;
}

SoundLevels measure_sound(const float* samples, int32_t frames, int32_t channels) {
    return measure(samples, frames, channels, 1.0);
}

SoundLevels measure_pcm16(const int16_t* samples, int32_t frames, int32_t channels) {
    return measure(samples, frames, channels, 1.0 / 32768.0);
}

// Loudness blocks: 400 ms, one every 100 ms (four steps a block).
constexpr int32_t loudness_step = pack_sample_rate / 10;
constexpr int32_t steps_per_block = 4;

CaptureLevels measure_capture(const int16_t* samples, int32_t frames, int32_t channels) {
    CaptureLevels capture = {};
    capture.levels = measure_pcm16(samples, frames, channels);
    capture.integrated_lufs = -INFINITY;
    if (frames <= 0 || channels <= 0) return capture;

    // Clipped samples, and the bursts their frames come in.
    const int64_t gap = (int64_t)(clip_burst_gap_seconds * pack_sample_rate);
    int64_t last_clipped = -1;
    for (int64_t i = 0; i < frames; i++) {
        int32_t clipped = 0;
        for (int32_t c = 0; c < channels; c++) {
            int16_t s = samples[i * channels + c];
            clipped += s >= 32767 || s <= -32767;
        }
        if (!clipped) continue;
        capture.clipped_samples += clipped;
        if (last_clipped < 0 || i - last_clipped >= gap) capture.clip_bursts++;
        last_clipped = i;
    }

    // The weighted mean square of every 100 ms step, summed over the channels; the capture starts
    // from silence, so the filters start at rest.
    int32_t steps = frames / loudness_step;
    if (steps < steps_per_block) return capture;
    std::vector<double> step_power(steps, 0.0);
    for (int32_t c = 0; c < channels; c++) {
        Biquad shelf, high_pass;
        weighting_filters(&shelf, &high_pass);
        for (int32_t i = 0; i < steps * loudness_step; i++) {
            double y = biquad_step(&high_pass, biquad_step(&shelf, samples[(size_t)i * channels + c] / 32768.0));
            step_power[i / loudness_step] += y * y;
        }
    }
    int32_t blocks = steps - steps_per_block + 1;
    std::vector<double> block_power(blocks, 0.0);
    for (int32_t b = 0; b < blocks; b++) {
        for (int32_t k = 0; k < steps_per_block; k++) block_power[b] += step_power[b + k];
        block_power[b] /= (double)steps_per_block * loudness_step;
    }
    // The two gates: absolute, then relative to the blocks that passed the first.
    double gate = pow(10.0, (-70.0 + 0.691) / 10.0);
    for (int32_t pass = 0; pass < 2; pass++) {
        double sum = 0.0;
        int32_t kept = 0;
        for (double power : block_power) {
            if (power <= gate) continue;
            sum += power;
            kept++;
        }
        if (kept == 0) return capture;
        if (pass == 0) gate = fmax(gate, sum / kept * pow(10.0, -10.0 / 10.0));
        else capture.integrated_lufs = -0.691f + decibels(sum / kept);
    }
    return capture;
}
