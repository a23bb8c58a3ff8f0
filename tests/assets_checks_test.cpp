// The checks in front of the decoders: what ordinary encoders write passes, and each field a decoder
// would trust refuses the file when it lies outside its packet or the format's limits.
#include "assets_test_pack.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <dirent.h>
#include <functional>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Ogg Vorbis

std::vector<float> tone(int32_t channels, int32_t frames) {
    std::vector<float> signal((size_t)frames * channels);
    for (size_t i = 0; i < signal.size(); i++) signal[i] = 0.4f * sinf(0.03f * (float)i);
    return signal;
}

// Music as the pack's is made: plucked notes of a melody at 130 beats a minute (each note's sharp
// start makes the encoder switch to short blocks around it) over a soft held chord, the channels
// a little apart.
std::vector<float> plucked_music(int32_t channels, int32_t frames) {
    const float melody[] = {440.0f, 523.25f, 659.26f, 587.33f, 493.88f, 392.0f, 329.63f, 349.23f};
    const int32_t note_frames = 44100 * 60 / 130 / 2;
    std::vector<float> signal((size_t)frames * channels);
    for (int32_t i = 0; i < frames; i++) {
        float t = (float)i / 44100.0f;
        int32_t note = i / note_frames;
        float since = (float)(i % note_frames) / 44100.0f;
        float pitch = melody[note % 8];
        float pluck = expf(-9.0f * since) * (sinf(6.2831853f * pitch * since) + 0.4f * sinf(12.566371f * pitch * since));
        float chord = 0.08f * (sinf(6.2831853f * 110.0f * t) + sinf(6.2831853f * 164.81f * t));
        for (int32_t c = 0; c < channels; c++) {
            float delay = (float)c * 0.011f;
            float echo = since > delay ? 0.3f * expf(-9.0f * (since - delay)) * sinf(6.2831853f * pitch * (since - delay)) : 0.0f;
            signal[(size_t)i * channels + c] = 0.45f * pluck + echo + chord;
        }
    }
    return signal;
}

// Encoder output in the shapes a pack may hold: both channel counts, the encoder's whole quality
// range, other rates, music with short blocks, and long silence (the most frames per byte an
// encoder writes). The check's count of frames is what the decoder gives, to within a block.
TEST(AssetsChecks, WhatTheEncoderWritesPassesAndDecodesWithinItsBound) {
    struct Case {
        int32_t channels, frames, rate;
        float quality;
        enum { TONE, MUSIC, SILENCE } signal;
    };
    const Case cases[] = {
        {1, 100, 44100, 0.1f, Case::TONE},        {2, 30000, 44100, -0.1f, Case::TONE},
        {2, 30000, 44100, 1.0f, Case::TONE},      {1, 20000, 8000, 0.5f, Case::TONE},
        {2, 20000, 96000, 0.3f, Case::TONE},      {2, 176400, 44100, 0.1f, Case::MUSIC},
        {1, 176400, 44100, 0.1f, Case::MUSIC},    {2, 176400, 44100, 0.8f, Case::MUSIC},
        {1, 441000, 44100, -0.1f, Case::SILENCE}, {2, 441000, 44100, 0.5f, Case::SILENCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames at " << c.rate
                                        << " Hz, quality " << c.quality << ", signal " << (int)c.signal);
        std::vector<float> signal = c.signal == Case::SILENCE ? std::vector<float>((size_t)c.frames * c.channels, 0.0f)
                                    : c.signal == Case::MUSIC ? plucked_music(c.channels, c.frames)
                                                              : tone(c.channels, c.frames);
        std::vector<uint8_t> ogg = encode_ogg(signal, c.channels, c.rate, c.quality);
        ASSERT_FALSE(ogg.empty());
        OggVorbisLayout layout;
        char error[200] = "";
        ASSERT_EQ(check_ogg_vorbis(ogg.data(), (uint32_t)ogg.size(), &layout, error, sizeof error), 1) << error;
        EXPECT_EQ(layout.channels, c.channels);
        EXPECT_EQ(layout.sample_rate, c.rate);
        Sound sound;
        ASSERT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, nullptr), 1);
        EXPECT_EQ(sound.sample_count, c.frames);
        EXPECT_LE(sound.sample_count, layout.most_frames);
        EXPECT_LT(layout.most_frames - sound.sample_count, layout.long_block);
        free_sound_samples(&sound);
        // The pack tool pads an entry before a wave with one byte; the check ignores it as the decoder does.
        ogg.push_back(0);
        EXPECT_EQ(check_ogg_vorbis(ogg.data(), (uint32_t)ogg.size(), &layout, nullptr, 0), 1);
    }
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) { return read_le32(bytes.data() + at); }

void put_u32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

// Where things lie in an encoder's file: the identification page is always 58 bytes (a 27-byte
// header, one lacing value, the 30-byte packet); the comment packet opens the second page.
constexpr size_t identification_at = 28;
constexpr size_t second_page_at = 58;

size_t comment_packet_at(const std::vector<uint8_t>& ogg) { return second_page_at + 27 + ogg[second_page_at + 26]; }

size_t find_bytes(const std::vector<uint8_t>& bytes, const std::string& text, size_t from = 0) {
    for (size_t at = from; at + text.size() <= bytes.size(); at++) {
        if (memcmp(bytes.data() + at, text.data(), text.size()) == 0) return at;
    }
    ADD_FAILURE() << "no " << text;
    return 0;
}

// Page starts, in order.
std::vector<size_t> page_starts(const std::vector<uint8_t>& ogg) {
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 27 <= ogg.size() && memcmp(ogg.data() + at, "OggS", 4) == 0) {
        starts.push_back(at);
        size_t body = 0;
        for (int s = 0; s < ogg[at + 26]; s++) body += ogg[at + 27 + s];
        at += 27 + ogg[at + 26] + body;
    }
    return starts;
}

// Each damage refuses the file, for the reason given, and the decoder is never reached.
TEST(AssetsChecks, OggHeadersTheDecoderWouldTrustAreRefused) {
    const std::vector<uint8_t> good = encode_ogg(tone(1, 3000), 1, 44100);
    ASSERT_FALSE(good.empty());
    const size_t comments = comment_packet_at(good);
    ASSERT_EQ(good[comments], 3);
    const size_t vendor_bytes = u32_at(good, comments + 7);
    const size_t comment_count_at = comments + 11 + vendor_bytes;
    // The comments (the encoder names itself in one) are each a length and text; the framing bit ends the packet.
    size_t framing_at = comment_count_at + 4;
    for (uint32_t c = 0; c < u32_at(good, comment_count_at); c++) framing_at += 4 + u32_at(good, framing_at);
    ASSERT_EQ(good[framing_at], 1);
    const uint32_t most_comments_that_fit = (uint32_t)(framing_at + 1 - (comment_count_at + 4)) / 4;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"vendor length -1", [&](std::vector<uint8_t>* o) { put_u32(o, comments + 7, 0xFFFFFFFFu); },
         "vendor text runs past"},
        {"comment count that wraps the decoder's size", [&](std::vector<uint8_t>* o) { put_u32(o, comment_count_at, 0x20000000u); },
         "comments do not fit"},
        {"comment count past the packet",
         [&](std::vector<uint8_t>* o) { put_u32(o, comment_count_at, most_comments_that_fit + 1); },
         "comments do not fit"},
        {"no framing bit after the comments", [&](std::vector<uint8_t>* o) { (*o)[framing_at] = 0; },
         "no framing bit"},
        {"three channels", [](std::vector<uint8_t>* o) { (*o)[identification_at + 11] = 3; }, "3 channels"},
        {"no channels", [](std::vector<uint8_t>* o) { (*o)[identification_at + 11] = 0; }, "0 channels"},
        {"rate 0", [](std::vector<uint8_t>* o) { put_u32(o, identification_at + 12, 0); }, "sample rate of 0"},
        {"long block of 2^14", [](std::vector<uint8_t>* o) { (*o)[identification_at + 28] = 0xE8; }, "block sizes"},
        {"short block longer than the long one", [](std::vector<uint8_t>* o) { (*o)[identification_at + 28] = 0x9B; },
         "block sizes"},
        {"identification page of two packets", [](std::vector<uint8_t>* o) { (*o)[26] = 2; }, "first page"},
        {"codebook without its sync pattern",
         [](std::vector<uint8_t>* o) { (*o)[find_bytes(*o, std::string("\x05vorbis", 7)) + 8] = 'X'; },
         "codebook 0 has no sync"},
        {"a codebook of 2^24 entries",
         [](std::vector<uint8_t>* o) {
             size_t book = find_bytes(*o, std::string("\x05vorbis", 7)) + 8;   // past the count
             (*o)[book + 5] = 0xFF;
             (*o)[book + 6] = 0xFF;
             (*o)[book + 7] = 0xFF;
         },
         "more than a sound needs"},
        {"second page marked as continuing", [](std::vector<uint8_t>* o) { (*o)[second_page_at + 5] |= 1; },
         "continues a packet that never began"},
        {"last page cut short", [](std::vector<uint8_t>* o) { o->resize(o->size() - 10); }, "runs past the end"},
        {"a page after the last one",
         [](std::vector<uint8_t>* o) {
             size_t last = page_starts(*o).back();
             std::vector<uint8_t> copy(o->begin() + (long)last, o->end());
             o->insert(o->end(), copy.begin(), copy.end());
         },
         "follows the last page"},
        {"a page of no segments",
         [](std::vector<uint8_t>* o) {
             size_t last = page_starts(*o).back();
             std::vector<uint8_t> empty(o->begin() + (long)last, o->begin() + (long)last + 27);
             empty[5] = 0;
             empty[26] = 0;
             o->insert(o->begin() + (long)last, empty.begin(), empty.end());
         },
         "no segments"},
        {"hundreds of empty packets of the longest block",
         [](std::vector<uint8_t>* o) {
             (*o)[identification_at + 28] = 0xDD;
             size_t last = page_starts(*o).back();
             (*o)[last + 5] &= (uint8_t)~4;   // no longer the last page
             std::vector<uint8_t> page(o->begin(), o->begin() + 27);
             page[5] = 0;
             page[26] = 255;
             page.resize(27 + 255, 0);
             for (int i = 0; i < 8; i++) o->insert(o->end(), page.begin(), page.end());
         },
         "may decode to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> ogg = good;
        c.damage(&ogg);
        OggVorbisLayout layout;
        char error[200] = "";
        EXPECT_EQ(check_ogg_vorbis(ogg.data(), (uint32_t)ogg.size(), &layout, error, sizeof error), 0);
        EXPECT_NE(strstr(error, c.reason), nullptr) << error;
        Sound sound;
        EXPECT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, nullptr), 0);
        EXPECT_EQ(sound.samples, nullptr);
    }
}

// ---------------------------------------------------------------------------
// PNG

uint32_t big_u32(const std::vector<uint8_t>& bytes, size_t at) {
    return ((uint32_t)bytes[at] << 24) | ((uint32_t)bytes[at + 1] << 16) | ((uint32_t)bytes[at + 2] << 8) | bytes[at + 3];
}

void put_big_u32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (24 - 8 * i));
}

// The header chunk of an encoder's PNG: width at byte 16, height at 20, depth 24, colour type 25.
TEST(AssetsChecks, PngSizesAndChunksBeyondAPacksPicturesAreRefused) {
    const std::vector<uint8_t> strip = png_payload(std::vector<uint8_t>(4 * max_picture_side, 0x80), max_picture_side, 1);
    char error[200] = "";
    EXPECT_EQ(check_png(strip.data(), (uint32_t)strip.size(), error, sizeof error), 1) << error;
    Bitmap bitmap;
    ASSERT_EQ(decode_png(strip.data(), (uint32_t)strip.size(), &bitmap), 1);
    EXPECT_EQ(bitmap.width, max_picture_side);
    free_bitmap_pixels(&bitmap);

    const std::vector<uint8_t> good = png_payload(std::vector<uint8_t>(4 * 16, 0xFF), 4, 4);
    ASSERT_EQ(check_png(good.data(), (uint32_t)good.size(), nullptr, 0), 1);
    const size_t first_data = 8 + 12 + 13;
    ASSERT_EQ(memcmp(good.data() + first_data + 4, "IDAT", 4), 0);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>*)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"2 GiB of pixels", [](std::vector<uint8_t>* p) { put_big_u32(p, 16, 16384); put_big_u32(p, 20, 16384); },
         "larger than"},
        {"one side too long", [](std::vector<uint8_t>* p) { put_big_u32(p, 16, max_picture_side + 1); }, "larger than"},
        {"too many pixels in all", [](std::vector<uint8_t>* p) { put_big_u32(p, 16, max_picture_side); put_big_u32(p, 20, 1025); },
         "larger than"},
        {"no height", [](std::vector<uint8_t>* p) { put_big_u32(p, 20, 0); }, "larger than"},
        {"16-bit palette", [](std::vector<uint8_t>* p) { (*p)[24] = 16; (*p)[25] = 3; }, "format"},
        {"header chunk of 14 bytes", [](std::vector<uint8_t>* p) { put_big_u32(p, 8, 14); }, "header chunk"},
        {"a chunk length of 2^31", [&](std::vector<uint8_t>* p) { put_big_u32(p, first_data, 0x80000000u); }, "past the end"},
        {"data chunk running past the end", [&](std::vector<uint8_t>* p) { put_big_u32(p, first_data, big_u32(*p, first_data) + 100); },
         "past the end"},
        {"no end chunk", [](std::vector<uint8_t>* p) { p->resize(p->size() - 12); }, "past the end"},
        {"no data chunk", [&](std::vector<uint8_t>* p) { memcpy(p->data() + first_data + 4, "tEXt", 4); }, "no image data"},
        {"an empty data chunk first",
         [&](std::vector<uint8_t>* p) {
             const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
             p->insert(p->begin() + (long)first_data, empty, empty + 12);
         },
         "first image data chunk is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> png = good;
        c.damage(&png);
        error[0] = 0;
        EXPECT_EQ(check_png(png.data(), (uint32_t)png.size(), error, sizeof error), 0);
        EXPECT_NE(strstr(error, c.reason), nullptr) << error;
        EXPECT_EQ(decode_png(png.data(), (uint32_t)png.size(), &bitmap), 0);
        EXPECT_EQ(bitmap.pixels, nullptr);
    }
}

// Empty data chunks after the first one are legal and add nothing: the picture decodes as without them.
TEST(AssetsChecks, PngWithEmptyLaterDataChunksDecodesAsWithout) {
    std::vector<uint8_t> rgba(4 * 6 * 5);
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (uint8_t)(i * 37 + 11);
    const std::vector<uint8_t> good = png_payload(rgba, 6, 5);
    Bitmap expected;
    ASSERT_EQ(decode_png(good.data(), (uint32_t)good.size(), &expected), 1);
    const size_t first_data = 8 + 12 + 13;
    ASSERT_EQ(memcmp(good.data() + first_data + 4, "IDAT", 4), 0);
    const size_t after_data = first_data + 12 + big_u32(good, first_data);
    const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    for (int32_t count : {1, 3}) {
        SCOPED_TRACE(testing::Message() << count << " empty chunks after the data");
        std::vector<uint8_t> png = good;
        for (int32_t i = 0; i < count; i++) png.insert(png.begin() + (long)after_data, empty, empty + 12);
        char error[200] = "";
        EXPECT_EQ(check_png(png.data(), (uint32_t)png.size(), error, sizeof error), 1) << error;
        Bitmap bitmap;
        ASSERT_EQ(decode_png(png.data(), (uint32_t)png.size(), &bitmap), 1);
        ASSERT_EQ(bitmap.width, expected.width);
        ASSERT_EQ(bitmap.height, expected.height);
        EXPECT_EQ(memcmp(bitmap.pixels, expected.pixels, 4 * 6 * 5), 0);
        free_bitmap_pixels(&bitmap);
    }
    free_bitmap_pixels(&expected);
}

// ---------------------------------------------------------------------------
// Kept crash inputs in a pack

std::vector<std::vector<uint8_t>> kept_inputs(const std::string& target) {
    std::string folder = std::string(KLONVARA_SOURCE_DIR) + "/fuzz/crashes/" + target;
    std::vector<std::vector<uint8_t>> inputs;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return inputs;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') inputs.push_back(read_file_bytes(folder + "/" + entry->d_name));
    }
    closedir(dir);
    return inputs;
}

// Every Ogg and PNG that ever crashed a decoder, each in a slot of an otherwise good pack: the rest
// loads, and its own slot stays empty or (for a file whose only fault was in what it decodes to)
// holds a playable sound.
TEST(AssetsChecks, KeptCrashInputsLeaveOnlyTheirSlotsEmpty) {
    std::vector<std::vector<uint8_t>> oggs = kept_inputs("ogg");
    std::vector<std::vector<uint8_t>> pngs = kept_inputs("png");
    ASSERT_FALSE(oggs.empty());
    ASSERT_FALSE(pngs.empty());
    ASSERT_LE(oggs.size(), (size_t)sound_slot_count);
    ASSERT_LE(pngs.size(), (size_t)bitmap_slot_count);
    TestPack contents = filled_test_pack();
    for (size_t i = 0; i < oggs.size(); i++) contents.sounds[i] = {ASSET_KIND_OGG, oggs[i]};
    for (size_t i = 0; i < pngs.size(); i++) contents.images[i].payload = pngs[i];
    std::vector<uint8_t> pack = pack_file(contents);
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    for (int32_t s = 0; s < sound_slot_count; s++) {
        const Sound& sound = sound_slots[s];
        if (s >= (int32_t)oggs.size()) {
            EXPECT_NE(sound.samples, nullptr) << s;
        }
        if (sound.samples) {
            EXPECT_TRUE((sound.channels == 1 || sound.channels == 2) && sound.sample_count > 0) << s;
        }
    }
    for (int32_t b = 0; b < bitmap_slot_count; b++) EXPECT_EQ(bitmap_slots[b].pixels == nullptr, b < (int32_t)pngs.size()) << b;
    unload_asset_pack();
}

}  // namespace

// The library's own whole-file decode, built into the loader.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// The loader decodes block by block and rounds the floats itself; every sample is the one the
// library's own 16-bit decode gives, over tones, clipping and silence.
TEST(AssetsChecks, OggSamplesAreTheLibrarysOwn) {
    struct Case {
        int32_t channels, frames;
        float gain;
    };
    for (const Case& c : {Case{1, 5000, 0.5f}, Case{2, 30000, 0.9f}, Case{2, 20000, 3.0f}, Case{1, 4000, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, gain " << c.gain);
        std::vector<float> signal((size_t)c.frames * c.channels);
        uint32_t noise = 12345;
        for (size_t i = 0; i < signal.size(); i++) {
            noise = noise * 1664525u + 1013904223u;
            signal[i] = c.gain * (sinf(0.02f * (float)i) + 0.3f * ((float)(noise >> 8) / 16777216.0f - 0.5f));
        }
        std::vector<uint8_t> ogg = encode_ogg(signal, c.channels, 44100, 0.4f);
        ASSERT_FALSE(ogg.empty());
        int channels = 0, rate = 0;
        short* expected = nullptr;
        int frames = stb_vorbis_decode_memory(ogg.data(), (int)ogg.size(), &channels, &rate, &expected);
        ASSERT_EQ(frames, c.frames);
        Sound sound;
        ASSERT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, nullptr), 1);
        ASSERT_EQ(sound.sample_count, frames);
        ASSERT_EQ(sound.channels, channels);
        int64_t differing = 0;
        for (int64_t i = 0; i < (int64_t)frames * channels; i++) differing += sound.samples[i] != expected[i];
        EXPECT_EQ(differing, 0);
        free(expected);
        free_sound_samples(&sound);
    }
}

}  // namespace

#include <ogg/ogg.h>

namespace {

// A Vorbis setup header written field by field, least significant bit first, so each count and
// reference can be set where an encoder would never put it.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int32_t used = 8;
    void put(uint32_t value, int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= (uint8_t)(((value >> i) & 1) << used);
            used++;
        }
    }
};

int32_t bits_for(uint32_t value) {
    int32_t bits = 0;
    while (value) {
        bits++;
        value >>= 1;
    }
    return bits;
}

struct TestBook {
    uint32_t entries;
    int32_t dimensions;
    int32_t lookup;                 // 0 none; 1 a lattice of one-bit values
    std::vector<int32_t> lengths = {};   // each entry's codeword length (0: unused, making the book sparse);
                                         // when empty, every entry one length, as long as the count needs
    int32_t ordered_length = 0;          // when set, every entry that length, written as an ordered run
};

struct TestSetup {
    std::vector<TestBook> books = {{2, 1, 0}};
    int32_t floor_type = 1;
    std::vector<uint32_t> floor_points;   // one partition of these points, when not empty
    int32_t residue_count = 1;
    int32_t residue_classbook = 0;
    int32_t residue_book = -1;            // one cascade book, when set
    int32_t floor_book = -1;              // the book that codes the floor's points, when set
    int32_t couple = 0;                   // couples channel 0 with itself (mono)
    int32_t mode_mapping = 0;
    std::vector<uint8_t> audio_packet = {0};   // each of the four: a short block with no floor (silence)
};

std::vector<uint8_t> setup_packet(const TestSetup& setup) {
    BitWriter bits;
    for (char c : std::string("\x05vorbis", 7)) bits.put((uint8_t)c, 8);
    bits.put((uint32_t)setup.books.size() - 1, 8);
    for (const TestBook& book : setup.books) {
        bits.put(0x564342, 24);
        bits.put((uint32_t)book.dimensions, 16);
        bits.put(book.entries, 24);
        if (book.lengths.empty()) {
            // Ordered lengths: every entry one length, as long as the count needs.
            int32_t length = book.ordered_length ? book.ordered_length : book.entries > 1 ? bits_for(book.entries - 1) : 1;
            bits.put(1, 1);
            bits.put((uint32_t)length - 1, 5);
            bits.put(book.entries, bits_for(book.entries));
        } else {
            bool sparse = false;
            for (int32_t length : book.lengths) sparse = sparse || length == 0;
            bits.put(0, 1);
            bits.put(sparse, 1);
            for (int32_t length : book.lengths) {
                if (sparse) bits.put(length > 0, 1);
                if (length > 0) bits.put((uint32_t)length - 1, 5);
            }
        }
        bits.put((uint32_t)book.lookup, 4);
        if (book.lookup == 1) {
            bits.put(0, 32);
            bits.put(0, 32);
            bits.put(0, 4);
            bits.put(0, 1);
            int32_t values = (int32_t)floor(pow((double)book.entries, 1.0 / book.dimensions) + 1e-9);
            for (int32_t v = 0; v < values; v++) bits.put(0, 1);
        }
    }
    bits.put(0, 6);   // one time transform, of type 0
    bits.put(0, 16);
    bits.put(0, 6);   // one floor
    bits.put((uint32_t)setup.floor_type, 16);
    int32_t points = (int32_t)setup.floor_points.size();
    bits.put(points ? 1 : 0, 5);
    if (points) {
        bits.put(0, 4);                       // the partition's class
        bits.put((uint32_t)points - 1, 3);    // its dimensions
        bits.put(0, 2);                       // no subclasses
        bits.put((uint32_t)(setup.floor_book + 1), 8);
    }
    bits.put(0, 2);
    bits.put(4, 4);   // range bits
    for (uint32_t x : setup.floor_points) bits.put(x, 4);
    bits.put((uint32_t)setup.residue_count - 1, 6);
    for (int32_t r = 0; r < setup.residue_count; r++) {
        bits.put(0, 16);
        bits.put(0, 24);
        bits.put(0, 24);
        bits.put(0, 24);
        bits.put(0, 6);   // one classification
        bits.put((uint32_t)setup.residue_classbook, 8);
        bits.put(setup.residue_book >= 0 ? 1 : 0, 3);
        bits.put(0, 1);
        if (setup.residue_book >= 0) bits.put((uint32_t)setup.residue_book, 8);
    }
    bits.put(0, 6);   // one mapping
    bits.put(0, 16);
    bits.put(0, 1);
    bits.put((uint32_t)setup.couple, 1);
    if (setup.couple) bits.put(0, 8);   // one step; a mono channel needs no bits to name
    bits.put(0, 2);
    bits.put(0, 8);
    bits.put(0, 8);
    bits.put(0, 8);
    bits.put(0, 6);   // one mode
    bits.put(0, 1);
    bits.put(0, 16);
    bits.put(0, 16);
    bits.put((uint32_t)setup.mode_mapping, 8);
    bits.put(1, 1);
    return bits.bytes;
}

void add_packet(ogg_stream_state* stream, std::vector<uint8_t> bytes, int64_t position, bool first, bool last) {
    ogg_packet packet = {};
    packet.packet = bytes.data();
    packet.bytes = (long)bytes.size();
    packet.b_o_s = first;
    packet.e_o_s = last;
    packet.granulepos = position;
    ogg_stream_packetin(stream, &packet);
}

// A mono file of that setup: the identification and comment headers, then four short blocks.
std::vector<uint8_t> ogg_with_setup(const TestSetup& setup) {
    std::vector<uint8_t> identification = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0x44, 0xAC, 0, 0};
    identification.resize(28, 0);
    identification.push_back(0xB8);   // blocks of 256 and 2048 samples
    identification.push_back(1);
    std::vector<uint8_t> comments = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<uint8_t> out;
    ogg_page page;
    auto take_pages = [&] {
        while (ogg_stream_flush(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    add_packet(&stream, identification, 0, true, false);
    take_pages();
    add_packet(&stream, comments, 0, false, false);
    add_packet(&stream, setup_packet(setup), 0, false, false);
    take_pages();
    for (int32_t p = 0; p < 4; p++) add_packet(&stream, setup.audio_packet, 128 * p, false, p == 3);
    take_pages();
    ogg_stream_clear(&stream);
    return out;
}

// The packets of an Ogg file, in order.
std::vector<std::vector<uint8_t>> ogg_packets(const std::vector<uint8_t>& ogg) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, (long)ogg.size());
    memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, (long)ogg.size());
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0);
    std::vector<std::vector<uint8_t>> packets;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (ogg_page_bos(&page)) ogg_stream_reset_serialno(&stream, ogg_page_serialno(&page));
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

// A mono file of a piece's three headers and then its sound packets played repeats times over, end
// to start, in pages of about 4 KB as an encoder writes them. The positions run ahead of the
// frames, so the decoder never cuts the last block.
std::vector<uint8_t> repeated_piece(const std::vector<std::vector<uint8_t>>& piece, int32_t repeats) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, 3);
    std::vector<uint8_t> out;
    ogg_page page;
    auto take_pages = [&](int (*take)(ogg_stream_state*, ogg_page*)) {
        while (take(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    for (size_t h = 0; h < 3; h++) {
        add_packet(&stream, piece[h], 0, h == 0, false);
        if (h == 0) take_pages(ogg_stream_flush);
    }
    take_pages(ogg_stream_flush);
    int64_t position = 0;
    for (int32_t r = 0; r < repeats; r++) {
        for (size_t p = 3; p < piece.size(); p++) {
            position += 2048;
            add_packet(&stream, piece[p], position, false, r == repeats - 1 && p + 1 == piece.size());
            take_pages(ogg_stream_pageout);
        }
    }
    take_pages(ogg_stream_flush);
    ogg_stream_clear(&stream);
    return out;
}

// Music up to the longest sound a voice plays loads, though it runs to many short blocks; one
// repeat more is refused. The piece's frames per repeat are measured through the decoder.
TEST(AssetsChecks, MusicAsLongAsAVoicePlaysLoads) {
    const std::vector<std::vector<uint8_t>> piece = ogg_packets(encode_ogg(plucked_music(1, 88200), 1, 44100));
    ASSERT_GT(piece.size(), 10u);
    auto decoded_frames = [&](int32_t repeats) {
        std::vector<uint8_t> ogg = repeated_piece(piece, repeats);
        int channels = 0, rate = 0;
        short* samples = nullptr;
        int frames = stb_vorbis_decode_memory(ogg.data(), (int)ogg.size(), &channels, &rate, &samples);
        free(samples);
        return (int64_t)frames;
    };
    const int64_t once = decoded_frames(1);
    const int64_t each_repeat = decoded_frames(2) - once;
    ASSERT_GT(each_repeat, 80000);
    const int32_t repeats = (int32_t)((max_sound_frames - once) / each_repeat) + 1;
    const int64_t frames = once + (repeats - 1) * each_repeat;
    ASSERT_LE(frames, max_sound_frames);
    ASSERT_GT(frames + each_repeat, max_sound_frames);

    TestPack contents = filled_test_pack();
    contents.sounds[0] = {ASSET_KIND_OGG, repeated_piece(piece, repeats)};
    contents.sounds[1] = {ASSET_KIND_OGG, repeated_piece(piece, repeats + 1)};
    OggVorbisLayout layout;
    char error[200] = "";
    EXPECT_EQ(check_ogg_vorbis(contents.sounds[0].payload.data(), (uint32_t)contents.sounds[0].payload.size(), &layout,
                               error, sizeof error), 1) << error;
    EXPECT_EQ(check_ogg_vorbis(contents.sounds[1].payload.data(), (uint32_t)contents.sounds[1].payload.size(), &layout,
                               error, sizeof error), 0);
    EXPECT_NE(strstr(error, "may decode to"), nullptr) << error;
    std::vector<uint8_t> pack = pack_file(contents);
    load_asset_pack(pack.data(), (uint32_t)pack.size(), nullptr);
    EXPECT_EQ(sound_slots[0].sample_count, frames);
    EXPECT_NE(sound_slots[0].samples, nullptr);
    EXPECT_EQ(sound_slots[1].samples, nullptr);
    unload_asset_pack();
}

// Makes the floor's two points coded with book floor_book of books, and every sound packet a floor
// that the decoder reads (the flag, two 8-bit ends, then codewords of zeros).
void code_floor_with(TestSetup* setup, std::vector<TestBook> books, int32_t floor_book = 0) {
    setup->books = books;
    setup->floor_points = {3, 9};
    setup->floor_book = floor_book;
    setup->audio_packet.assign(16, 0);
    setup->audio_packet[0] = 2;
}

// The setup's counts and references, one fault each, against a small setup that decodes.
TEST(AssetsChecks, SetupHeadersOutsideTheFormatOrBeyondASoundsNeedsAreRefused) {
    std::vector<uint8_t> plain = ogg_with_setup(TestSetup{});
    OggVorbisLayout layout;
    char error[200] = "";
    ASSERT_EQ(check_ogg_vorbis(plain.data(), (uint32_t)plain.size(), &layout, error, sizeof error), 1) << error;
    EXPECT_EQ(layout.audio_packets, 4);
    Sound sound;
    ASSERT_EQ(decode_ogg(plain.data(), (uint32_t)plain.size(), &sound, nullptr), 1);
    EXPECT_GT(sound.sample_count, 0);
    free_sound_samples(&sound);

    // The nearest books the decoder takes safely, every codeword long so that each point is looked up
    // past the decoder's table of short codewords: more entries (a binary search), one bit less, or
    // so few used that the book stays sparse (a binary search too).
    const std::vector<TestBook> safe_books[] = {
        {{9, 1, 0, std::vector<int32_t>(9, 31)}},
        {{8, 1, 0, std::vector<int32_t>(8, 30)}},
        {{8, 1, 0, {}, 30}},
        {{8, 1, 0, {31, 0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const std::vector<TestBook>& books : safe_books) {
        SCOPED_TRACE(testing::Message() << books[0].entries << " entries, lengths " << testing::PrintToString(books[0].lengths));
        TestSetup setup;
        code_floor_with(&setup, books);
        std::vector<uint8_t> ogg = ogg_with_setup(setup);
        error[0] = 0;
        ASSERT_EQ(check_ogg_vorbis(ogg.data(), (uint32_t)ogg.size(), &layout, error, sizeof error), 1) << error;
        EXPECT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, nullptr), 1);
        free_sound_samples(&sound);
    }

    struct Case {
        const char* what;
        std::function<void(TestSetup*)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"books of 2^20 values twice",
         [](TestSetup* s) { s->books = {{65536, 16, 0}, {65536, 16, 0}}; }, "codebook 1 has 65536 entries"},
        {"more entries than a setup needs", [](TestSetup* s) { s->books.assign(5, TestBook{60000, 1, 0}); },
         "codebook 4 has 60000 entries"},
        {"a lattice whose powers overflow", [](TestSetup* s) { s->books = {{2, 40, 1}}; }, "no lattice"},
        {"residues classifying with too many entries",
         [](TestSetup* s) { s->books = {{2048, 1, 0}}; s->residue_count = 64; }, "classifies with more entries"},
        {"a residue book without values", [](TestSetup* s) { s->residue_book = 0; }, "scalar codebook"},
        {"a residue classbook that does not exist", [](TestSetup* s) { s->residue_classbook = 1; },
         "names a codebook that does not exist"},
        {"floor type 0", [](TestSetup* s) { s->floor_type = 0; }, "is of type 0"},
        {"two floor points at one place", [](TestSetup* s) { s->floor_points = {5, 5}; }, "two points at one place"},
        {"mono coupled with itself", [](TestSetup* s) { s->couple = 1; }, "couples channels wrongly"},
        {"a mode of a mapping that does not exist", [](TestSetup* s) { s->mode_mapping = 1; }, "mode 0"},
        // Small books the decoder searches entry by entry: a 31-bit codeword overflows its mask.
        {"8 entries, one of 31 bits", [](TestSetup* s) { code_floor_with(s, {{8, 1, 0, {1, 2, 3, 4, 5, 6, 7, 31}}}); },
         "codebook 0 has 8 entries and a 31-bit codeword"},
        {"1 entry of 31 bits", [](TestSetup* s) { code_floor_with(s, {{1, 1, 0, {31}}}); }, "1 entries and a 31-bit"},
        {"8 entries of 31 bits, ordered", [](TestSetup* s) { code_floor_with(s, {{8, 1, 0, {}, 31}}); },
         "8 entries and a 31-bit"},
        {"8 entries of 31 bits", [](TestSetup* s) { code_floor_with(s, {{8, 1, 0, std::vector<int32_t>(8, 31)}}); },
         "8 entries and a 31-bit"},
        {"8 entries, 2 of them used, of 31 bits",
         [](TestSetup* s) { code_floor_with(s, {{8, 1, 0, {31, 0, 0, 0, 0, 0, 0, 31}}}); }, "8 entries and a 31-bit"},
        {"a second book of 4 entries with 31 bits",
         [](TestSetup* s) { code_floor_with(s, {{2, 1, 0}, {4, 1, 0, {31, 31, 31, 31}}}, 1); },
         "codebook 1 has 4 entries and a 31-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSetup setup;
        c.change(&setup);
        std::vector<uint8_t> ogg = ogg_with_setup(setup);
        error[0] = 0;
        EXPECT_EQ(check_ogg_vorbis(ogg.data(), (uint32_t)ogg.size(), &layout, error, sizeof error), 0);
        EXPECT_NE(strstr(error, c.reason), nullptr) << error;
        EXPECT_EQ(decode_ogg(ogg.data(), (uint32_t)ogg.size(), &sound, nullptr), 0);
    }
}

}  // namespace
