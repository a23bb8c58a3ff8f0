// The music: one piece in A minor at 130 beats per minute, 72 bars (a little over two minutes) in
// six sections: an intro, the main theme, a second theme, a quiet bridge, the main theme again with
// its echo an octave up, and a turnaround that leads back to the intro. The game loops the whole
// piece, so it starts and ends in its groove: the intro is the next eight bars after the turnaround,
// with the drums and bass going on and only the melody resting. Two arrangements share its
// length, bars and harmony, so the game can cross-fade between them at any moment: the title's is
// light (pad, soft bass, bell arpeggio, flute melody); the play one is full (pad, pulse arpeggio
// with echo, lead, bass and drums). Every note is rendered into a buffer of the piece's exact
// length, and tails that run past the end wrap to the start, so the loop has no seam.
#include "tools/assetgen/synth.h"

#include <iterator>
#include <thread>

constexpr int32_t sixteenths_per_bar = 16;
constexpr double music_beats_per_minute = 130.0;

// The chords: the bass root and three voices in the middle register (MIDI notes).
struct Chord {
    int32_t root;
    int32_t voices[3];
};

enum ChordName : int32_t { CHORD_AM, CHORD_F, CHORD_C, CHORD_G, CHORD_E, CHORD_DM, CHORD_EM };

static const Chord chords[7] = {
    {45, {57, 60, 64}},  // A minor
    {41, {57, 60, 65}},  // F
    {48, {55, 60, 64}},  // C
    {43, {55, 59, 62}},  // G
    {40, {56, 59, 64}},  // E
    {38, {57, 62, 65}},  // D minor
    {40, {55, 59, 64}},  // E minor
};

// A melody note: start and length in sixteenths from the start of its section, MIDI note.
struct MelodyNote {
    int32_t start, length, note;
};

// The main theme: two eight-bar phrases; the second climbs higher and turns on E.
static const MelodyNote main_theme[] = {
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

// The second theme: longer, singing notes over the brighter chords, rising to a high C and back
// down to the E that ends the section.
static const MelodyNote second_theme[] = {
    {0, 6, 72}, {6, 2, 74}, {8, 4, 77}, {12, 4, 76}, {16, 6, 74}, {22, 2, 72}, {24, 8, 69},
    {32, 6, 71}, {38, 2, 72}, {40, 4, 74}, {44, 4, 79}, {48, 8, 77}, {56, 4, 76}, {60, 4, 74},
    {64, 6, 76}, {70, 2, 74}, {72, 4, 71}, {76, 4, 67}, {80, 12, 71}, {92, 4, 72},
    {96, 6, 74}, {102, 2, 72}, {104, 4, 76}, {108, 4, 81}, {112, 12, 76}, {124, 4, 74},
    {128, 6, 77}, {134, 2, 76}, {136, 4, 74}, {140, 4, 77}, {144, 6, 81}, {150, 2, 79}, {152, 8, 77},
    {160, 6, 79}, {166, 2, 77}, {168, 4, 74}, {172, 4, 71}, {176, 8, 74}, {184, 4, 79}, {188, 4, 83},
    {192, 6, 84}, {198, 2, 83}, {200, 4, 79}, {204, 4, 76}, {208, 12, 79}, {220, 4, 76},
    {224, 6, 80}, {230, 2, 81}, {232, 4, 83}, {236, 4, 80}, {240, 8, 76}, {248, 8, 71},
};

// The bridge: a slow call that falls twice and then climbs to the high E.
static const MelodyNote bridge_theme[] = {
    {0, 8, 81}, {8, 8, 79}, {16, 16, 77},
    {32, 8, 77}, {40, 8, 76}, {48, 16, 74},
    {64, 8, 76}, {72, 8, 79}, {80, 16, 83},
    {96, 12, 80}, {108, 4, 81}, {112, 8, 83}, {120, 8, 88},
};

// The turnaround: the second theme's opening, then down to the E that leads into the intro.
static const MelodyNote turnaround_theme[] = {
    {0, 6, 72}, {6, 2, 74}, {8, 4, 77}, {12, 4, 76}, {16, 6, 74}, {22, 2, 72}, {24, 8, 69},
    {32, 6, 71}, {38, 2, 72}, {40, 4, 74}, {44, 4, 79}, {48, 8, 77}, {56, 4, 76}, {60, 4, 74},
    {64, 6, 76}, {70, 2, 74}, {72, 8, 72}, {80, 12, 69}, {92, 4, 71},
    {96, 6, 72}, {102, 2, 71}, {104, 8, 68}, {112, 16, 71},
};

enum Section : int32_t {
    SECTION_INTRO,
    SECTION_MAIN,
    SECTION_SECOND,
    SECTION_BRIDGE,
    SECTION_RETURN,
    SECTION_TURNAROUND,
};

// The sections in playing order: one chord per bar, and the melody (none in the intro).
struct SectionPlan {
    Section section;
    int32_t bars;
    ChordName chords[16];
    const MelodyNote* melody;
    int32_t melody_notes;
};

static constexpr SectionPlan sections[6] = {
    {SECTION_INTRO, 8, {CHORD_AM, CHORD_AM, CHORD_F, CHORD_F, CHORD_C, CHORD_C, CHORD_G, CHORD_E}, nullptr, 0},
    {SECTION_MAIN, 16, {CHORD_AM, CHORD_AM, CHORD_F, CHORD_F, CHORD_C, CHORD_C, CHORD_G, CHORD_G,
                        CHORD_AM, CHORD_AM, CHORD_F, CHORD_F, CHORD_G, CHORD_G, CHORD_E, CHORD_E}, main_theme, (int32_t)std::size(main_theme)},
    {SECTION_SECOND, 16, {CHORD_F, CHORD_F, CHORD_G, CHORD_G, CHORD_EM, CHORD_EM, CHORD_AM, CHORD_AM,
                          CHORD_DM, CHORD_DM, CHORD_G, CHORD_G, CHORD_C, CHORD_C, CHORD_E, CHORD_E}, second_theme, (int32_t)std::size(second_theme)},
    {SECTION_BRIDGE, 8, {CHORD_F, CHORD_F, CHORD_DM, CHORD_DM, CHORD_EM, CHORD_EM, CHORD_E, CHORD_E},
     bridge_theme, (int32_t)std::size(bridge_theme)},
    {SECTION_RETURN, 16, {CHORD_AM, CHORD_AM, CHORD_F, CHORD_F, CHORD_C, CHORD_C, CHORD_G, CHORD_G,
                          CHORD_AM, CHORD_AM, CHORD_F, CHORD_F, CHORD_G, CHORD_G, CHORD_E, CHORD_E}, main_theme, (int32_t)std::size(main_theme)},
    {SECTION_TURNAROUND, 8, {CHORD_F, CHORD_F, CHORD_G, CHORD_G, CHORD_AM, CHORD_AM, CHORD_E, CHORD_E},
     turnaround_theme, (int32_t)std::size(turnaround_theme)},
};

static constexpr int32_t sum_of_section_bars() {
    int32_t bars = 0;
    for (const SectionPlan& plan : sections) bars += plan.bars;
    return bars;
}

constexpr int32_t music_bars = sum_of_section_bars();
constexpr int32_t music_sixteenths = music_bars * sixteenths_per_bar;

// Where each bar sits: its section, the bar's place in it, its chord.
struct BarPlace {
    const SectionPlan* plan;
    int32_t bar_in_section;
    const Chord* chord;
};

static BarPlace bar_place(int32_t bar) {
    bar = ((bar % music_bars) + music_bars) % music_bars;
    int32_t first = 0;
    for (const SectionPlan& plan : sections) {
        if (bar < first + plan.bars) return BarPlace{&plan, bar - first, &chords[plan.chords[bar - first]]};
        first += plan.bars;
    }
    return BarPlace{&sections[0], 0, &chords[CHORD_AM]};
}

static const Chord& chord_at(int32_t sixteenth) {
    return *bar_place(sixteenth / sixteenths_per_bar).chord;
}

static Section section_at(int32_t sixteenth) {
    return bar_place(sixteenth / sixteenths_per_bar).plan->section;
}

// The piece's length in frames: every bar of 4 beats, rounded once.
static int32_t music_frames() {
    return (int32_t)lround(music_bars * 4 * 60.0 / music_beats_per_minute * pack_sample_rate);
}

// Frame at which sixteenth s begins (s may run past the end; callers wrap).
static int32_t sixteenth_frame(int32_t s) {
    return (int32_t)lround((double)s * music_frames() / music_sixteenths);
}

static float sixteenth_seconds() {
    return (float)(60.0 / music_beats_per_minute / 4.0);
}

// A place in the piece that runs on from its last frame into its first, so that tails wrap.
struct FrameCursor {
    int64_t at, frames;
};

static FrameCursor cursor_at(const Audio& music, int64_t frame) {
    int64_t frames = audio_frames(music);
    return FrameCursor{((frame % frames) + frames) % frames, frames};
}

// Adds one stereo sample at the cursor and moves it on one frame.
static void add_frame(Audio* music, FrameCursor* cursor, float left, float right) {
    music->samples[(size_t)cursor->at * 2] += left;
    music->samples[(size_t)cursor->at * 2 + 1] += right;
    if (++cursor->at == cursor->frames) cursor->at = 0;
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
    INSTRUMENT_SOFT_BASS,
    INSTRUMENT_PULSE,
    INSTRUMENT_LEAD,
    INSTRUMENT_BASS,
};

// The pulse arpeggio's waveform: a quarter-width pulse, less its mean (2 × width − 1), so that it
// adds no constant offset to the mix.
constexpr float arpeggio_pulse_width = 0.25f;

static void render_note(Audio* music, Instrument instrument, int64_t start, float hold, float note,
                        float gain, float pan) {
    float frequency = note_frequency(note);
    float step = frequency / synth_rate;
    float attack = 0.005f, release = 0.05f, decay = 0.0f;
    switch (instrument) {
        case INSTRUMENT_PAD: attack = 0.35f; release = 0.6f; break;
        case INSTRUMENT_BELL: attack = 0.0015f; release = 0.9f; decay = 2.2f; break;
        case INSTRUMENT_FLUTE: attack = 0.05f; release = 0.25f; break;
        case INSTRUMENT_SOFT_BASS: attack = 0.02f; release = 0.4f; decay = 0.4f; break;
        case INSTRUMENT_PULSE: attack = 0.002f; release = 0.08f; decay = 9.0f; break;
        case INSTRUMENT_LEAD: attack = 0.01f; release = 0.12f; decay = 0.6f; break;
        case INSTRUMENT_BASS: attack = 0.003f; release = 0.05f; decay = 3.0f; break;
    }
    int32_t frames = (int32_t)((hold + release) * synth_rate);
    float left_gain, right_gain;
    pan_gains(pan, &left_gain, &right_gain);
    // Filter shares of the fixed cut-offs, taken once per note.
    const float pad_share = low_pass_share(900.0f), pulse_share = low_pass_share(2400.0f);
    const float lead_share = low_pass_share(3000.0f), flute_share = low_pass_share(4000.0f);
    float phase_a = 0.0f, phase_b = 0.37f, phase_c = 0.0f, filtered_left = 0.0f, filtered_right = 0.0f;
    FrameCursor cursor = cursor_at(*music, start);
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
                filtered_left += pad_share * (saw_wave(phase_a, step_a) - filtered_left);
                filtered_right += pad_share * (saw_wave(phase_b, step_b) - filtered_right);
                left = filtered_left;
                right = filtered_right;
                break;
            }
            case INSTRUMENT_BELL: {
                // A struck bar: the fundamental and two inharmonic partials that ring out sooner,
                // which carry the note above 2 kHz where small speakers still play it.
                phase_a = advance_phase(phase_a, step);
                phase_b = advance_phase(phase_b, step * 2.76f);
                phase_c = advance_phase(phase_c, step * 5.4f);
                left = right = sinf(synth_two_pi * phase_a) + 0.8f * expf(-5.0f * t) * sinf(synth_two_pi * phase_b) +
                               0.5f * expf(-10.0f * t) * sinf(synth_two_pi * phase_c);
                break;
            }
            case INSTRUMENT_FLUTE: {
                // A sine with its second and third harmonics and a little breath at the start.
                float vibrato = 1.0f + 0.004f * sinf(synth_two_pi * 5.0f * t) * (t > 0.2f ? 1.0f : t / 0.2f);
                phase_a = advance_phase(phase_a, step * vibrato);
                float raw = sinf(synth_two_pi * phase_a) + 0.3f * sinf(2.0f * synth_two_pi * phase_a) +
                            0.12f * sinf(3.0f * synth_two_pi * phase_a) + 0.15f * triangle_wave(phase_a);
                filtered_left += flute_share * (raw - filtered_left);
                left = right = filtered_left;
                break;
            }
            case INSTRUMENT_SOFT_BASS: {
                phase_a = advance_phase(phase_a, step);
                left = right = sinf(synth_two_pi * phase_a) + 0.25f * sinf(2.0f * synth_two_pi * phase_a);
                break;
            }
            case INSTRUMENT_PULSE: {
                phase_a = advance_phase(phase_a, step);
                float pulse = pulse_wave(phase_a, step, arpeggio_pulse_width) - (2.0f * arpeggio_pulse_width - 1.0f);
                filtered_left += pulse_share * (pulse - filtered_left);
                left = right = filtered_left;
                break;
            }
            case INSTRUMENT_LEAD: {
                float vibrato = 1.0f + 0.005f * sinf(synth_two_pi * 5.5f * t) * (t > 0.15f ? 1.0f : 0.0f);
                float step_a = step * vibrato;
                phase_a = advance_phase(phase_a, step_a);
                phase_b = advance_phase(phase_b, step_a * 1.003f);
                float raw = 0.6f * pulse_wave(phase_a, step_a, 0.5f) + 0.4f * saw_wave(phase_b, step_a * 1.003f);
                filtered_left += lead_share * (raw - filtered_left);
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
        add_frame(music, &cursor, left * envelope * gain * left_gain, right * envelope * gain * right_gain);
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
    FrameCursor cursor = cursor_at(*music, start);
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
        add_frame(music, &cursor, value * left_gain, value * right_gain);
    }
}

// The pad holds each chord for as long as it lasts, across bars and sections.
static void add_pad(Audio* music, float gain) {
    for (int32_t bar = 0; bar < music_bars;) {
        const Chord* chord = bar_place(bar).chord;
        int32_t bars = 1;
        while (bar + bars < music_bars && bar_place(bar + bars).chord == chord) bars++;
        float hold = (float)(bars * sixteenths_per_bar) * sixteenth_seconds();
        for (int32_t v = 0; v < 3; v++)
            render_note(music, INSTRUMENT_PAD, sixteenth_frame(bar * sixteenths_per_bar), hold,
                        (float)chord->voices[v], gain, 0.0f);
        bar += bars;
    }
}

// Every section's melody on one instrument; in the return of the main theme also an octave up on
// the echo instrument.
static void add_melody(Audio* music, Instrument instrument, float gain, Instrument echo, float echo_gain) {
    int32_t first_bar = 0;
    for (const SectionPlan& plan : sections) {
        for (int32_t n = 0; n < plan.melody_notes; n++) {
            const MelodyNote& note = plan.melody[n];
            int32_t at = sixteenth_frame(first_bar * sixteenths_per_bar + note.start);
            float hold = note.length * sixteenth_seconds() * 0.92f;
            render_note(music, instrument, at, hold, (float)note.note, gain, 0.0f);
            if (plan.section == SECTION_RETURN)
                render_note(music, echo, at, hold, (float)note.note + 12.0f, echo_gain, 0.0f);
        }
        first_bar += plan.bars;
    }
}

// Whether a bar is the last of its section: the drums fill it.
static int32_t ends_section(int32_t bar) {
    BarPlace place = bar_place(bar);
    return place.bar_in_section == place.plan->bars - 1;
}

// The title arrangement: pad, a soft bass under each chord, a bell climbing the chord two octaves
// up (every eighth; every quarter in the bridge), and the melody on a flute, echoed by the bell in
// the return of the main theme.
static void make_title_arrangement(Audio* title) {
    const float sixteenth = sixteenth_seconds();
    add_pad(title, 0.05f);
    for (int32_t s = 0; s < music_sixteenths; s += 8)
        render_note(title, INSTRUMENT_SOFT_BASS, sixteenth_frame(s), 7 * sixteenth, (float)chord_at(s).root,
                    0.08f, 0.0f);
    for (int32_t s = 0; s < music_sixteenths; s += 2) {
        Section section = section_at(s);
        if (section == SECTION_BRIDGE && s % 4 != 0) continue;
        const Chord& chord = chord_at(s);
        static const int32_t order[4] = {0, 1, 2, 1};
        int32_t note = chord.voices[order[(s / 2) % 4]] + 24;
        float pan = (s / 2) % 2 ? 0.45f : -0.45f;
        float accent = s % 8 == 0 ? 1.0f : 0.8f;
        render_note(title, INSTRUMENT_BELL, sixteenth_frame(s), 2 * sixteenth, (float)note, 0.16f * accent, pan);
    }
    add_melody(title, INSTRUMENT_FLUTE, 0.15f, INSTRUMENT_BELL, 0.06f);
}

// The play arrangement: pad and melody, a pulse arpeggio on every sixteenth with its echo a dotted
// eighth later, bass on the eighths and the drums; the bridge thins out.
static void make_play_arrangement(Audio* play) {
    const float sixteenth = sixteenth_seconds();
    add_pad(play, 0.07f);
    add_melody(play, INSTRUMENT_LEAD, 0.13f, INSTRUMENT_LEAD, 0.045f);
    for (int32_t s = 0; s < music_sixteenths; s++) {
        const Chord& chord = chord_at(s);
        Section section = section_at(s);
        if (section == SECTION_BRIDGE && s % 2 != 0) continue;
        // The main theme climbs and falls back; the second theme runs straight up.
        static const int32_t main_order[8] = {0, 1, 2, 3, 2, 1, 0, 2};
        static const int32_t second_order[8] = {0, 1, 2, 3, 0, 1, 2, 3};
        // Chosen through a pointer: GCC 12's bounds sanitizer mis-reads a subscript of a conditional
        // between two arrays, and the pack must be the same from every build.
        const int32_t* order = section == SECTION_SECOND ? second_order : main_order;
        int32_t step = order[s % 8];
        int32_t note = (step == 3 ? chord.voices[0] + 12 : chord.voices[step]) + 12;
        float accent = s % 4 == 0 ? 1.0f : 0.75f;
        float gain = section == SECTION_BRIDGE ? 0.05f : 0.07f;
        render_note(play, INSTRUMENT_PULSE, sixteenth_frame(s), sixteenth * 0.8f, (float)note, gain * accent, 0.0f);
        render_note(play, INSTRUMENT_PULSE, sixteenth_frame(s + 3), sixteenth * 0.8f, (float)note,
                    0.03f * accent, s % 2 ? 0.7f : -0.7f);
    }
    for (int32_t s = 0; s < music_sixteenths; s += 2) {
        Section section = section_at(s);
        int32_t root = chord_at(s).root;
        if (section == SECTION_BRIDGE) {
            // Held roots, one per bar.
            if (s % sixteenths_per_bar == 0)
                render_note(play, INSTRUMENT_BASS, sixteenth_frame(s), 14 * sixteenth, (float)root, 0.14f, 0.0f);
            continue;
        }
        static const int32_t main_offsets[8] = {0, 0, 12, 0, 0, 12, 0, 7};
        static const int32_t second_offsets[8] = {0, 12, 0, 7, 0, 12, 7, 12};
        const int32_t* offsets = section == SECTION_SECOND ? second_offsets : main_offsets;
        int32_t offset = offsets[(s / 2) % 8];
        render_note(play, INSTRUMENT_BASS, sixteenth_frame(s), sixteenth * 1.6f, (float)(root + offset), 0.16f, 0.0f);
    }
    Noise noise = {0x6b6c6f6eu};
    for (int32_t s = 0; s < music_sixteenths; s++) {
        int32_t in_bar = s % sixteenths_per_bar;
        int32_t bar = s / sixteenths_per_bar;
        Section section = section_at(s);
        int32_t fill = ends_section(bar) && in_bar >= 12;
        int32_t quiet = section == SECTION_BRIDGE;
        int32_t kick = in_bar == 0 || in_bar == 8 || (bar % 2 == 1 && in_bar == 10);
        if (quiet) kick = in_bar == 0 && bar % 2 == 0;
        if (kick) render_drum(play, DRUM_KICK, sixteenth_frame(s), 0.45f, 0.0f, &noise);
        if ((!quiet && (in_bar == 4 || in_bar == 12)) || fill)
            render_drum(play, DRUM_SNARE, sixteenth_frame(s), fill && in_bar != 12 ? 0.25f : 0.35f, 0.0f, &noise);
        int32_t hat = quiet ? s % 4 == 2 : s % 2 == 0 || in_bar == 15;
        if (hat) render_drum(play, DRUM_HAT, sixteenth_frame(s), s % 4 == 2 ? 0.16f : 0.09f, 0.3f, &noise);
    }
}

// Takes each channel's mean out: a constant offset is no sound, only lost headroom.
static void remove_offset(Audio* music) {
    for (int32_t c = 0; c < music->channels; c++) {
        double sum = 0.0;
        for (size_t i = (size_t)c; i < music->samples.size(); i += (size_t)music->channels) sum += music->samples[i];
        float mean = (float)(sum / audio_frames(*music));
        for (size_t i = (size_t)c; i < music->samples.size(); i += (size_t)music->channels) music->samples[i] -= mean;
    }
}

// The play arrangement's loudness (ear-weighted, as measure_sound gives it), with headroom for the
// effects that play on top of it (the mixer halves each voice).
constexpr float play_music_loudness = -19.5f;
// The title arrangement plays alone, the play one under the effects, which add about this much to
// what a player hears: the title stands this much louder, so the game keeps one loudness from the
// title screen into play.
constexpr float title_music_lift = 4.5f;
// Neither arrangement's peak goes above this; if one would, both come down together.
constexpr float music_ceiling = 0.8f;

void make_music(Audio* title, Audio* play) {
    const int32_t frames = music_frames();
    *title = make_audio(2, frames);
    *play = make_audio(2, frames);
    // The two arrangements share nothing while they are rendered: one on a thread of its own.
    std::thread title_renderer(make_title_arrangement, title);
    make_play_arrangement(play);
    title_renderer.join();
    remove_offset(title);
    remove_offset(play);

    // Loudness ear-weighted, so that neither offset nor deep bass counts.
    set_loudness(play, play_music_loudness);
    set_loudness(title, play_music_loudness + title_music_lift);
    float peak = fmaxf(largest_magnitude(*title), largest_magnitude(*play));
    if (peak > music_ceiling) {
        scale_audio(title, music_ceiling / peak);
        scale_audio(play, music_ceiling / peak);
    }
}
