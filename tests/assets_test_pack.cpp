// Small asset packs built in memory for the loader's tests and benchmark.
#include "assets_test_pack.h"
#include "tools/assetgen/ogg_encoder.h"

#include <math.h>
#include <string.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

// Builds wave, PNG and Ogg payloads as byte vectors and joins them into a whole pack. Wave files
// grow from the bottom up: the little-endian append helpers write fields, these form chunk bodies,
// and wave_payload puts headers around the bodies. PNG and Ogg bytes come from encoders instead.
// pack_file then lays the entries behind a table of offsets, which set_pack_offset writes and
// pack_offset reads back. Sizes and offsets can be set to disagree with the bytes, so a loader can
// be given malformed input.
static void append_u32(std::vector<uint8_t>* bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes->push_back((uint8_t)(value >> (8 * i)));
}

static void append_u16(std::vector<uint8_t>* bytes, uint32_t value) {
    bytes->push_back((uint8_t)value);
    bytes->push_back((uint8_t)(value >> 8));
}

std::vector<uint8_t> wave_format_body(int32_t channels) {
    std::vector<uint8_t> body;
    append_u16(&body, 1);                                    // PCM
    append_u16(&body, (uint32_t)channels);
    append_u32(&body, 44100);
    append_u32(&body, 44100u * 2u * (uint32_t)channels);     // bytes per second
    append_u16(&body, 2u * (uint32_t)channels);              // block align
    append_u16(&body, 16);                                   // bits per sample
    return body;
}

std::vector<uint8_t> counting_samples(uint32_t byte_count) {
    std::vector<uint8_t> body(byte_count);
    for (uint32_t i = 0; i < byte_count; i++) {
        // Two bytes share one value, low byte first: bytes 514 and 515 both come from value 257
        // and are 1 and 1. Values wrap after 65535.
        uint32_t value = i / 2;
        body[i] = (uint8_t)(i % 2 == 0 ? value : value >> 8);
    }
    return body;
}

std::vector<uint8_t> wave_payload(const std::vector<TestChunk>& chunks, int64_t riff_size) {
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const TestChunk& chunk : chunks) {
        wave.insert(wave.end(), chunk.id.begin(), chunk.id.begin() + 4);
        // Only the header takes the claimed size; the whole body still follows, so a claim of 100
        // over a 4-byte body leaves the file short.
        append_u32(&wave, chunk.claimed_size < 0 ? (uint32_t)chunk.body.size() : (uint32_t)chunk.claimed_size);
        wave.insert(wave.end(), chunk.body.begin(), chunk.body.end());
        // The pad byte is left out of the chunk's own size but counts in the RIFF size: a 3-byte
        // body takes 8 + 3 + 1 = 12 bytes.
        if (chunk.body.size() % 2 == 1) wave.push_back(0xEE);
    }
    // The size leaves out the 8 bytes of "RIFF" and the field itself, and is patched in last
    // because the length is known only now.
    uint32_t size = riff_size < 0 ? (uint32_t)(wave.size() - 8) : (uint32_t)riff_size;
    for (int i = 0; i < 4; i++) wave[4 + i] = (uint8_t)(size >> (8 * i));
    return wave;
}

std::vector<uint8_t> simple_wave(int32_t channels, uint32_t data_bytes) {
    return wave_payload({{"fmt ", wave_format_body(channels)}, {"data", counting_samples(data_bytes)}});
}

static void append_to_vector(void* context, void* data, int size) {
    std::vector<uint8_t>* out = (std::vector<uint8_t>*)context;
    // Appends rather than assigns, so output delivered in several calls stays whole and in order.
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

std::vector<uint8_t> png_payload(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(append_to_vector, &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

std::vector<uint8_t> ogg_payload(int32_t channels, int32_t frames, int32_t sample_rate) {
    // Widening frames first keeps the product from overflowing int32_t.
    std::vector<float> signal((size_t)frames * channels);
    for (int32_t i = 0; i < frames; i++) {
        for (int32_t c = 0; c < channels; c++) {
            float pitch = 220.0f * (float)(c + 1);
            signal[(size_t)i * channels + c] = 0.5f * sinf(6.2831853f * pitch * (float)i / (float)sample_rate);
        }
    }
    return encode_ogg(signal, channels, sample_rate);
}

std::vector<uint8_t> encode_ogg(const std::vector<float>& interleaved, int32_t channels, int32_t sample_rate,
                                float quality) {
    const int32_t serial = 1;
    // The division drops an incomplete last frame (7 stereo samples give 3 frames), and channels
    // must not be 0.
    return encode_ogg_vorbis(interleaved.data(), (int32_t)(interleaved.size() / (size_t)channels), channels,
                             sample_rate, quality, serial);
}

TestPack filled_test_pack() {
    TestPack pack;
    for (TestEntry& image : pack.images) image.payload = png_payload({10, 20, 30, 255}, 1, 1);
    for (TestEntry& sound : pack.sounds) {
        sound.kind = ASSET_KIND_WAVE;
        sound.payload = simple_wave(1, 2);
    }
    return pack;
}

std::vector<uint8_t> pack_file(const TestPack& pack) {
    std::vector<uint8_t> bytes(pack_table_bytes, 0);
    memcpy(bytes.data(), pack_magic, 4);
    bytes.insert(bytes.end(), pack.gap, 0);
    for (int32_t p = pack_first_image_position; p < pack_end_position; p++) {
        const TestEntry& entry = p < pack_first_sound_position ? pack.images[p - pack_first_image_position]
                                                               : pack.sounds[p - pack_first_sound_position];
        // Stored before the absent check, so an absent entry shares its offset with the next
        // position and has length 0.
        set_pack_offset(&bytes, p, (uint32_t)bytes.size());
        if (entry.absent) continue;
        bytes.push_back(entry.kind);
        bytes.insert(bytes.end(), entry.payload.begin(), entry.payload.end());
    }
    // The end offset closes the last entry, whose length is the difference of two neighbouring
    // offsets.
    set_pack_offset(&bytes, pack_end_position, (uint32_t)bytes.size());
    return bytes;
}

uint32_t pack_offset(const std::vector<uint8_t>& bytes, int32_t position) {
    uint32_t value = 0;
    // The cast comes before the shift because a byte promoted to int could overflow when shifted
    // by 24.
    for (int i = 0; i < 4; i++) value |= (uint32_t)bytes[4 * (size_t)position + i] << (8 * i);
    return value;
}

void set_pack_offset(std::vector<uint8_t>* bytes, int32_t position, uint32_t offset) {
    // Overwrites in place without growing the vector, so the table's bytes must already exist.
    for (int i = 0; i < 4; i++) (*bytes)[4 * (size_t)position + i] = (uint8_t)(offset >> (8 * i));
}
