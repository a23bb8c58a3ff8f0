// Reading packs and their entries: the layout checks and what each entry decodes to.
#include "tools/pack/packfile.h"

#include <stdio.h>
#include <string.h>

// Takes packs and sound or picture files apart and says whether their contents can be used.
// check_pack_layout has to accept a pack before packed_entry looks up entries in it; image_facts
// and sound_facts then decode a payload and return an EntryFacts with either ok set or a problem.
// The decoding functions take 32-bit sizes, so larger input is turned away before each cast. Waves
// pass through read_wave_pcm, which serves both pack entries and separate capture files.
static uint32_t get_u16(const uint8_t* at) {
    // Built from single bytes, so the address may be odd and the host's byte order does not
    // matter: 0x10 0x02 gives 0x0210, which is 528.
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8);
}

PackFileType pack_file_type(const uint8_t* bytes, size_t size) {
    static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Each size test comes before its comparison, so short or empty input is not read past its
    // end. A match tells what the file claims to be; whether it decodes is settled later.
    if (size >= 8 && memcmp(bytes, png_signature, 8) == 0) return PACK_FILE_PNG;
    if (size >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0) return PACK_FILE_WAVE;
    if (size >= 4 && memcmp(bytes, "OggS", 4) == 0) return PACK_FILE_OGG;
    return PACK_FILE_UNKNOWN;
}

// The tests form a chain in which a step runs only if the ones before it passed. The bitmap
// therefore holds pixels to free only when problem is still empty.
EntryFacts image_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    Bitmap bitmap;
    char refused[160];
    if (pack_file_type(payload, size) != PACK_FILE_PNG) facts.problem = "not a PNG file";
    else if (size > UINT32_MAX) facts.problem = "PNG is too large";
    else if (!check_png(payload, (uint32_t)size, refused, sizeof refused)) facts.problem = std::string("PNG refused: ") + refused;
    else if (!decode_png(payload, (uint32_t)size, &bitmap)) facts.problem = "PNG does not decode";
    if (!facts.problem.empty()) return facts;
    facts.ok = 1;
    facts.width = bitmap.width;
    facts.height = bitmap.height;
    free_bitmap_pixels(&bitmap);
    return facts;
}

// The format fields of a wave that the game does not read but a player would hear wrong: the last
// "fmt " chunk's tag (plain or extensible PCM), rate and bit depth.
struct WaveFields {
    uint32_t format_tag, sample_rate, bits;
};

static WaveFields read_wave_fields(const uint8_t* payload, size_t size) {
    WaveFields fields = {};
    if (size < 12) return fields;
    // The RIFF size leaves out the first 8 bytes: a 46-byte file stores 38. A stored size larger
    // than the file is cut back to what is there.
    uint64_t end = 8 + (uint64_t)read_le32(payload + 4);
    if (end > size) end = size;
    uint64_t at = 12;
    while (at + 8 <= end) {
        uint32_t length = read_le32(payload + at + 4);
        const uint8_t* body = payload + at + 8;
        uint64_t body_room = end - (at + 8);
        // A chunk may claim more bytes than remain, so both its stated length and the room left
        // must cover the 16 bytes read here. If no chunk qualifies, the fields stay 0 and the wave
        // is later reported as not being 16-bit integer PCM.
        if (memcmp(payload + at, "fmt ", 4) == 0 && length >= 16 && body_room >= 16) {
            fields.format_tag = get_u16(body);
            fields.sample_rate = read_le32(body + 4);
            fields.bits = get_u16(body + 14);
        }
        // Chunks are padded to even length: 17 bytes of body advance by 8 + 18, 16 bytes by 8 +
        // 16. In 64 bits even the largest length cannot wrap and send the walk backwards.
        at += 8 + (((uint64_t)length + 1) & ~(uint64_t)1);
    }
    return fields;
}

int32_t read_wave_pcm(const uint8_t* bytes, size_t size, std::vector<int16_t>* pcm, int32_t* channels,
                      std::string* problem) {
    if (pack_file_type(bytes, size) != PACK_FILE_WAVE) {
        *problem = "not a RIFF/WAVE file";
        return 0;
    }
    WaveSamples wave;
    char error[160];
    // For an oversized file parse_wave is not called and error is not written, which is why the
    // message tests the size again before using it.
    if (size > UINT32_MAX || !parse_wave(bytes, (uint32_t)size, &wave, error, sizeof error)) {
        *problem = std::string("wave does not load: ") + (size > UINT32_MAX ? "too large" : error);
        return 0;
    }
    WaveFields fields = read_wave_fields(bytes, size);
    *channels = wave.channels;
    // The samples may lie at an odd offset: read into an aligned copy.
    pcm->resize((size_t)wave.sample_count * wave.channels);
    for (size_t i = 0; i < pcm->size(); i++) (*pcm)[i] = (int16_t)get_u16(wave.data + 2 * i);
    int32_t integer_pcm = fields.format_tag == 1 || fields.format_tag == 0xfffe;
    if (!integer_pcm || fields.bits != 16) *problem = "wave is not 16-bit integer PCM";
    else if (fields.sample_rate != (uint32_t)pack_sample_rate) *problem = "wave is not at 44100 Hz";
    // Success is read from problem, which is not cleared here: the caller must pass in an empty
    // string.
    return problem->empty();
}

// The game's own reading first (channels and frames), then the format fields it leaves alone.
static EntryFacts wave_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    std::vector<int16_t> pcm;
    int32_t loaded = read_wave_pcm(payload, size, &pcm, &facts.channels, &facts.problem);
    // Leaves before the division below, because channels is still 0 when the wave did not parse.
    if (!loaded && pcm.empty()) return facts;
    facts.frames = (int32_t)(pcm.size() / facts.channels);
    facts.levels = measure_pcm16(pcm.data(), facts.frames, facts.channels);
    facts.sample_rate = (int32_t)read_wave_fields(payload, size).sample_rate;
    // A wave at the wrong rate or depth still gets its channels, frames and levels, but ok stays 0
    // and problem says why.
    facts.ok = loaded;
    return facts;
}

static EntryFacts ogg_facts(const uint8_t* payload, size_t size) {
    EntryFacts facts = {};
    Sound sound;
    int32_t rate = 0;
    OggVorbisLayout layout;
    char refused[160];
    if (pack_file_type(payload, size) != PACK_FILE_OGG) facts.problem = "not an Ogg file";
    else if (size > UINT32_MAX) facts.problem = "Ogg Vorbis file is too large";
    else if (!check_ogg_vorbis(payload, (uint32_t)size, &layout, refused, sizeof refused))
        facts.problem = std::string("Ogg Vorbis refused: ") + refused;
    else if (!decode_ogg(payload, (uint32_t)size, &sound, &rate))
        facts.problem = "Ogg Vorbis does not decode to a mono or stereo sound";
    if (!facts.problem.empty()) return facts;
    facts.channels = sound.channels;
    facts.frames = sound.sample_count;
    facts.sample_rate = rate;
    facts.levels = measure_pcm16(sound.samples, sound.sample_count, sound.channels);
    // The samples are freed after they were measured and before the rate test, so the early return
    // there has nothing left to release.
    free_sound_samples(&sound);
    if (rate != pack_sample_rate) {
        facts.problem = "Ogg Vorbis is not at 44100 Hz";
        return facts;
    }
    facts.ok = 1;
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
    if (pack.size() > UINT32_MAX) {
        *problem = "file is too large for an asset pack";
        return 0;
    }
    char error[160];
    if (!check_asset_pack(pack.data(), (uint32_t)pack.size(), error, sizeof error)) {
        *problem = error;
        return 0;
    }
    return 1;
}

// Printable bytes as they are, others as \xNN.
static std::string quoted_bytes(const uint8_t* bytes, size_t count) {
    std::string text = "\"";
    for (size_t i = 0; i < count; i++) {
        char hex[8];
        // Quotes and backslashes are escaped too, so the text reads back one way only: the bytes
        // 'A', 0x00 and '"' come out as A\x00\x22 between the quotes.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '"' && bytes[i] != '\\') {
            text += (char)bytes[i];
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", bytes[i]);
            text += hex;
        }
    }
    return text + "\"";
}

int32_t describe_pack_header(const std::vector<uint8_t>& pack, std::string* description) {
    // The magic and the version take 4 bytes each, and both are read below without a further size
    // test.
    if (pack.size() < 8) {
        *description = "no header (the file is shorter than 8 bytes)";
        return 0;
    }
    uint32_t version = read_le32(pack.data() + 4);
    int32_t ours = memcmp(pack.data(), pack_magic, 4) == 0 && version == pack_format_version;
    *description = "header " + quoted_bytes(pack.data(), 4) + " version " + std::to_string(version);
    if (!ours) {
        *description += " is not this project's (" + quoted_bytes((const uint8_t*)pack_magic, 4) + " version " +
                        std::to_string(pack_format_version) + "); the game does not read it";
    }
    return ours;
}

PackedEntry packed_entry(const std::vector<uint8_t>& pack, int32_t position) {
    PackedEntry entry = {};
    entry.position = position;
    AssetEntry found;
    // When no entry is found the zeroed fields remain: kind 0, a null payload and entry_bytes 0,
    // by which callers recognise an empty entry. The cast loses nothing, because check_pack_layout
    // has refused packs above 32 bits.
    if (read_asset_entry(pack.data(), (uint32_t)pack.size(), position, &found)) {
        entry.kind = found.kind;
        entry.payload = found.payload;
        entry.size = found.length;
        entry.entry_bytes = (size_t)found.length + 1;
    }
    return entry;
}
