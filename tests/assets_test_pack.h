// Small asset packs built in memory: wave, PNG and Ogg payloads made in code, and the pack around them.
#pragma once

#include "assets/assets.h"

#include <stdint.h>
#include <string>
#include <vector>

// One chunk of a wave file: its id, the size its header claims and its body (padded to even
// length when written). claimed_size < 0 writes the body's true size.
struct TestChunk {
    std::string id;
    std::vector<uint8_t> body;
    int64_t claimed_size = -1;
};

// A "fmt " chunk body for 16-bit PCM at 44,100 Hz.
std::vector<uint8_t> wave_format_body(int32_t channels);

// A "data" chunk body of byte_count bytes counting 0, 1, 2, ... as int16 values (last odd byte kept).
std::vector<uint8_t> counting_samples(uint32_t byte_count);

// A RIFF/WAVE file of the given chunks; riff_size < 0 writes the true size.
std::vector<uint8_t> wave_payload(const std::vector<TestChunk>& chunks, int64_t riff_size = -1);

// The usual wave: "fmt " then "data" with counting samples of data_bytes bytes.
std::vector<uint8_t> simple_wave(int32_t channels, uint32_t data_bytes);

// A PNG of width × height pixels given as bytes R, G, B, A, top row first.
std::vector<uint8_t> png_payload(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

// An Ogg Vorbis file holding frames frames of a sine tone (channels interleaved, each its own pitch).
std::vector<uint8_t> ogg_payload(int32_t channels, int32_t frames, int32_t sample_rate = 44100);

// An Ogg Vorbis file of interleaved samples in -1 .. 1 at the encoder's quality (-0.1 .. 1), made by
// the asset generator's encoder; empty when the encoder refuses the format.
std::vector<uint8_t> encode_ogg(const std::vector<float>& interleaved, int32_t channels, int32_t sample_rate,
                                float quality = 0.1f);

// One entry: a kind byte and a payload. absent makes an entry of length 0 (not even a kind byte).
struct TestEntry {
    uint8_t kind = 0;
    std::vector<uint8_t> payload;
    bool absent = false;
};

// A whole pack. gap puts that many zero bytes between the table and the first entry, to move every
// entry to an odd or even offset.
struct TestPack {
    TestEntry images[bitmap_slot_count];
    TestEntry sounds[sound_slot_count];
    uint32_t gap = 0;
};

// A pack in which every slot holds something loadable: 1 × 1 images and one-frame mono waves.
TestPack filled_test_pack();

std::vector<uint8_t> pack_file(const TestPack& pack);

// Offset of table position p in a pack's bytes, and a way to overwrite it.
uint32_t pack_offset(const std::vector<uint8_t>& bytes, int32_t position);
void set_pack_offset(std::vector<uint8_t>* bytes, int32_t position, uint32_t offset);
