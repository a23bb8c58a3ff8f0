// The generated asset pack (complete, loadable, the same on every run, loops without seams, one-shots
// without clicks, hits bright enough for small speakers, capsules that read for everyone), the game's
// mixed sound as the runner captures it (never clipped, the title as loud as play), and the pack tool
// (list, verify, levels, the contact sheet, and build from a manifest, which writes nothing when the
// manifest is bad).
#include "assets/assets.h"
#include "support/frame_check.h"
#include "support/run_program.h"
#include "tools/pack/packfile.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string bin_dir = KLONVARA_BINARY_DIR "/bin";
const std::string pack_tool = bin_dir + "/klonvara-pack";
const std::string generator = bin_dir + "/klonvara-assetgen";
const std::string runner = bin_dir + "/klonvara-headless";
const std::string built_pack = bin_dir + "/data/assets.pak";

constexpr int32_t looping_slots[] = {0, 1, 19, 25, 27, 39};

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The payload of one table position of a pack, kind byte apart.
std::vector<uint8_t> payload_of(const std::vector<uint8_t>& pack, int32_t position) {
    AssetEntry entry;
    if (!read_asset_entry(pack.data(), (uint32_t)pack.size(), position, &entry)) return {};
    return std::vector<uint8_t>(entry.payload, entry.payload + entry.length);
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
}

void put_u32_at(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

// Largest step between neighbouring frames of one channel, and the step from the last frame back to
// the first.
struct Steps {
    int32_t largest;
    int32_t wrap;
};

Steps channel_steps(const Sound& sound, int32_t channel) {
    Steps steps = {0, 0};
    const int16_t* s = sound.samples;
    int32_t c = sound.channels;
    for (int32_t i = 0; i + 1 < sound.sample_count; i++) {
        int32_t step = abs(s[(i + 1) * c + channel] - s[i * c + channel]);
        if (step > steps.largest) steps.largest = step;
    }
    steps.wrap = abs(s[channel] - s[(sound.sample_count - 1) * c + channel]);
    return steps;
}

struct GeneratedPack : testing::Test {
    std::vector<uint8_t> pack;
    void SetUp() override {
        pack = read_file_bytes(built_pack);
        ASSERT_FALSE(pack.empty()) << "the build did not generate " << built_pack;
    }
    void TearDown() override { unload_asset_pack(); }
};

TEST_F(GeneratedPack, IsTheSameOnEveryRun) {
    // The build made one pack; a second run now must give the same bytes.
    ScratchFolder scratch{"pack_test"};
    ProgramRun again = run_command_joined(generator + " " + scratch.at("again.pak"));
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(read_file_bytes(scratch.at("again.pak")) == pack);
}

TEST_F(GeneratedPack, PassesVerify) {
    ProgramRun verify = run_command_joined(pack_tool + " verify " + built_pack);
    EXPECT_EQ(verify.status, 0) << verify.out;
}

TEST_F(GeneratedPack, LoadsIntoEverySlot) {
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    for (int32_t b = 0; b < 7; b++) {
        SCOPED_TRACE("icon " + std::to_string(b));
        ASSERT_NE(bitmap_slots[b].pixels, nullptr);
        EXPECT_EQ(bitmap_slots[b].width, bitmap_slots[b].height);
        // Transparent around the badge, opaque at its centre.
        const Bitmap& icon = bitmap_slots[b];
        EXPECT_EQ(icon.pixels[0] >> 24, 0u);
        EXPECT_EQ(icon.pixels[icon.width * icon.height - 1] >> 24, 0u);
        EXPECT_EQ(icon.pixels[icon.height / 2 * icon.width + icon.width / 2] >> 24, 255u);
    }
    for (int32_t b = 7; b < 9; b++) {
        SCOPED_TRACE("logo " + std::to_string(b));
        ASSERT_NE(bitmap_slots[b].pixels, nullptr);
        // The title draws the logo 57.14 by 4.2 units: the picture has that shape.
        EXPECT_NEAR((double)bitmap_slots[b].width / bitmap_slots[b].height, 57.14 / 4.2, 0.1);
    }
    EXPECT_EQ(bitmap_slots[7].width, bitmap_slots[8].width);
    EXPECT_EQ(bitmap_slots[7].height, bitmap_slots[8].height);
    EXPECT_NE(memcmp(bitmap_slots[7].pixels, bitmap_slots[8].pixels,
                     sizeof(uint32_t) * bitmap_slots[7].width * bitmap_slots[7].height), 0);

    for (int32_t s = 0; s < sound_slot_count; s++) {
        SCOPED_TRACE("sound " + std::to_string(s));
        ASSERT_NE(sound_slots[s].samples, nullptr);
        if (s >= 7 && s <= 17) {
            EXPECT_EQ(sound_slots[s].sample_count, 1);  // never played
        }
        // Waves play in place from the pack: their samples sit at even offsets and are not copied.
        AssetEntry entry;
        ASSERT_TRUE(read_asset_entry(pack.data(), (uint32_t)pack.size(), pack_first_sound_position + s, &entry));
        if (entry.kind == ASSET_KIND_WAVE) {
            const uint8_t* samples = (const uint8_t*)sound_slots[s].samples;
            EXPECT_TRUE(samples > pack.data() && samples < pack.data() + pack.size());
        }
    }
    // The title music follows the play music's position: both arrangements have the same length.
    EXPECT_EQ(sound_slots[0].sample_count, sound_slots[1].sample_count);
    EXPECT_EQ(sound_slots[0].channels, sound_slots[1].channels);
}

TEST_F(GeneratedPack, LoopsRunOnWithoutASeam) {
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    for (int32_t s : looping_slots) {
        const Sound& sound = sound_slots[s];
        ASSERT_NE(sound.samples, nullptr) << "sound " << s;
        for (int32_t c = 0; c < sound.channels; c++) {
            Steps steps = channel_steps(sound, c);
            EXPECT_LE(steps.wrap, steps.largest) << "sound " << s << " channel " << c;
        }
    }
}

TEST_F(GeneratedPack, MusicArrangementsMatchInLengthAndLoopInTheirGroove) {
    // Measured on the music as the game decodes it: the title arrangement follows the play one, so
    // the cross-fade between them keeps the place in the piece. (Their levels differ on purpose: the
    // play one sounds under the effects; the captured game sound below checks what a player hears.)
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    const Sound& title = sound_slots[0];
    const Sound& play = sound_slots[1];
    ASSERT_NE(title.samples, nullptr);
    ASSERT_NE(play.samples, nullptr);
    EXPECT_EQ(title.sample_count, play.sample_count);
    EXPECT_EQ(title.channels, 2);
    EXPECT_EQ(play.channels, 2);
    // A whole game does not hear one short phrase over and over: the piece runs two minutes.
    EXPECT_GE(play.sample_count, 2 * 60 * 44100);
    SoundLevels title_levels = measure_pcm16(title.samples, title.sample_count, title.channels);
    SoundLevels play_levels = measure_pcm16(play.samples, play.sample_count, play.channels);
    EXPECT_LT(title_levels.offset_db, -60.0f);
    EXPECT_LT(play_levels.offset_db, -60.0f);

    // The game loops the whole piece: the play arrangement's last four bars run straight into its
    // first four, which must go on at the same level (drums and bass playing), not drop to a quiet
    // start.
    const int32_t frames = (int32_t)lround(4 * 4 * 60.0 / 130.0 * 44100);
    float opening = measure_pcm16(play.samples, frames, 2).loudness;
    float close = measure_pcm16(play.samples + (size_t)(play.sample_count - frames) * 2, frames, 2).loudness;
    EXPECT_NEAR(opening, close, 1.5f);
    EXPECT_NEAR(opening, play_levels.loudness, 2.0f);
}

TEST_F(GeneratedPack, HitsAreBrightWithoutHarshnessAndBrickHitsMatch) {
    // The sounds heard most (the ball's hit, the knock of walls and breaking bricks, the march step
    // and the five brick hits) keep a few per cent of their energy above 2 kHz, where laptop and
    // phone speakers still play, but not so much that they turn into hiss; the brick hits, one
    // chosen at random per break, sound equally loud.
    float quietest = 0, loudest = -1000;
    for (int32_t s : {20, 24, 28, 34, 35, 36, 37, 38}) {
        PackedEntry entry = packed_entry(pack, pack_first_sound_position + s);
        EntryFacts facts = sound_facts(entry.kind, entry.payload, entry.size);
        ASSERT_TRUE(facts.ok) << "sound " << s << ": " << facts.problem;
        SoundLevels levels = facts.levels;
        EXPECT_GE(levels.bright_share, 0.03f) << "sound " << s;
        EXPECT_LE(levels.bright_share, 0.2f) << "sound " << s;
        if (s < 34) continue;
        quietest = s == 34 || levels.loudness < quietest ? levels.loudness : quietest;
        loudest = levels.loudness > loudest ? levels.loudness : loudest;
    }
    EXPECT_LE(loudest - quietest, 2.0f);
}

TEST(SoundLevels, OffsetCountsForNothingInTheLoudness) {
    // One second of a 1 kHz tone, then the same tone riding on a large offset: the offset shows as
    // an offset and in the RMS, never in the loudness.
    std::vector<float> tone(44100), shifted(44100);
    for (int32_t i = 0; i < 44100; i++) {
        tone[i] = 0.25f * sinf(6.2831853f * 1000.0f * (float)i / 44100.0f);
        shifted[i] = tone[i] + 0.25f;
    }
    SoundLevels plain = measure_sound(tone.data(), 44100, 1);
    SoundLevels offset = measure_sound(shifted.data(), 44100, 1);
    EXPECT_LT(plain.offset_db, -60.0f);
    EXPECT_NEAR(offset.offset_db, -12.04f, 0.05f);
    EXPECT_NEAR(plain.peak_db, -12.04f, 0.05f);
    EXPECT_NEAR(plain.rms_db, -15.05f, 0.05f);
    EXPECT_GT(offset.rms_db, plain.rms_db + 2.0f);
    EXPECT_NEAR(offset.loudness, plain.loudness, 0.05f);
    // At 1 kHz the weighting's own gain and the meters' -0.691 dB cancel: a sine reads its mean square.
    EXPECT_NEAR(plain.loudness, plain.rms_db, 0.1f);
    // Twice the channels of the same sound are counted twice: 3 dB louder.
    std::vector<float> stereo(2 * 44100);
    for (int32_t i = 0; i < 44100; i++) stereo[2 * i] = stereo[2 * i + 1] = tone[i];
    EXPECT_NEAR(measure_sound(stereo.data(), 44100, 2).loudness, plain.loudness + 3.01f, 0.05f);
    // Sixteen-bit samples are measured against 32768.
    std::vector<int16_t> pcm(44100);
    for (int32_t i = 0; i < 44100; i++) pcm[i] = (int16_t)lrintf(tone[i] * 32768.0f);
    EXPECT_NEAR(measure_pcm16(pcm.data(), 44100, 1).loudness, plain.loudness, 0.01f);
}

TEST(SoundLevels, BrightShareAndCentroidComeFromTheSpectrum) {
    // Equal sines at 500 Hz and 5 kHz: half of the energy is above 2 kHz and the centroid lies
    // midway; a 1 kHz tone alone has none above (its window's spread included).
    std::vector<float> two(44100), one(44100);
    for (int32_t i = 0; i < 44100; i++) {
        float t = (float)i / 44100.0f;
        two[i] = 0.25f * sinf(6.2831853f * 500.0f * t) + 0.25f * sinf(6.2831853f * 5000.0f * t);
        one[i] = 0.25f * sinf(6.2831853f * 1000.0f * t);
    }
    SoundLevels both = measure_sound(two.data(), 44100, 1);
    EXPECT_NEAR(both.bright_share, 0.5f, 0.01f);
    EXPECT_NEAR(both.centroid_hz, 2750.0f, 30.0f);
    SoundLevels low = measure_sound(one.data(), 44100, 1);
    EXPECT_LT(low.bright_share, 0.001f);
    EXPECT_NEAR(low.centroid_hz, 1000.0f, 10.0f);
    // A sound shorter than one analysis window is measured too.
    EXPECT_NEAR(measure_sound(two.data() + 40000, 1000, 1).bright_share, 0.5f, 0.05f);
}

TEST(SoundLevels, CapturesAreGatedAndTheirClippedSamplesCounted) {
    // Two seconds of a 1 kHz tone in ten of silence: the gates leave the silence out, so the
    // capture reads as loud as the tone alone (its mean square, at 1 kHz), less what the six blocks
    // that straddle its ends let in: 17 whole blocks and 2 x (1/4 + 1/2 + 3/4) over 23 blocks.
    const int32_t rate = 44100;
    std::vector<int16_t> capture((size_t)10 * rate * 2, 0);
    for (int32_t i = 3 * rate; i < 5 * rate; i++)
        capture[2 * i] = capture[2 * i + 1] = (int16_t)lrintf(8192.0f * sinf(6.2831853f * 1000.0f * (float)i / rate));
    CaptureLevels tone = measure_capture(capture.data(), 10 * rate, 2);
    EXPECT_NEAR(tone.integrated_lufs, -15.05f + 3.01f + 10.0f * log10f(20.0f / 23.0f), 0.1f);  // both channels count
    EXPECT_LT(tone.levels.loudness, tone.integrated_lufs - 6.0f);  // ungated, the silence counts
    EXPECT_EQ(tone.clipped_samples, 0);
    EXPECT_EQ(tone.clip_bursts, 0);
    // Full-scale samples: three in one channel close together (one burst), then one on both sides
    // of a frame a second later (another); a sample one below full scale is not clipped.
    capture[2 * (6 * rate)] = 32767;
    capture[2 * (6 * rate + 10)] = -32768;
    capture[2 * (6 * rate + 20)] = -32767;
    capture[2 * (7 * rate)] = capture[2 * (7 * rate) + 1] = 32767;
    capture[2 * (8 * rate)] = 32766;
    CaptureLevels clipped = measure_capture(capture.data(), 10 * rate, 2);
    EXPECT_EQ(clipped.clipped_samples, 5);
    EXPECT_EQ(clipped.clip_bursts, 2);
    EXPECT_FLOAT_EQ(clipped.levels.peak_db, 0.0f);
    // Shorter than one 400 ms block: no integrated loudness.
    EXPECT_EQ(measure_capture(capture.data(), rate / 4, 2).integrated_lufs, -INFINITY);
}

TEST(GameSound, NoModeClipsAndTheTitleIsAsLoudAsPlay) {
    // A minute of the title screen and a minute of the bot playing each mode, as the runner captures
    // the game's mixed sound: nothing reaches full scale, and every mode's loudness lies within 2 LU
    // of the title's, so the game does not jump in level when play starts.
    ScratchFolder scratch{"game_sound"};
    std::string command;
    for (int32_t m = -1; m < 5; m++) {
        std::string mode = m < 0 ? "" : " --autoplay --start " + std::to_string(m);
        command += "'" + runner + "' --size 64x36 --frames 3600" + mode + " --audio '" +
                   scratch.at("mode" + std::to_string(m + 1) + ".wav") + "' > /dev/null & ";
    }
    ASSERT_EQ(run_command(command + "wait").status, 0);
    float title = 0;
    for (int32_t m = -1; m < 5; m++) {
        SCOPED_TRACE(m < 0 ? "the title screen" : "mode " + std::to_string(m));
        std::vector<uint8_t> bytes = read_file_bytes(scratch.at("mode" + std::to_string(m + 1) + ".wav"));
        std::vector<int16_t> pcm;
        int32_t channels = 0;
        std::string problem;
        ASSERT_TRUE(read_wave_pcm(bytes.data(), bytes.size(), &pcm, &channels, &problem)) << problem;
        CaptureLevels capture = measure_capture(pcm.data(), (int32_t)(pcm.size() / channels), channels);
        EXPECT_EQ(capture.clipped_samples, 0);
        if (m < 0) title = capture.integrated_lufs;
        else EXPECT_NEAR(capture.integrated_lufs, title, 2.0f);
    }
}

TEST_F(GeneratedPack, OneShotsStartAtOnceEndSilentAndNeverClip) {
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    for (int32_t s = 0; s < sound_slot_count; s++) {
        if (s >= 7 && s <= 17) continue;
        SCOPED_TRACE("sound " + std::to_string(s));
        const Sound& sound = sound_slots[s];
        ASSERT_NE(sound.samples, nullptr);
        int32_t values = sound.sample_count * sound.channels;
        int32_t peak = 0;
        for (int32_t i = 0; i < values; i++) peak = abs(sound.samples[i]) > peak ? abs(sound.samples[i]) : peak;
        // Headroom below full scale: the game mixes several voices on top of each other.
        EXPECT_LT(peak, 30000);
        EXPECT_GT(peak, 3000);
        bool loops = false;
        for (int32_t l : looping_slots) loops = loops || l == s;
        if (loops) continue;
        // Audible within the first 5 ms, and silent at the very end.
        int32_t early = 0;
        for (int32_t i = 0; i < 220 * sound.channels && i < values; i++)
            early = abs(sound.samples[i]) > early ? abs(sound.samples[i]) : early;
        EXPECT_GT(early, peak / 10);
        EXPECT_LE(abs(sound.samples[values - 1]), 64);
    }
}

// A small folder of sources for manifests, taken from the generated pack.
struct PackTool : testing::Test {
    ScratchFolder scratch{"pack_test"};
    std::vector<uint8_t> png, wave, ogg;
    void SetUp() override {
        std::vector<uint8_t> generated = read_file_bytes(built_pack);
        ASSERT_FALSE(generated.empty()) << "the build did not generate " << built_pack;
        png = payload_of(generated, pack_first_image_position + 4);
        wave = payload_of(generated, pack_first_sound_position + 31);
        ogg = payload_of(generated, pack_first_sound_position + 0);
        ASSERT_FALSE(png.empty() || wave.empty() || ogg.empty());
        ASSERT_EQ(mkdir(scratch.at("art").c_str(), 0755), 0);
        ASSERT_TRUE(write_file_bytes(scratch.at("art/skull.png"), png));
        ASSERT_TRUE(write_file_bytes(scratch.at("tick.wav"), wave));
        ASSERT_TRUE(write_file_bytes(scratch.at("art/loop.ogg"), ogg));
    }
    void TearDown() override { unload_asset_pack(); }
};

TEST_F(PackTool, BuildThenListRoundTrips) {
    ASSERT_TRUE(write_file_bytes(scratch.at("pack.txt"),
                                 "# a few slots of my own\n"
                                 "4 art/skull.png\n"
                                 "\n"
                                 "31   tick.wav   # the selection tick\n"
                                 "0 art/loop.ogg\n"));
    ProgramRun build =
        run_command_joined(pack_tool + " build " + scratch.at("pack.txt") + " " + scratch.at("out.pak"));
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("image slot 0: blank"), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("sound slot 39: silent"), std::string::npos) << build.out;

    std::vector<uint8_t> out = read_file_bytes(scratch.at("out.pak"));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(memcmp(out.data(), pack_magic, 4), 0);
    EXPECT_EQ(u32_at(out, 4), pack_format_version);
    EXPECT_TRUE(payload_of(out, pack_first_image_position + 4) == png);
    EXPECT_TRUE(payload_of(out, pack_first_sound_position + 31) == wave);
    EXPECT_TRUE(payload_of(out, pack_first_sound_position + 0) == ogg);

    Sound music;
    ASSERT_TRUE(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &music, nullptr));
    const int32_t music_frames = music.sample_count;
    free_sound_samples(&music);
    char music_line[64];
    snprintf(music_line, sizeof music_line, "stereo, %d frames, %.3f s", music_frames, music_frames / 44100.0);

    ProgramRun list = run_command_joined(pack_tool + " list " + scratch.at("out.pak"));
    ASSERT_EQ(list.status, 0) << list.out;
    for (const char* line : {"image 4   png", "16 x 16 pixels", "sound 31  wave", "sound 0   ogg", (const char*)music_line,
                             "image 0   png", "1 x 1 pixels", "mono, 1 frames"})
        EXPECT_NE(list.out.find(line), std::string::npos) << line << "\n" << list.out;
    EXPECT_EQ(list.out.find("BAD"), std::string::npos) << list.out;

    // The game loads what the tool wrote, the blank and silent fillers included.
    load_asset_pack(out.data(), (uint32_t)out.size(), nullptr);
    for (int32_t b = 0; b < bitmap_slot_count; b++) EXPECT_NE(bitmap_slots[b].pixels, nullptr) << b;
    for (int32_t s = 0; s < sound_slot_count; s++) EXPECT_NE(sound_slots[s].samples, nullptr) << s;
    EXPECT_EQ(sound_slots[0].sample_count, music_frames);
    EXPECT_EQ(bitmap_slots[4].width, 16);
}

TEST_F(PackTool, BadManifestWritesNothing) {
    // A wave of 8-bit samples, and one at half the game's rate.
    std::vector<uint8_t> eight_bit = wave;
    eight_bit[34] = 8;
    ASSERT_TRUE(write_file_bytes(scratch.at("eight.wav"), eight_bit));
    std::vector<uint8_t> slow = wave;
    put_u32_at(&slow, 24, 22050);
    ASSERT_TRUE(write_file_bytes(scratch.at("slow.wav"), slow));
    ASSERT_TRUE(write_file_bytes(scratch.at("notes.txt"), "not a picture\n"));
    std::vector<uint8_t> broken_png = png;
    broken_png.resize(40);
    ASSERT_TRUE(write_file_bytes(scratch.at("broken.png"), broken_png));
    // Files that crashed the decoders once: the tool refuses them with the loader's own checks.
    std::string crashes = std::string(KLONVARA_SOURCE_DIR) + "/fuzz/crashes/";
    ASSERT_TRUE(write_file_bytes(scratch.at("counts.ogg"), read_file_bytes(crashes + "ogg/comment_count_huge.ogg")));
    ASSERT_TRUE(write_file_bytes(scratch.at("huge.png"), read_file_bytes(crashes + "png/header_asks_for_2gib.png")));

    struct Case {
        const char* manifest;
        const char* message;
    };
    const Case cases[] = {
        {"4 art/skull.png\n31 missing.wav\n", "missing.wav"},
        {"4 notes.txt\n", "is not a PNG, WAV or Ogg file"},
        {"9 art/skull.png\n", "image slot 9 does not exist"},
        {"40 tick.wav\n", "sound slot 40 does not exist"},
        {"31 tick.wav\n31 tick.wav\n", "sound slot 31 is already given on line 1"},
        {"art/skull.png\n", ":1: expected a slot number and a file path"},
        {"-3 tick.wav\n", "expected a slot number and a file path"},
        {"12\n", "expected a slot number and a file path"},
        {"20 eight.wav\n", "not 16-bit"},
        {"20 slow.wav\n", "not at 44100 Hz"},
        {"2 broken.png\n", "PNG refused: a chunk runs past the end"},
        {"2 huge.png\n", "PNG refused: the picture is larger than a pack's pictures may be"},
        {"0 counts.ogg\n", "Ogg Vorbis refused: 2147483647 comments do not fit in their packet"},
        {"4 /dev/zero\n", "/dev/zero: it is no regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        ASSERT_TRUE(write_file_bytes(scratch.at("bad.txt"), c.manifest));
        ProgramRun build =
            run_command_joined(pack_tool + " build " + scratch.at("bad.txt") + " " + scratch.at("bad.pak"));
        EXPECT_EQ(build.status, 1);
        EXPECT_NE(build.out.find(c.message), std::string::npos) << build.out;
        EXPECT_NE(build.out.find("nothing written"), std::string::npos) << build.out;
        EXPECT_FALSE(exists(scratch.at("bad.pak")));
    }

    ProgramRun no_manifest =
        run_command_joined(pack_tool + " build " + scratch.at("absent.txt") + " " + scratch.at("bad.pak"));
    EXPECT_EQ(no_manifest.status, 1);
    EXPECT_NE(no_manifest.out.find("cannot open"), std::string::npos) << no_manifest.out;
    EXPECT_FALSE(exists(scratch.at("bad.pak")));

    // A pack that is already there stays as it was.
    ASSERT_TRUE(write_file_bytes(scratch.at("keep.pak"), "old pack"));
    ASSERT_TRUE(write_file_bytes(scratch.at("bad.txt"), "4 art/skull.png\n31 missing.wav\n"));
    EXPECT_EQ(
        run_command_joined(pack_tool + " build " + scratch.at("bad.txt") + " " + scratch.at("keep.pak")).status, 1);
    std::vector<uint8_t> kept = read_file_bytes(scratch.at("keep.pak"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old pack");
}

TEST_F(PackTool, VerifyNamesEveryBadEntry) {
    std::vector<uint8_t> good = read_file_bytes(built_pack);
    std::vector<uint8_t> damaged = good;
    damaged[u32_at(good, 4 * (pack_first_image_position + 3)) + 1] = 'X';   // image 3: PNG signature
    damaged[u32_at(good, 4 * (pack_first_sound_position + 12))] = 9;        // sound 12: unknown kind
    size_t wave20 = u32_at(good, 4 * (pack_first_sound_position + 20)) + 1;
    damaged[wave20 + 22] = 3;                                               // sound 20: three channels
    ASSERT_TRUE(write_file_bytes(scratch.at("damaged.pak"), damaged));
    ProgramRun verify = run_command_joined(pack_tool + " verify " + scratch.at("damaged.pak"));
    EXPECT_EQ(verify.status, 1);
    for (const char* name : {"image 3: not a PNG", "sound 12: kind byte 9", "sound 20: wave does not load",
                             "3 bad entries"})
        EXPECT_NE(verify.out.find(name), std::string::npos) << name << "\n" << verify.out;
    EXPECT_EQ(verify.out.find("sound 13"), std::string::npos) << verify.out;

    // Damage to the pack's own layout is reported before any entry is looked at.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"falling offset", 4 * (pack_first_sound_position + 5), 300, "before"},
        {"offset past the end", 4 * pack_end_position, (uint32_t)good.size() + 1, "past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        put_u32_at(&bad, c.at, c.value);
        ASSERT_TRUE(write_file_bytes(scratch.at("bad.pak"), bad));
        ProgramRun result = run_command_joined(pack_tool + " verify " + scratch.at("bad.pak"));
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    }
    std::vector<uint8_t> short_file(good.begin(), good.begin() + 100);
    ASSERT_TRUE(write_file_bytes(scratch.at("short.pak"), short_file));
    EXPECT_EQ(run_command_joined(pack_tool + " verify " + scratch.at("short.pak")).status, 1);
    EXPECT_EQ(run_command_joined(pack_tool + " list " + scratch.at("nowhere.pak")).status, 1);
}

TEST_F(PackTool, ListAndVerifyReadAnyHeaderAndSayWhatItIs) {
    // The game never reads bytes 0 .. 7, so a pack made by another tool is inspected like our own.
    // A small pack (no music to decode) keeps the runs quick.
    ASSERT_TRUE(write_file_bytes(scratch.at("small.txt"), "4 art/skull.png\n31 tick.wav\n"));
    ASSERT_EQ(run_command_joined(pack_tool + " build " + scratch.at("small.txt") + " " + scratch.at("small.pak")).status,
              0);
    std::vector<uint8_t> good = read_file_bytes(scratch.at("small.pak"));
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        uint8_t header[8];
        const char* said;
        bool warned;
    };
    const Case cases[] = {
        {"ours", {'K', 'L', 'V', 'P', 1, 0, 0, 0}, "header \"KLVP\" version 1", false},
        {"another tool's", {'P', 'A', 'K', '!', 0, 1, 0, 0}, "header \"PAK!\" version 256", true},
        {"our magic, a later version", {'K', 'L', 'V', 'P', 7, 0, 0, 0}, "header \"KLVP\" version 7", true},
        {"unprintable", {0, 0x89, '"', 'A', 0, 0, 0, 0}, "header \"\\x00\\x89\\x22A\" version 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pack = good;
        memcpy(pack.data(), c.header, 8);
        ASSERT_TRUE(write_file_bytes(scratch.at("other.pak"), pack));
        ProgramRun list = run_command(pack_tool + " list " + scratch.at("other.pak"));
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_NE(list.out.find(c.said), std::string::npos) << list.out;
        EXPECT_NE(list.out.find("sound 39"), std::string::npos) << list.out;
        ProgramRun verify = run_command(pack_tool + " verify " + scratch.at("other.pak"));
        EXPECT_EQ(verify.status, 0) << verify.err;
        EXPECT_NE(verify.out.find("all good"), std::string::npos) << verify.out;
        for (const ProgramRun* run : {&list, &verify}) {
            bool warning = run->err.find("warning: " + std::string(c.said) + " is not this project's") !=
                           std::string::npos;
            EXPECT_EQ(warning, c.warned) << run->err;
        }
    }
}

TEST_F(GeneratedPack, SheetShowsCapsulesThatReadForEveryone) {
    // Through the contact sheet: every capsule's outline stands at least 3:1 against every arena
    // and the shield glow, and helpful capsules stay apart in colour from harmful ones as drawn and
    // for each of the common colour-vision deficiencies (a difference of 20 is plain at a glance).
    ScratchFolder scratch{"capsules"};
    ProgramRun sheet = run_command(pack_tool + " sheet " + built_pack + " " + scratch.at("sheet.png"));
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    for (int32_t b = 0; b < 7; b++) {
        std::string line = "image " + std::to_string(b) + ": edge contrast ";
        size_t at = sheet.out.find(line);
        ASSERT_NE(at, std::string::npos) << sheet.out;
        EXPECT_GE(atof(sheet.out.c_str() + at + line.size()), 3.0) << line;
    }
    for (const char* vision : {"normal", "protanopia", "deuteranopia", "tritanopia"}) {
        std::string line = std::string("helpful against harmful, ") + vision + ": colour difference ";
        size_t at = sheet.out.find(line);
        ASSERT_NE(at, std::string::npos) << sheet.out;
        EXPECT_GE(atof(sheet.out.c_str() + at + line.size()), 20.0) << line;
    }
}

TEST_F(PackTool, LevelsPrintsARowPerCaptureAndNamesWhatItCannotRead) {
    // Two seconds of a stereo 1 kHz tone at a quarter of full scale with two samples clipped, a file
    // that is no wave, and one that is not there: one row for the tone, one message for each of the
    // others, and exit 1.
    std::vector<int16_t> tone((size_t)2 * 44100 * 2);
    for (int32_t i = 0; i < 2 * 44100; i++)
        tone[2 * i] = tone[2 * i + 1] = (int16_t)lrintf(8192.0f * sinf(6.2831853f * 1000.0f * (float)i / 44100.0f));
    tone[1000] = 32767;
    tone[1001] = -32768;
    ASSERT_TRUE(write_file_bytes(scratch.at("tone.wav"), wave_file_bytes(tone.data(), 2 * 44100, 2)));
    ProgramRun run = run_command(pack_tool + " levels " + scratch.at("tone.wav") + " " + scratch.at("art/skull.png") +
                                 " " + scratch.at("missing.wav"));
    EXPECT_EQ(run.status, 1);
    size_t row = run.out.find(scratch.at("tone.wav"));
    ASSERT_NE(row, std::string::npos) << run.out;
    float lufs = 0, peak = 1;
    long long clipped = 0;
    int bursts = 0;
    float bright = -1;
    ASSERT_EQ(sscanf(run.out.c_str() + row + scratch.at("tone.wav").size(), " %f LUFS %f dBFS %lld %d %f %%", &lufs, &peak,
                     &clipped, &bursts, &bright), 5) << run.out;
    EXPECT_NEAR(lufs, -12.0f, 0.2f);
    EXPECT_NEAR(peak, 0.0f, 0.05f);
    EXPECT_EQ(clipped, 2);
    EXPECT_EQ(bursts, 1);
    EXPECT_NEAR(bright, 0.0f, 0.1f);
    EXPECT_NE(run.err.find(scratch.at("art/skull.png") + ": not a RIFF/WAVE file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(scratch.at("missing.wav") + ": "), std::string::npos) << run.err;
}

TEST_F(PackTool, SheetShowsEachPictureInItsOwnLabelledRegion) {
    // Two pictures of colours found nowhere else, in an icon slot and a logo slot; every other slot
    // blank. Each colour must show in its slot's region of the sheet and nowhere else.
    const uint32_t icon_colour = 0xfe01fd, logo_colour = 0x02fd03;
    auto flat_png = [](int32_t width, int32_t height, uint32_t colour) {
        std::vector<uint8_t> rgba((size_t)width * height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = (uint8_t)(colour >> 16);
            rgba[i + 1] = (uint8_t)(colour >> 8);
            rgba[i + 2] = (uint8_t)colour;
            rgba[i + 3] = 255;
        }
        return png_file_bytes(rgba.data(), width, height);
    };
    ASSERT_TRUE(write_file_bytes(scratch.at("icon.png"), flat_png(16, 16, icon_colour)));
    ASSERT_TRUE(write_file_bytes(scratch.at("logo.png"), flat_png(272, 20, logo_colour)));
    ASSERT_TRUE(write_file_bytes(scratch.at("sheet.txt"), "6 icon.png\n8 logo.png\n"));
    ASSERT_EQ(run_command_joined(pack_tool + " build " + scratch.at("sheet.txt") + " " + scratch.at("sheet.pak")).status,
              0);
    ProgramRun sheet = run_command(pack_tool + " sheet " + scratch.at("sheet.pak") + " " + scratch.at("sheet.png"));
    ASSERT_EQ(sheet.status, 0) << sheet.err;

    Picture picture;
    ASSERT_TRUE(load_picture(scratch.at("sheet.png"), &picture));
    const int32_t width = picture.buffer.width, height = picture.buffer.height;
    // The regions, as the tool lists them: top row first, in slot order, apart from each other.
    int32_t first[bitmap_slot_count], last[bitmap_slot_count];
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        size_t at = sheet.out.find("image " + std::to_string(b) + ": rows ");
        ASSERT_NE(at, std::string::npos) << sheet.out;
        ASSERT_EQ(sscanf(sheet.out.c_str() + at, "image %*d: rows %d to %d", &first[b], &last[b]), 2) << sheet.out;
        EXPECT_LE(first[b], last[b]);
        EXPECT_LT(last[b], height);
        if (b > 0) {
            EXPECT_GT(first[b], last[b - 1]);
        }
    }
    auto rows_with = [&](uint32_t colour, int32_t* top, int32_t* bottom) {
        *top = height;
        *bottom = -1;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                if (picture.buffer.pixels[(size_t)y * width + x] == colour) {
                    int32_t row = height - 1 - y;   // counted from the top, as the regions are
                    *top = row < *top ? row : *top;
                    *bottom = row > *bottom ? row : *bottom;
                }
    };
    int32_t top, bottom;
    rows_with(icon_colour, &top, &bottom);
    EXPECT_GE(top, first[6]);
    EXPECT_LE(bottom, last[6]);
    EXPECT_GE(bottom, top) << "the icon's colour is nowhere in the sheet";
    rows_with(logo_colour, &top, &bottom);
    EXPECT_GE(top, first[8]);
    EXPECT_LE(bottom, last[8]);
    EXPECT_GE(bottom, top) << "the logo's colour is nowhere in the sheet";

    // The generated pack draws into every region; a file that is not a pack writes nothing.
    ProgramRun generated = run_command(pack_tool + " sheet " + built_pack + " " + scratch.at("game.png"));
    EXPECT_EQ(generated.status, 0) << generated.err;
    Picture game_sheet;
    EXPECT_TRUE(load_picture(scratch.at("game.png"), &game_sheet));
    EXPECT_EQ(game_sheet.buffer.width, width);
    EXPECT_EQ(game_sheet.buffer.height, height);
    ASSERT_TRUE(write_file_bytes(scratch.at("text.pak"), "not a pack"));
    EXPECT_EQ(run_command(pack_tool + " sheet " + scratch.at("text.pak") + " " + scratch.at("no.png")).status, 1);
    EXPECT_FALSE(exists(scratch.at("no.png")));
}

}  // namespace
