// How loud a sound is: peak, RMS, offset and a loudness weighted the way the ear hears.
#include "tools/pack/packfile.h"

#include <math.h>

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
    return levels;
}

SoundLevels measure_sound(const float* samples, int32_t frames, int32_t channels) {
    return measure(samples, frames, channels, 1.0);
}

SoundLevels measure_pcm16(const int16_t* samples, int32_t frames, int32_t channels) {
    return measure(samples, frames, channels, 1.0 / 32768.0);
}
