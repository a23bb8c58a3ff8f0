// The sound effects, sound slots 2 .. 39. One-shots start at once and fade to silence at their end;
// the loops (shield hum, ball hum, fire crackle, paddle whirr) hold whole waveform cycles or noise
// filtered around the loop, so that their last frame runs on into the first. Peaks are set by how
// loud the game plays each one (full volume, or 0.2 to 0.4, or louder), leaving headroom for the mix.
#include "tools/assetgen/synth.h"

static int32_t seconds_to_frames(float seconds) {
    return (int32_t)lroundf(seconds * synth_rate);
}

// Fades used by every one-shot: in over 1 ms, out over fade_out seconds.
static void finish_one_shot(Audio* sound, float fade_out, float peak) {
    shape_ends(sound, 44, seconds_to_frames(fade_out));
    set_peak(sound, peak);
}

// A one-shot of the given length whose sample at t seconds from its start is voice(t), frame after
// frame, finished with its fades and peak.
template <typename Voice>
static Audio one_shot(float seconds, float fade_out, float peak, Voice voice) {
    Audio sound = make_audio(1, seconds_to_frames(seconds));
    for (int32_t i = 0; i < audio_frames(sound); i++) sound.samples[i] = voice(i / synth_rate);
    finish_one_shot(&sound, fade_out, peak);
    return sound;
}

// The streak sounds play at full volume with every brick that breaks, and in a quick run of breaks
// they stack up: kept well below the hits they follow.
constexpr float streak_peak = 0.18f;

// A short pitched blip with a second voice a fifth above: the streak sounds.
static Audio streak_sound(float note) {
    float frequency = note_frequency(note);
    float phase_a = 0.0f, phase_b = 0.0f, filtered = 0.0f;
    return one_shot(0.22f, 0.04f, streak_peak, [&](float t) {
        float chirp = 1.0f + 0.06f * expf(-60.0f * t);  // a slight upward snap at the start
        float step = frequency * chirp / synth_rate;
        phase_a = advance_phase(phase_a, step);
        phase_b = advance_phase(phase_b, step * 1.5f);
        float raw = pulse_wave(phase_a, step, 0.5f) * 0.5f + sinf(synth_two_pi * phase_a) +
                    0.35f * sinf(synth_two_pi * phase_b) * expf(-12.0f * t);
        filtered += low_pass_share(5000.0f) * (raw - filtered);
        return filtered * expf(-14.0f * t);
    });
}

// Three falling notes and a long low one that wavers: the level is lost. Each note dies away as it
// sounds (a sad fall rather than a held blare), a hollow pulse under a wah that opens and closes,
// mixed with a plain sine so its top stays soft.
static Audio lost_sound() {
    static const float notes[4] = {64.0f, 63.0f, 62.0f, 61.0f};
    static const float starts[4] = {0.0f, 0.22f, 0.44f, 0.66f};
    static const float lengths[4] = {0.2f, 0.2f, 0.2f, 0.9f};
    static const float decays[4] = {4.0f, 4.0f, 4.0f, 1.6f};
    Audio sound = make_audio(1, seconds_to_frames(1.6f));
    for (int32_t n = 0; n < 4; n++) {
        int32_t start = seconds_to_frames(starts[n]);
        int32_t frames = seconds_to_frames(lengths[n] + 0.05f);
        float phase = 0.0f, filtered = 0.0f;
        for (int32_t i = 0; i < frames && start + i < audio_frames(sound); i++) {
            float t = i / synth_rate;
            float bend = n == 3 ? 1.0f - 0.06f * t + 0.012f * sinf(synth_two_pi * 5.5f * t) : 1.0f;
            float step = note_frequency(notes[n]) * bend / synth_rate;
            phase = advance_phase(phase, step);
            float cutoff = 300.0f + 900.0f * (0.5f + 0.5f * sinf(synth_two_pi * (n == 3 ? 4.0f : 2.5f) * t));
            filtered += low_pass_share(cutoff) * (pulse_wave(phase, step, 0.5f) - filtered);
            float envelope = (t < 0.01f ? t / 0.01f : 1.0f) * expf(-decays[n] * t);
            if (t > lengths[n]) envelope *= 1.0f - (t - lengths[n]) / 0.05f;
            sound.samples[start + i] += (0.6f * filtered + 0.5f * sinf(synth_two_pi * phase)) * envelope;
        }
    }
    finish_one_shot(&sound, 0.1f, 0.4f);
    return sound;
}

// Sums sines over a loop of the given length; every frequency (Hz) times the length is a whole
// number, so each partial ends on a whole cycle. A slow swell of wobble_depth at wobble_hz (also whole
// cycles over the loop) keeps it alive.
static Audio partial_loop(float seconds, const float* frequencies, const float* amplitudes, int32_t count,
                          float wobble_hz, float wobble_depth, float peak) {
    Audio sound = make_audio(1, seconds_to_frames(seconds));
    for (int32_t i = 0; i < audio_frames(sound); i++) {
        double t = (double)i / pack_sample_rate;
        float value = 0.0f;
        for (int32_t k = 0; k < count; k++)
            value += amplitudes[k] * (float)sin(2.0 * 3.14159265358979 * frequencies[k] * t);
        float wobble = 1.0f - wobble_depth * 0.5f * (1.0f - (float)cos(2.0 * 3.14159265358979 * wobble_hz * t));
        sound.samples[i] = value * wobble;
    }
    set_peak(&sound, peak);
    return sound;
}

// A low electric hum with a slow beat between two close partials: the shield.
static Audio shield_hum() {
    static const float frequencies[8] = {110.0f, 111.0f, 220.0f, 330.0f, 441.0f, 660.0f, 880.0f, 1321.0f};
    static const float amplitudes[8] = {0.5f, 0.4f, 0.4f, 0.3f, 0.2f, 0.15f, 0.1f, 0.06f};
    return partial_loop(1.0f, frequencies, amplitudes, 8, 4.0f, 0.3f, 0.2f);
}

// A soft round tone that trembles a little: the ball hum (played at speeds 0.6 to 1).
static Audio ball_hum() {
    static const float frequencies[4] = {220.0f, 440.0f, 662.0f, 880.0f};
    static const float amplitudes[4] = {1.0f, 0.3f, 0.1f, 0.05f};
    return partial_loop(0.5f, frequencies, amplitudes, 4, 6.0f, 0.35f, 0.3f);
}

// The treble of white noise: what is left above about 1.5 kHz once a one-pole low-pass has taken
// the rest. The bright tick at the start of a hit, which small speakers still play.
struct Tick {
    Noise noise;
    float low;
};

static float tick_value(Tick* tick) {
    float white = noise_value(&tick->noise);
    tick->low += low_pass_share(1500.0f) * (white - tick->low);
    return white - tick->low;
}

// A bright wooden tock: the ball strikes something. A short high partial and a tick of treble give
// it its edge on small speakers; the round tone under them carries the pitch.
static Audio ball_hit() {
    Tick tick = {{0x20202020u}, 0.0f};
    float phase = 0.0f;
    return one_shot(0.09f, 0.02f, 0.29f, [&](float t) {
        float frequency = 950.0f * (1.0f + 0.3f * expf(-120.0f * t));
        phase = advance_phase(phase, frequency / synth_rate);
        return sinf(synth_two_pi * phase) * expf(-45.0f * t) +
               0.4f * sinf(synth_two_pi * 3.1f * phase) * expf(-160.0f * t) + 1.2f * tick_value(&tick) * expf(-400.0f * t);
    });
}

// Noise through a resonant band that sweeps down: a wall hit, and at double volume the whoosh of the
// screen transitions.
static Audio whoosh() {
    Noise noise = {0x21212121u};
    float low = 0.0f, band = 0.0f;
    return one_shot(0.5f, 0.08f, 0.26f, [&](float t) {
        float centre = 250.0f + 2600.0f * expf(-7.0f * t);
        float f = 2.0f * sinf(3.14159265f * centre / synth_rate);
        float q = 0.35f;
        float input = noise_value(&noise);
        low += f * band;
        float high = input - low - q * band;
        band += f * high;
        float envelope = (t < 0.004f ? t / 0.004f : 1.0f) * expf(-6.0f * t);
        return band * envelope;
    });
}

// A bell of two notes (A then E, with the bell's own high partials): the level starts. The game also
// plays it at half speed, an octave lower and twice as long.
static Audio start_chime() {
    Audio sound = make_audio(1, seconds_to_frames(1.3f));
    static const float notes[2] = {81.0f, 88.0f};
    static const float ratios[4] = {1.0f, 2.0f, 2.76f, 5.4f};
    static const float weights[4] = {1.0f, 0.4f, 0.35f, 0.15f};
    static const float decays[4] = {3.0f, 4.5f, 7.0f, 12.0f};
    for (int32_t n = 0; n < 2; n++) {
        int32_t start = seconds_to_frames(0.13f * n);
        for (int32_t i = 0; start + i < audio_frames(sound); i++) {
            float t = i / synth_rate;
            float value = 0.0f;
            for (int32_t k = 0; k < 4; k++)
                value += weights[k] * expf(-decays[k] * t) *
                         sinf(synth_two_pi * note_frequency(notes[n]) * ratios[k] * t);
            sound.samples[start + i] += value * (n == 0 ? 0.8f : 1.0f);
        }
    }
    finish_one_shot(&sound, 0.15f, 0.6f);
    return sound;
}

// A quick rising zip on a rounded tone (a sine and a little of its octave), over a short soft knock
// that gives it its push: the serve.
static Audio serve_sound() {
    float phase = 0.0f, knock_phase = 0.0f;
    return one_shot(0.25f, 0.05f, 0.65f, [&](float t) {
        float frequency = 300.0f * powf(5.0f, t / 0.25f);
        phase = advance_phase(phase, frequency / synth_rate);
        knock_phase = advance_phase(knock_phase, (140.0f + 160.0f * expf(-60.0f * t)) / synth_rate);
        float zip = (sinf(synth_two_pi * phase) + 0.25f * sinf(synth_two_pi * 2.0f * phase)) *
                    (0.45f + 0.35f * t / 0.25f);
        return zip + 0.9f * sinf(synth_two_pi * knock_phase) * expf(-40.0f * t);
    });
}

// A short knock with a wooden body and a dry tick on top: walls, breaking bricks and the shield's
// floor bounce. Its low body dies away quickly and sits well below full scale: when many bricks break
// in one frame their knocks start together and add up in step.
static Audio thud() {
    Noise noise = {0x24242424u};
    Tick tick = {{0x25252525u}, 0.0f};
    float phase = 0.0f, low = 0.0f;
    return one_shot(0.14f, 0.04f, 0.2f, [&](float t) {
        float frequency = 120.0f + 160.0f * expf(-45.0f * t);
        phase = advance_phase(phase, frequency / synth_rate);
        low += low_pass_share(1500.0f) * (noise_value(&noise) - low);
        return sinf(synth_two_pi * phase) * expf(-30.0f * t) +
               0.6f * sinf(synth_two_pi * 2.3f * phase) * expf(-55.0f * t) +
               1.2f * low * expf(-60.0f * t) + 1.5f * tick_value(&tick) * expf(-250.0f * t);
    });
}

// A spark, then noise whose low-pass opens and closes over a rumble: the fire takes hold.
static Audio fire_start() {
    Noise noise = {0x26262626u};
    float low = 0.0f, phase = 0.0f;
    return one_shot(0.75f, 0.2f, 0.75f, [&](float t) {
        float opening = t < 0.2f ? t / 0.2f : expf(-4.0f * (t - 0.2f));
        low += low_pass_share(150.0f + 4000.0f * opening) * (noise_value(&noise) - low);
        phase = advance_phase(phase, (60.0f + 30.0f * opening) / synth_rate);
        float envelope = (t < 0.01f ? t / 0.01f : 1.0f) * (0.3f + 0.7f * opening);
        float ignition = noise_value(&noise) * expf(-45.0f * t);  // the spark that lights it
        return (low * 1.5f + 0.5f * sinf(synth_two_pi * phase)) * envelope + 0.6f * ignition;
    });
}

// frames values of white noise, in the order the generator gives them.
static std::vector<float> white_noise(Noise* noise, int32_t frames) {
    std::vector<float> values(frames);
    for (float& value : values) value = noise_value(noise);
    return values;
}

// Circular one-pole low-pass: run twice around the loop so that the filter's state at the start is the
// one it has at the end, and the filtered noise has no seam.
static void low_pass_around(std::vector<float>* samples, float cutoff) {
    float share = low_pass_share(cutoff), state = 0.0f;
    std::vector<float> source = *samples;
    for (int32_t pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < source.size(); i++) {
            state += share * (source[i] - state);
            (*samples)[i] = state;
        }
}

// A rumble of filtered noise with sharp pops scattered over it, wrapping around the loop: the fire
// crackle of a burning ball.
static Audio fire_crackle() {
    Audio sound = make_audio(1, seconds_to_frames(2.0f));
    int32_t frames = audio_frames(sound);
    Noise noise = {0x27272727u};
    std::vector<float> rumble = white_noise(&noise, frames);
    low_pass_around(&rumble, 500.0f);
    for (int32_t i = 0; i < frames; i++) sound.samples[i] = 2.0f * rumble[i];
    for (int32_t pop = 0; pop < 70; pop++) {
        int32_t at = (int32_t)(noise_unit(&noise) * frames);
        float size = 0.3f + 0.7f * noise_unit(&noise);
        float decay = 600.0f + 1800.0f * noise_unit(&noise);
        float low = 0.0f;
        for (int32_t i = 0; i < seconds_to_frames(0.012f); i++) {
            float t = i / synth_rate;
            low += 0.5f * (noise_value(&noise) - low);
            sound.samples[(at + i) % frames] += size * low * expf(-decay * t);
        }
    }
    set_peak(&sound, 0.45f);
    return sound;
}

// A short low note, round rather than square (a few falling harmonics, enough to be heard on small
// speakers when it is played at half speed), with a quick drop in pitch and a soft click at its
// start for the punch: the march of the falling pieces and the invaders (played slower and lower at
// first, a little higher with every step).
static Audio march_step() {
    Tick tick = {{0x28282828u}, 0.0f};
    float phase = 0.0f;
    return one_shot(0.16f, 0.03f, 0.75f, [&](float t) {
        float step = note_frequency(52.0f) * (1.0f + 0.5f * expf(-90.0f * t)) / synth_rate;
        phase = advance_phase(phase, step);
        float p = synth_two_pi * phase;
        float tone = sinf(p) + 0.45f * sinf(2.0f * p) + 0.22f * sinf(3.0f * p) + 0.08f * sinf(4.0f * p);
        return tone * expf(-16.0f * t) + 1.6f * tick_value(&tick) * expf(-180.0f * t);
    });
}

// Notes played one after the other, each a pluck of sine and soft pulse.
static Audio arpeggio(const float* notes, int32_t count, float spacing, float ring, float pulse_share, float peak) {
    Audio sound = make_audio(1, seconds_to_frames(spacing * (count - 1) + ring));
    for (int32_t n = 0; n < count; n++) {
        int32_t start = seconds_to_frames(spacing * n);
        float frequency = note_frequency(notes[n]);
        float step = frequency / synth_rate;
        float phase = 0.0f;
        for (int32_t i = 0; start + i < audio_frames(sound); i++) {
            float t = i / synth_rate;
            phase = advance_phase(phase, step);
            sound.samples[start + i] += (sinf(synth_two_pi * phase) + pulse_share * pulse_wave(phase, step, 0.5f)) *
                                        expf(-9.0f * t);
        }
    }
    finish_one_shot(&sound, 0.06f, peak);
    return sound;
}

// A rising A major arpeggio: a helpful capsule is caught.
static Audio good_catch() {
    static const float notes[4] = {81.0f, 85.0f, 88.0f, 93.0f};
    return arpeggio(notes, 4, 0.05f, 0.25f, 0.3f, 0.35f);
}

// Two rough voices a tritone apart sliding down: a harmful capsule is caught.
static Audio bad_catch() {
    float phase_a = 0.0f, phase_b = 0.0f, filtered = 0.0f;
    return one_shot(0.42f, 0.08f, 0.35f, [&](float t) {
        float frequency = 420.0f * powf(0.4f, t / 0.42f);
        float step_a = frequency / synth_rate, step_b = frequency * 1.4142f / synth_rate;
        phase_a = advance_phase(phase_a, step_a);
        phase_b = advance_phase(phase_b, step_b);
        float raw = saw_wave(phase_a, step_a) + 0.7f * saw_wave(phase_b, step_b);
        filtered += low_pass_share(2500.0f) * (raw - filtered);
        return filtered * (t < 0.005f ? t / 0.005f : 1.0f) * (1.0f - 0.5f * t / 0.42f);
    });
}

// A tiny high tick: the title's highlight moves.
static Audio selection_tick() {
    return one_shot(0.03f, 0.008f, 0.3f, [&](float t) {
        return sinf(synth_two_pi * 2100.0f * t) * expf(-180.0f * t) +
               0.4f * sinf(synth_two_pi * 4200.0f * t) * expf(-300.0f * t);
    });
}

// A sharp crack with a short body: the paddle swung fast into the ball, or the opponent's bump.
static Audio smack() {
    Noise noise = {0x32323232u};
    float low = 0.0f, phase = 0.0f;
    return one_shot(0.13f, 0.03f, 0.4f, [&](float t) {
        float white = noise_value(&noise);
        low += low_pass_share(1500.0f) * (white - low);
        phase = advance_phase(phase, (180.0f + 120.0f * expf(-60.0f * t)) / synth_rate);
        return (white - low) * expf(-70.0f * t) + 0.8f * sinf(synth_two_pi * phase) * expf(-30.0f * t);
    });
}

// A struck high note under a rising sweep of tone and noise: play begins.
static Audio start_sweep() {
    Noise noise = {0x33333333u};
    float phase_a = 0.0f, phase_b = 0.0f, filtered = 0.0f, hiss = 0.0f;
    return one_shot(0.8f, 0.12f, 0.75f, [&](float t) {
        float frequency = 110.0f * powf(8.0f, t / 0.8f);
        float step = frequency / synth_rate;
        phase_a = advance_phase(phase_a, step);
        phase_b = advance_phase(phase_b, step * 1.007f);
        filtered += low_pass_share(600.0f + 5000.0f * t) * (saw_wave(phase_a, step) + saw_wave(phase_b, step * 1.007f) - filtered);
        hiss += low_pass_share(2000.0f + 8000.0f * t) * (noise_value(&noise) - hiss);
        float envelope = (t < 0.002f ? t / 0.002f : 1.0f) * (0.4f + 0.6f * t / 0.8f);
        float strike = sinf(synth_two_pi * 880.0f * t) * expf(-20.0f * t);  // the push that starts it
        return (filtered + 0.5f * hiss) * envelope + 0.5f * strike;
    });
}

// Every brick hit is brought to this loudness (so that no material stands out of the five), and
// kept below this peak.
constexpr float brick_hit_loudness = -19.0f;
constexpr float brick_hit_ceiling = 0.8f;

// Five brick hits in the pentatonic notes of the music's key, each with its own material, each
// struck with the same bright tick.
static Audio brick_hit(int32_t which) {
    static const float notes[5] = {69.0f, 72.0f, 74.0f, 76.0f, 79.0f};
    Noise noise = {0x34343434u + (uint32_t)which};
    Tick tick = {{0x3a3a3a3au + (uint32_t)which}, 0.0f};
    float frequency = note_frequency(notes[which]);
    Audio sound = one_shot(0.2f, 0.04f, brick_hit_ceiling, [&](float t) {
        float w = synth_two_pi * frequency * t;
        float value = 0.0f;
        switch (which) {
            case 0:  // wood: a quick tone with a strong fourth partial and a click
                value = sinf(w) * expf(-28.0f * t) + 0.5f * sinf(4.0f * w) * expf(-60.0f * t) +
                        0.5f * noise_value(&noise) * expf(-700.0f * t);
                break;
            case 1:  // glass: bell partials, ringing longest
                value = sinf(w) * expf(-16.0f * t) + 0.5f * sinf(2.76f * w) * expf(-22.0f * t) +
                        0.25f * sinf(5.4f * w) * expf(-35.0f * t);
                break;
            case 2:  // metal: close inharmonic partials that beat, and a high one that rings
                value = sinf(w) * expf(-18.0f * t) + 0.7f * sinf(1.41f * w) * expf(-20.0f * t) +
                        0.4f * sinf(2.33f * w) * expf(-30.0f * t) + 0.25f * sinf(3.73f * w) * expf(-40.0f * t);
                break;
            case 3:  // hollow: odd partials, like a soft square
                value = (sinf(w) + 0.33f * sinf(3.0f * w) + 0.2f * sinf(5.0f * w)) * expf(-24.0f * t);
                break;
            default:  // clay: a low thump under the tone
                value = sinf(w) * expf(-30.0f * t) + 0.8f * sinf(0.5f * w) * expf(-40.0f * t) +
                        0.3f * noise_value(&noise) * expf(-400.0f * t);
                break;
        }
        return value + 0.9f * tick_value(&tick) * expf(-150.0f * t);
    });
    set_loudness(&sound, brick_hit_loudness);
    if (largest_magnitude(sound) > brick_hit_ceiling) set_peak(&sound, brick_hit_ceiling);
    return sound;
}

// A motor's buzz: whole-cycle harmonics of 100 Hz over a band of noise filtered around the loop. The
// paddle plays it from a tenth of its speed (a low rumble) to three times (a whine); the falling
// capsules at a little over its own.
static Audio paddle_whirr() {
    Audio sound = make_audio(1, seconds_to_frames(0.5f));
    int32_t frames = audio_frames(sound);
    Noise noise = {0x39393939u};
    std::vector<float> band = white_noise(&noise, frames);
    std::vector<float> lower = band;
    low_pass_around(&band, 2500.0f);
    low_pass_around(&lower, 400.0f);
    for (int32_t i = 0; i < frames; i++) {
        double t = (double)i / pack_sample_rate;
        float tone = 0.0f;
        for (int32_t k = 1; k <= 8; k++)
            tone += (float)sin(2.0 * 3.14159265358979 * 100.0 * k * t) / (float)k * (k % 2 ? 1.0f : 0.6f);
        float flutter = 1.0f - 0.2f * 0.5f * (1.0f - (float)cos(2.0 * 3.14159265358979 * 20.0 * t));
        sound.samples[i] = (0.6f * tone + 1.5f * (band[i] - lower[i])) * flutter;
    }
    set_peak(&sound, 0.7f);
    return sound;
}

void make_sounds(Audio sounds[sound_slot_count]) {
    static const float streak_notes[5] = {76.0f, 79.0f, 81.0f, 84.0f, 88.0f};
    for (int32_t s = 0; s < 5; s++) sounds[2 + s] = streak_sound(streak_notes[s]);
    sounds[18] = lost_sound();
    sounds[19] = shield_hum();
    sounds[20] = ball_hit();
    sounds[21] = whoosh();
    sounds[22] = start_chime();
    sounds[23] = serve_sound();
    sounds[24] = thud();
    sounds[25] = ball_hum();
    sounds[26] = fire_start();
    sounds[27] = fire_crackle();
    sounds[28] = march_step();
    sounds[29] = good_catch();
    sounds[30] = bad_catch();
    sounds[31] = selection_tick();
    sounds[32] = smack();
    sounds[33] = start_sweep();
    for (int32_t b = 0; b < 5; b++) sounds[34 + b] = brick_hit(b);
    sounds[39] = paddle_whirr();
}
