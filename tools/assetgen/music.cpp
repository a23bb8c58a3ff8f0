// The music: one sixteen-bar loop in A minor at 130 beats per minute, in two arrangements of the same
// length and harmony. The title arrangement is sparse (pad, bell arpeggio, soft flute melody); the play
// arrangement is full (pad, pulse arpeggio with echo, lead, bass and drums). Every note is rendered
// into a buffer of the loop's exact length, and tails that run past the end wrap to the start, so
// the loop has no seam.
#include "tools/assetgen/synth.h"

constexpr int32_t music_bars = 16;
constexpr int32_t sixteenths_per_bar = 16;
constexpr int32_t music_sixteenths = music_bars * sixteenths_per_bar;
constexpr double music_beats_per_minute = 130.0;

// The loop's length in frames: 16 bars of 4 beats, rounded once.
static int32_t music_frames() {
    return (int32_t)lround(music_bars * 4 * 60.0 / music_beats_per_minute * pack_sample_rate);
}

// Frame at which sixteenth s begins (s may run past the loop; callers wrap).
static int32_t sixteenth_frame(int32_t s) {
    return (int32_t)lround((double)s * music_frames() / music_sixteenths);
}

static float sixteenth_seconds() {
    return (float)(60.0 / music_beats_per_minute / 4.0);
}

// One chord per two bars: the bass root and three voices in the middle register (MIDI notes).
struct Chord {
    int32_t root;
    int32_t voices[3];
};

static const Chord chords[8] = {
    {45, {57, 60, 64}},  // A minor
    {41, {57, 60, 65}},  // F
    {48, {55, 60, 64}},  // C
    {43, {55, 59, 62}},  // G
    {45, {57, 60, 64}},  // A minor
    {41, {57, 60, 65}},  // F
    {43, {55, 59, 62}},  // G
    {40, {56, 59, 64}},  // E
};

static const Chord& chord_at(int32_t sixteenth) {
    return chords[(sixteenth / (2 * sixteenths_per_bar)) % 8];
}

// The melody: start and length in sixteenths, MIDI note. Two eight-bar phrases; the second climbs
// higher and turns on E to lead back into the first.
struct MelodyNote {
    int32_t start, length, note;
};

static const MelodyNote melody[] = {
    {0, 4, 76}, {4, 2, 79}, {6, 2, 81}, {8, 6, 76}, {14, 2, 74},
    {16, 4, 72}, {20, 4, 74}, {24, 8, 76},
    {32, 4, 77}, {36, 2, 76}, {38, 2, 74}, {40, 6, 72}, {46, 2, 69},
    {48, 4, 72}, {52, 4, 74}, {56, 8, 72},
    {64, 4, 79}, {68, 2, 76}, {70, 2, 79}, {72, 6, 84}, {78, 2, 83},
    {80, 4, 79}, {84, 4, 76}, {88, 8, 79},
    {96, 4, 74}, {100, 2, 71}, {102, 2, 74}, {104, 6, 79}, {110, 2, 77},
    {112, 4, 74}, {116, 4, 71}, {120, 8, 74},
    {128, 4, 81}, {132, 2, 79}, {134, 2, 76}, {136, 6, 81}, {142, 2, 83},
    {144, 4, 84}, {148, 4, 83}, {152, 8, 81},
    {160, 4, 77}, {164, 2, 81}, {166, 2, 84}, {168, 6, 81}, {174, 2, 79},
    {176, 4, 77}, {180, 4, 76}, {184, 8, 72},
    {192, 4, 74}, {196, 2, 79}, {198, 2, 83}, {200, 6, 86}, {206, 2, 84},
    {208, 4, 83}, {212, 4, 79}, {216, 8, 74},
    {224, 4, 76}, {228, 2, 80}, {230, 2, 83}, {232, 6, 88}, {238, 2, 86},
    {240, 4, 83}, {244, 4, 80}, {248, 8, 76},
};

// Adds one stereo sample at frame (wrapped into the loop).
static void add_frame(Audio* music, int64_t frame, float left, float right) {
    int64_t frames = audio_frames(*music);
    int64_t at = ((frame % frames) + frames) % frames;
    music->samples[(size_t)at * 2] += left;
    music->samples[(size_t)at * 2 + 1] += right;
}

// Gains of a constant-power pan: -1 left, 0 centre, 1 right.
static void pan_gains(float pan, float* left, float* right) {
    float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
    *left = cosf(angle) * 1.41421356f;
    *right = sinf(angle) * 1.41421356f;
}

// The instruments. Each renders one note that starts at frame start and is held for hold seconds;
// gain and pan place it in the mix.
enum Instrument : int32_t {
    INSTRUMENT_PAD,
    INSTRUMENT_BELL,
    INSTRUMENT_FLUTE,
    INSTRUMENT_PULSE,
    INSTRUMENT_LEAD,
    INSTRUMENT_BASS,
};

static void render_note(Audio* music, Instrument instrument, int64_t start, float hold, float note,
                        float gain, float pan) {
    float frequency = note_frequency(note);
    float step = frequency / synth_rate;
    float attack = 0.005f, release = 0.05f, decay = 0.0f;
    switch (instrument) {
        case INSTRUMENT_PAD: attack = 0.35f; release = 0.6f; break;
        case INSTRUMENT_BELL: attack = 0.002f; release = 0.9f; decay = 2.5f; break;
        case INSTRUMENT_FLUTE: attack = 0.06f; release = 0.25f; break;
        case INSTRUMENT_PULSE: attack = 0.002f; release = 0.08f; decay = 9.0f; break;
        case INSTRUMENT_LEAD: attack = 0.01f; release = 0.12f; decay = 0.6f; break;
        case INSTRUMENT_BASS: attack = 0.003f; release = 0.05f; decay = 3.0f; break;
    }
    int32_t frames = (int32_t)((hold + release) * synth_rate);
    float left_gain, right_gain;
    pan_gains(pan, &left_gain, &right_gain);
    float phase_a = 0.0f, phase_b = 0.37f, filtered_left = 0.0f, filtered_right = 0.0f;
    for (int32_t i = 0; i < frames; i++) {
        float t = i / synth_rate;
        float envelope = t < attack ? t / attack : 1.0f;
        if (decay > 0.0f) envelope *= expf(-decay * t);
        if (t > hold) envelope *= 1.0f - (t - hold) / release;
        float left = 0.0f, right = 0.0f;
        switch (instrument) {
            case INSTRUMENT_PAD: {
                // Two saws a few cents apart, one per side, through a soft low-pass.
                float step_a = step * 0.996f, step_b = step * 1.004f;
                phase_a = advance_phase(phase_a, step_a);
                phase_b = advance_phase(phase_b, step_b);
                float share = low_pass_share(900.0f);
                filtered_left += share * (saw_wave(phase_a, step_a) - filtered_left);
                filtered_right += share * (saw_wave(phase_b, step_b) - filtered_right);
                left = filtered_left;
                right = filtered_right;
                break;
            }
            case INSTRUMENT_BELL: {
                phase_a = advance_phase(phase_a, step);
                phase_b = advance_phase(phase_b, step * 3.0f);
                float ring = expf(-6.0f * t);
                left = right = sinf(synth_two_pi * phase_a) + 0.3f * ring * sinf(synth_two_pi * phase_b);
                break;
            }
            case INSTRUMENT_FLUTE: {
                float vibrato = 1.0f + 0.004f * sinf(synth_two_pi * 5.0f * t) * (t > 0.2f ? 1.0f : t / 0.2f);
                phase_a = advance_phase(phase_a, step * vibrato);
                left = right = sinf(synth_two_pi * phase_a) + 0.15f * triangle_wave(phase_a);
                break;
            }
            case INSTRUMENT_PULSE: {
                phase_a = advance_phase(phase_a, step);
                filtered_left += low_pass_share(2400.0f) * (pulse_wave(phase_a, step, 0.25f) - filtered_left);
                left = right = filtered_left;
                break;
            }
            case INSTRUMENT_LEAD: {
                float vibrato = 1.0f + 0.005f * sinf(synth_two_pi * 5.5f * t) * (t > 0.15f ? 1.0f : 0.0f);
                float step_a = step * vibrato;
                phase_a = advance_phase(phase_a, step_a);
                phase_b = advance_phase(phase_b, step_a * 1.003f);
                float raw = 0.6f * pulse_wave(phase_a, step_a, 0.5f) + 0.4f * saw_wave(phase_b, step_a * 1.003f);
                filtered_left += low_pass_share(3000.0f) * (raw - filtered_left);
                left = right = filtered_left;
                break;
            }
            case INSTRUMENT_BASS: {
                phase_a = advance_phase(phase_a, step);
                float cutoff = 300.0f + 1800.0f * expf(-14.0f * t);
                filtered_left += low_pass_share(cutoff) * (saw_wave(phase_a, step) - filtered_left);
                left = right = filtered_left + 0.5f * sinf(synth_two_pi * phase_a);
                break;
            }
        }
        add_frame(music, start + i, left * envelope * gain * left_gain, right * envelope * gain * right_gain);
    }
}

// The drums of the play arrangement, made from tones and the generator's noise.
enum Drum : int32_t { DRUM_KICK, DRUM_SNARE, DRUM_HAT };

static void render_drum(Audio* music, Drum drum, int64_t start, float gain, float pan, Noise* noise) {
    float length = drum == DRUM_KICK ? 0.35f : drum == DRUM_SNARE ? 0.22f : 0.05f;
    int32_t frames = (int32_t)(length * synth_rate);
    float left_gain, right_gain;
    pan_gains(pan, &left_gain, &right_gain);
    float phase = 0.0f, low = 0.0f, high_state = 0.0f;
    for (int32_t i = 0; i < frames; i++) {
        float t = i / synth_rate;
        float fade = 1.0f - (float)i / (float)frames;  // reaches 0 at the end: no click
        float value = 0.0f;
        if (drum == DRUM_KICK) {
            float frequency = 48.0f + 110.0f * expf(-30.0f * t);
            phase = advance_phase(phase, frequency / synth_rate);
            value = sinf(synth_two_pi * phase) * expf(-7.0f * t) + 0.3f * noise_value(noise) * expf(-300.0f * t);
        } else if (drum == DRUM_SNARE) {
            phase = advance_phase(phase, 185.0f / synth_rate);
            float white = noise_value(noise);
            low += low_pass_share(5000.0f) * (white - low);
            value = 0.45f * sinf(synth_two_pi * phase) * expf(-25.0f * t) + 0.8f * low * expf(-16.0f * t);
        } else {
            float white = noise_value(noise);
            high_state += low_pass_share(6000.0f) * (white - high_state);
            value = (white - high_state) * expf(-70.0f * t);
        }
        value *= fade * gain;
        add_frame(music, start + i, value * left_gain, value * right_gain);
    }
}

static float root_mean_square(const Audio& audio) {
    double sum = 0.0;
    for (float value : audio.samples) sum += (double)value * value;
    return (float)sqrt(sum / (double)audio.samples.size());
}

static void add_pad(Audio* music, float gain) {
    float hold = 32 * sixteenth_seconds();
    for (int32_t c = 0; c < 8; c++)
        for (int32_t v = 0; v < 3; v++)
            render_note(music, INSTRUMENT_PAD, sixteenth_frame(32 * c), hold, (float)chords[c].voices[v], gain,
                        0.0f);
}

static void add_melody(Audio* music, Instrument instrument, float transpose, float gain) {
    for (const MelodyNote& n : melody) {
        float hold = n.length * sixteenth_seconds() * 0.92f;
        render_note(music, instrument, sixteenth_frame(n.start), hold, n.note + transpose, gain, 0.0f);
    }
}

void make_music(Audio* title, Audio* play) {
    const int32_t frames = music_frames();
    const float sixteenth = sixteenth_seconds();

    // Title: pad, a bell on every eighth climbing the chord, the melody on a soft flute.
    *title = make_audio(2, frames);
    add_pad(title, 0.10f);
    for (int32_t s = 0; s < music_sixteenths; s += 2) {
        const Chord& chord = chord_at(s);
        static const int32_t order[4] = {0, 1, 2, 1};
        int32_t note = chord.voices[order[(s / 2) % 4]] + 12;
        float pan = (s / 2) % 2 ? 0.4f : -0.4f;
        render_note(title, INSTRUMENT_BELL, sixteenth_frame(s), 2 * sixteenth, (float)note, 0.09f, pan);
    }
    add_melody(title, INSTRUMENT_FLUTE, 0.0f, 0.16f);

    // Play: the same pad and melody, with a pulse arpeggio on every sixteenth (and its echo a dotted
    // eighth later), bass on the eighths and the drums.
    *play = make_audio(2, frames);
    add_pad(play, 0.07f);
    add_melody(play, INSTRUMENT_LEAD, 0.0f, 0.13f);
    for (int32_t s = 0; s < music_sixteenths; s++) {
        const Chord& chord = chord_at(s);
        static const int32_t order[8] = {0, 1, 2, 3, 2, 1, 0, 2};
        int32_t step = order[s % 8];
        int32_t note = (step == 3 ? chord.voices[0] + 12 : chord.voices[step]) + 12;
        float accent = s % 4 == 0 ? 1.0f : 0.75f;
        render_note(play, INSTRUMENT_PULSE, sixteenth_frame(s), sixteenth * 0.8f, (float)note, 0.07f * accent, 0.0f);
        render_note(play, INSTRUMENT_PULSE, sixteenth_frame(s + 3), sixteenth * 0.8f, (float)note, 0.03f * accent,
                    s % 2 ? 0.7f : -0.7f);
    }
    for (int32_t s = 0; s < music_sixteenths; s += 2) {
        static const int32_t offsets[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        int32_t note = chord_at(s).root + offsets[(s / 2) % 8];
        render_note(play, INSTRUMENT_BASS, sixteenth_frame(s), sixteenth * 1.6f, (float)note, 0.16f, 0.0f);
    }
    Noise noise = {0x6b6c6f6eu};
    for (int32_t s = 0; s < music_sixteenths; s++) {
        int32_t in_bar = s % sixteenths_per_bar;
        int32_t bar = s / sixteenths_per_bar;
        int32_t fill = bar % 8 == 7 && in_bar >= 12;
        if (in_bar == 0 || in_bar == 8 || (bar % 2 == 1 && in_bar == 10))
            render_drum(play, DRUM_KICK, sixteenth_frame(s), 0.45f, 0.0f, &noise);
        if (in_bar == 4 || in_bar == 12 || fill)
            render_drum(play, DRUM_SNARE, sixteenth_frame(s), fill && in_bar != 12 ? 0.25f : 0.35f, 0.0f, &noise);
        if (s % 2 == 0 || in_bar == 15)
            render_drum(play, DRUM_HAT, sixteenth_frame(s), s % 4 == 2 ? 0.16f : 0.09f, 0.3f, &noise);
    }

    // Headroom: the mixer halves each voice, and the effects play on top. The play arrangement is
    // brought to the title's loudness so that the cross-fade between them keeps the level.
    set_peak(title, 0.4f);
    float scale = root_mean_square(*title) / root_mean_square(*play);
    for (float& value : play->samples) value *= scale;
}
