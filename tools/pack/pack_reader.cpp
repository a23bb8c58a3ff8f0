// Reading packs and their entries: the layout checks and what each entry decodes to.
#include "tools/pack/packfile.h"

#include <stdlib.h>
#include <string.h>

#include "tools/pack/stb_decoders.h"

static uint32_t get_u32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
}

static uint32_t get_u16(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8);
}

PackFileType pack_file_type(const uint8_t* bytes, size_t size) {
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && memcmp(bytes, png_signature, 8) == 0) return PACK_FILE_PNG;
    if (size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0) return PACK_FILE_WAVE;
    if (size >= 4 && memcmp(bytes, "OggS", 4) == 0) return PACK_FILE_OGG;
    return PACK_FILE_UNKNOWN;
}

EntryFacts image_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    if (pack_file_type(payload, size) != PACK_FILE_PNG) {
        facts.problem = "not a PNG file";
        return facts;
    }
    int width = 0, height = 0, components = 0;
    uint8_t* pixels = stbi_load_from_memory(payload, (int)size, &width, &height, &components, 4);
    if (!pixels) {
        facts.problem = std::string("PNG does not decode: ") + stbi_failure_reason();
        return facts;
    }
    stbi_image_free(pixels);
    facts.ok = 1;
    facts.width = width;
    facts.height = height;
    return facts;
}

// The chunk walk of a RIFF/WAVE payload, as the game reads it, plus the format fields the game
// leaves alone but a player would hear wrong.
struct WaveFields {
    int32_t has_format, has_data;
    uint32_t format_tag, channels, sample_rate, bits;
    uint32_t data_bytes;
};

static WaveFields read_wave_fields(const uint8_t* payload, size_t size) {
    WaveFields fields = {};
    if (size < 12) return fields;
    uint64_t end = 8 + (uint64_t)get_u32(payload + 4);
    if (end > size) end = size;
    uint64_t at = 12;
    while (at + 8 <= end) {
        uint32_t length = get_u32(payload + at + 4);
        const uint8_t* body = payload + at + 8;
        uint64_t body_room = end - (at + 8);
        if (memcmp(payload + at, "fmt ", 4) == 0 && length >= 16 && body_room >= 16) {
            fields.has_format = 1;
            fields.format_tag = get_u16(body);
            fields.channels = get_u16(body + 2);
            fields.sample_rate = get_u32(body + 4);
            fields.bits = get_u16(body + 14);
        } else if (memcmp(payload + at, "data", 4) == 0) {
            fields.has_data = 1;
            fields.data_bytes = length <= body_room ? length : (uint32_t)body_room;
        }
        at += 8 + (((uint64_t)length + 1) & ~(uint64_t)1);
    }
    return fields;
}

static EntryFacts wave_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    if (pack_file_type(payload, size) != PACK_FILE_WAVE) {
        facts.problem = "not a RIFF/WAVE file";
        return facts;
    }
    WaveFields fields = read_wave_fields(payload, size);
    facts.channels = (int32_t)fields.channels;
    facts.sample_rate = (int32_t)fields.sample_rate;
    if (!fields.has_format) facts.problem = "wave has no fmt chunk";
    else if (!fields.has_data) facts.problem = "wave has no data chunk";
    else if (fields.format_tag != 1 || fields.bits != 16) facts.problem = "wave is not 16-bit integer PCM";
    else if (fields.channels != 1 && fields.channels != 2) facts.problem = "wave is neither mono nor stereo";
    else if (fields.sample_rate != (uint32_t)pack_sample_rate) facts.problem = "wave is not at 44100 Hz";
    else if (fields.data_bytes / (fields.channels * 2) == 0) facts.problem = "wave has no sample frames";
    if (!facts.problem.empty()) return facts;
    facts.ok = 1;
    facts.frames = (int32_t)(fields.data_bytes / (fields.channels * 2));
    return facts;
}

static EntryFacts ogg_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    if (pack_file_type(payload, size) != PACK_FILE_OGG) {
        facts.problem = "not an Ogg file";
        return facts;
    }
    int channels = 0, rate = 0;
    short* samples = nullptr;
    int frames = stb_vorbis_decode_memory(payload, (int)size, &channels, &rate, &samples);
    free(samples);
    facts.channels = channels;
    facts.sample_rate = rate;
    if (frames < 0) facts.problem = "Ogg Vorbis does not decode";
    else if (frames == 0) facts.problem = "Ogg Vorbis has no sample frames";
    else if (channels != 1 && channels != 2) facts.problem = "Ogg Vorbis is neither mono nor stereo";
    else if (rate != pack_sample_rate) facts.problem = "Ogg Vorbis is not at 44100 Hz";
    if (!facts.problem.empty()) return facts;
    facts.ok = 1;
    facts.frames = frames;
    return facts;
}

EntryFacts sound_facts(uint8_t kind, const uint8_t* payload, size_t size) {
    if (kind == ASSET_KIND_WAVE) return wave_facts(payload, size);
    if (kind == ASSET_KIND_OGG) return ogg_facts(payload, size);
    EntryFacts facts = {};
    facts.problem = "kind byte " + std::to_string(kind) + " is neither wave (1) nor Ogg (2): the slot stays silent";
    return facts;
}

int32_t check_pack_layout(const std::vector<uint8_t>& pack, std::string* problem) {
    if (pack.size() < (size_t)pack_table_bytes) {
        *problem = "file is too short for the offset table (" + std::to_string(pack.size()) + " bytes)";
        return 0;
    }
    if (memcmp(pack.data(), pack_magic, 4) != 0) {
        *problem = "not an asset pack (no KLVP magic)";
        return 0;
    }
    uint32_t version = get_u32(pack.data() + 4);
    if (version != pack_format_version) {
        *problem = "pack format version " + std::to_string(version) + ", expected " +
                   std::to_string(pack_format_version);
        return 0;
    }
    uint32_t previous = pack_table_bytes;
    for (int32_t p = pack_first_image_position; p <= pack_end_position; p++) {
        uint32_t offset = get_u32(pack.data() + 4 * p);
        if (offset < previous) {
            *problem = "offset table position " + std::to_string(p) + " (" + std::to_string(offset) +
                       ") lies before the entry in front of it";
            return 0;
        }
        if (offset > pack.size()) {
            *problem = "offset table position " + std::to_string(p) + " (" + std::to_string(offset) +
                       ") lies past the end of the file";
            return 0;
        }
        previous = offset;
    }
    return 1;
}

PackedEntry packed_entry(const std::vector<uint8_t>& pack, int32_t position) {
    uint32_t start = get_u32(pack.data() + 4 * position);
    uint32_t end = get_u32(pack.data() + 4 * (position + 1));
    PackedEntry entry = {};
    entry.position = position;
    entry.entry_bytes = end - start;
    if (end > start) {
        entry.kind = pack[start];
        entry.payload = pack.data() + start + 1;
        entry.size = end - start - 1;
    }
    return entry;
}
