// Writing packs: the header and offset table, wave and PNG payloads, and whole-file writes.
#include "tools/pack/packfile.h"

#include "platform/system.h"

#include <stdio.h>
#include <string.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

static void put_u32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (uint8_t)(value >> (8 * i));
}

static void put_u16(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    (*bytes)[at] = (uint8_t)value;
    (*bytes)[at + 1] = (uint8_t)(value >> 8);
}

static void put_tag(std::vector<uint8_t>* bytes, size_t at, const char* tag) {
    memcpy(bytes->data() + at, tag, 4);
}

// Where a wave payload's samples begin, or -1 when it does not load.
static int64_t wave_data_offset(const PackEntry& entry) {
    WaveSamples wave;
    if (entry.kind != ASSET_KIND_WAVE || entry.payload.size() > UINT32_MAX ||
        !parse_wave(entry.payload.data(), (uint32_t)entry.payload.size(), &wave, nullptr, 0))
        return -1;
    return wave.data - entry.payload.data();
}

std::vector<uint8_t> pack_bytes(const PackContents& contents) {
    std::vector<uint8_t> pack(pack_table_bytes, 0);
    memcpy(pack.data(), pack_magic, 4);
    put_u32(&pack, 4, pack_format_version);
    for (int32_t p = pack_first_image_position; p < pack_end_position; p++) {
        const PackEntry& entry = p < pack_first_sound_position
            ? contents.images[p - pack_first_image_position]
            : contents.sounds[p - pack_first_sound_position];
        // The game plays waves in place, so their 16-bit samples should sit at even offsets: when
        // they would not, the entry before takes one byte more (its decoder ignores a trailing byte).
        int64_t data = wave_data_offset(entry);
        if (data >= 0 && p > pack_first_image_position && (pack.size() + 1 + data) % 2 != 0) pack.push_back(0);
        put_u32(&pack, 4 * (size_t)p, (uint32_t)pack.size());
        pack.push_back(entry.kind);
        pack.insert(pack.end(), entry.payload.begin(), entry.payload.end());
    }
    put_u32(&pack, 4 * (size_t)pack_end_position, (uint32_t)pack.size());
    return pack;
}

// The file is sized once and every field written in place: nothing grows while it is filled.
std::vector<uint8_t> wave_file_bytes(const int16_t* samples, int32_t frames, int32_t channels) {
    constexpr size_t header_bytes = 44;
    uint32_t data_bytes = (uint32_t)frames * (uint32_t)channels * 2;
    std::vector<uint8_t> wave(header_bytes + data_bytes);
    put_tag(&wave, 0, "RIFF");
    put_u32(&wave, 4, 36 + data_bytes);
    put_tag(&wave, 8, "WAVE");
    put_tag(&wave, 12, "fmt ");
    put_u32(&wave, 16, 16);
    put_u16(&wave, 20, 1);  // integer PCM
    put_u16(&wave, 22, (uint32_t)channels);
    put_u32(&wave, 24, (uint32_t)pack_sample_rate);
    put_u32(&wave, 28, (uint32_t)pack_sample_rate * (uint32_t)channels * 2);
    put_u16(&wave, 32, (uint32_t)channels * 2);
    put_u16(&wave, 34, 16);
    put_tag(&wave, 36, "data");
    put_u32(&wave, 40, data_bytes);
    for (size_t i = 0; i < (size_t)frames * (size_t)channels; i++)
        put_u16(&wave, header_bytes + 2 * i, (uint16_t)samples[i]);
    return wave;
}

PackEntry silent_wave_entry() {
    int16_t silence = 0;
    return PackEntry{ASSET_KIND_WAVE, wave_file_bytes(&silence, 1, 1)};
}

static void append_to_vector(void* context, void* data, int size) {
    std::vector<uint8_t>* bytes = (std::vector<uint8_t>*)context;
    bytes->insert(bytes->end(), (uint8_t*)data, (uint8_t*)data + size);
}

std::vector<uint8_t> png_file_bytes(const uint8_t* rgba, int32_t width, int32_t height) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(append_to_vector, &png, width, height, 4, rgba, width * 4);
    return png;
}

PackEntry blank_image_entry() {
    uint8_t clear[4] = {0, 0, 0, 0};
    return PackEntry{0, png_file_bytes(clear, 1, 1)};
}

int32_t read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    // The game's own readers: only a regular file is read, and a named pipe never holds the tool up.
    bytes->clear();
    char reason[200] = "";
    int64_t size = measure_file(path.c_str(), reason, sizeof reason);
    if (size == -1) {
        *error = "cannot open " + path + ": " + reason;
        return 0;
    }
    if (size < 0) {
        *error = "cannot read " + path + ": it is no regular file";
        return 0;
    }
    bytes->resize((size_t)size);
    if (read_file_into(path.c_str(), bytes->data(), (size_t)size) != size) {
        bytes->clear();
        *error = "cannot read " + path;
        return 0;
    }
    return 1;
}

int32_t write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (!write_file_replacing(path.c_str(), bytes.data(), bytes.size())) {
        *error = "cannot write " + path;
        return 0;
    }
    return 1;
}
