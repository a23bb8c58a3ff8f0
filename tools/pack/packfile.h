// Making and reading asset packs outside the game: the pack writer, wave files, manifests and entry checks.
#pragma once

#include "assets/assets.h"

#include <stdint.h>
#include <string>
#include <vector>

// Every sound the game plays runs at this rate.
constexpr int32_t pack_sample_rate = 44100;

// One entry before packing: the kind byte and the payload behind it.
struct PackEntry {
    uint8_t kind;
    std::vector<uint8_t> payload;
};

// A whole pack before it is written: the image entries in bitmap slot order, the sound entries in
// sound slot order.
struct PackContents {
    PackEntry images[bitmap_slot_count];
    PackEntry sounds[sound_slot_count];
};

// The bytes of a pack: magic and format version, offset table, entries in slot order. Wave samples
// land at even offsets (an entry before a wave may end in one byte of padding), so the game can play
// them in place.
std::vector<uint8_t> pack_bytes(const PackContents& contents);

// A RIFF/WAVE file of 16-bit PCM at pack_sample_rate holding frames interleaved frames.
std::vector<uint8_t> wave_file_bytes(const int16_t* samples, int32_t frames, int32_t channels);

// The smallest entry a sound slot can hold and still load: one silent mono frame.
PackEntry silent_wave_entry();

// A PNG file of width x height pixels given as bytes R, G, B, A, top row first.
std::vector<uint8_t> png_file_bytes(const uint8_t* rgba, int32_t width, int32_t height);

// The smallest image: one transparent pixel, as a PNG.
PackEntry blank_image_entry();

// Reads a whole file. Returns 0 and sets error when it cannot be opened or read.
int32_t read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Writes bytes to path so that a failure leaves no partial file. Returns 0 and sets error on failure.
int32_t write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// What a file is, from its first bytes.
enum PackFileType : int32_t {
    PACK_FILE_UNKNOWN = 0,
    PACK_FILE_PNG = 1,
    PACK_FILE_WAVE = 2,
    PACK_FILE_OGG = 3,
};

PackFileType pack_file_type(const uint8_t* bytes, size_t size);

// How loud a sound is, all in dB of full scale (-infinity for silence): the largest sample, the RMS
// over every sample, the larger of the channels' mean values (a constant offset), and the loudness:
// the ear-weighted mean square summed over the channels (a +4 dB shelf above about 1.5 kHz and a
// high pass at about 38 Hz, so that an offset counts for nothing), ungated, on the scale of
// broadcast loudness meters. Full scale is 1 for float samples and 32768 for 16-bit ones.
// How bright it is: the share of its energy at bright_hz and above (what small speakers still
// play), and its spectral centroid, both from the power spectrum summed over the channels (0 for
// silence).
struct SoundLevels {
    float peak_db, rms_db, offset_db, loudness;
    float bright_share, centroid_hz;
};

constexpr float bright_hz = 2000.0f;

SoundLevels measure_sound(const float* samples, int32_t frames, int32_t channels);
SoundLevels measure_pcm16(const int16_t* samples, int32_t frames, int32_t channels);

// What a listener would hear of a capture of the game's mixed output (16-bit, pack_sample_rate):
// its levels as above, its integrated loudness in LUFS (the same weighting over blocks of 400 ms
// every 100 ms, gated at -70 LUFS and then 10 LU below the mean of the blocks that passed; -infinity
// for a capture shorter than one block or silent throughout), the samples at full scale (+32767 or
// -32767 and below: where the mix has clipped) and the bursts they come in (clipped frames less than
// clip_burst_gap_seconds apart belong to one burst).
struct CaptureLevels {
    SoundLevels levels;
    float integrated_lufs;
    int64_t clipped_samples;
    int32_t clip_bursts;
};

constexpr float clip_burst_gap_seconds = 0.1f;

CaptureLevels measure_capture(const int16_t* samples, int32_t frames, int32_t channels);

// Decoded facts about one entry, or why it does not decode.
struct EntryFacts {
    int32_t ok;
    int32_t width, height;        // images
    int32_t channels, frames;     // sounds
    int32_t sample_rate;          // sounds; the game ignores it but plays everything at pack_sample_rate
    SoundLevels levels;           // sounds that load
    std::string problem;          // set when ok is 0
};

// Decodes an image payload (PNG) fully and reports its size.
EntryFacts image_facts(const uint8_t* payload, size_t size);

// The samples of a RIFF/WAVE file read as the game reads a wave entry, into pcm with their channel
// count. Returns 0 and sets problem when it does not load (pcm then stays empty), or when it is not
// 16-bit PCM at pack_sample_rate (pcm then holds the samples).
int32_t read_wave_pcm(const uint8_t* bytes, size_t size, std::vector<int16_t>* pcm, int32_t* channels,
                      std::string* problem);

// Reads a sound entry's kind and payload the way the game does, and reports its channels and frames.
// Ogg payloads are decoded fully.
EntryFacts sound_facts(uint8_t kind, const uint8_t* payload, size_t size);

// The pack's table, read as the game reads it: bytes 0 .. 7 are not looked at. Returns 0 and sets
// problem when the file is too short for the table, or an offset decreases or runs past the end.
int32_t check_pack_layout(const std::vector<uint8_t>& pack, std::string* problem);

// Says what bytes 0 .. 7 hold: the four header bytes (quoted, unprintable ones as \xNN) and the
// little-endian number after them. Returns 1 when they are this project's magic and format version,
// 0 otherwise (description then says so, and that the game ignores them).
int32_t describe_pack_header(const std::vector<uint8_t>& pack, std::string* description);

// One entry of a pack whose layout is sound: its table position, kind byte and payload.
struct PackedEntry {
    int32_t position;
    uint8_t kind;
    const uint8_t* payload;
    size_t size;                  // payload bytes, without the kind byte
    size_t entry_bytes;           // with it
};

// Entry of table position p (2 .. 50) of a pack that passed check_pack_layout. An empty entry has
// no kind byte: kind 0 and no payload.
PackedEntry packed_entry(const std::vector<uint8_t>& pack, int32_t position);

// Reads a manifest: one line per slot, "SLOT PATH", where PATH is a PNG (bitmap slot 0 .. 8) or a
// WAV or Ogg Vorbis file (sound slot 0 .. 39), relative to the manifest's folder; '#' starts a comment.
// Every file is read and checked (it must decode; sounds must be 16-bit and at pack_sample_rate,
// mono or stereo). Slots the manifest leaves out get a blank image or a silent wave, and their names
// go to filled_in. Returns 0 with one line per fault in error when anything is wrong.
int32_t read_manifest(const std::string& path, PackContents* contents, std::string* filled_in,
                      std::string* error);

// The contact sheet that klonvara-pack draws: every picture of a pack drawn by the game's renderer
// at the sizes and over the backgrounds the game draws it on, one labelled band of rows per picture
// slot; the capsules also as seen with each colour-vision deficiency. Pictures that do not decode leave their places empty and are named in problems (one line
// each). Returns 0 when no PNG could be made. The game's state and picture slots are used while it
// draws and left empty after.
struct SheetRegion {
    int32_t x, y, width, height;   // pixels, the picture's top row is 0
};

// The ways of seeing colour the sheet shows the capsules in: as drawn, and through a simulation of
// the three common deficiencies (the red, green and blue cones missing).
enum Vision : int32_t {
    VISION_NORMAL = 0,
    VISION_PROTANOPIA = 1,
    VISION_DEUTERANOPIA = 2,
    VISION_TRITANOPIA = 3,
};
constexpr int32_t vision_count = 4;

// A 0xRRGGBB colour as seen with the given vision (a full deficiency, applied in linear light).
uint32_t seen_colour(uint32_t colour, Vision vision);
const char* vision_name(Vision vision);

// How the capsules read, from the icons of a pack. Contrast is the ratio of relative luminances
// ((L1 + 0.05) / (L2 + 0.05)); the colour difference is CIE76 (Euclidean in L*a*b*).
// - edge_contrast: per icon slot (0 for the logo slots), the worst over every background a capsule
//   falls over (each mode's arena and every colour of the shield glow behind a capsule above the
//   paddle) of the best of each outer pixel and the two inside it: the capsule's outline. 0 for a
//   blank icon.
// - kind_difference: per vision, the smallest difference between the main colour (the commonest
//   opaque one that is not grey) of a helpful capsule's icon and that of a harmful one.
struct CapsuleReadings {
    float edge_contrast[bitmap_slot_count];
    float kind_difference[vision_count];
};

int32_t contact_sheet_png(const std::vector<uint8_t>& pack, std::vector<uint8_t>* png,
                          SheetRegion regions[bitmap_slot_count], std::string* problems,
                          CapsuleReadings* readings);
