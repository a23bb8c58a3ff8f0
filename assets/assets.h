// The asset pack: its format, and the tables of images and sounds loaded from it at start-up.
#pragma once

#include "audio/audio.h"
#include "render/render.h"

constexpr int32_t bitmap_slot_count = 9;
constexpr int32_t sound_slot_count = 40;

// Pack layout: bytes 0..7 a magic and version (not read by the game), then 50 little-endian offsets at
// table positions 2..51 (position p at byte 4p): images 2..10, sounds 11..50, and 51 the end of the last entry.
constexpr int32_t pack_first_image_position = 2;
constexpr int32_t pack_first_sound_position = 11;
constexpr int32_t pack_end_position = 51;
constexpr int32_t pack_table_bytes = 4 * (pack_end_position + 1);

// What this project writes into bytes 0..7: the magic, then a little-endian format version.
constexpr char pack_magic[4] = {'K', 'L', 'V', 'P'};
constexpr uint32_t pack_format_version = 1;

// Kind byte in front of a sound entry's payload.
enum AssetKind : uint8_t {
    ASSET_KIND_WAVE = 1,
    ASSET_KIND_OGG = 2,
};

extern Bitmap bitmap_slots[bitmap_slot_count];
extern Sound sound_slots[sound_slot_count];

// The little-endian 32-bit number in the four bytes at at (the pack's offsets, the wave chunks' sizes, the
// Vorbis identification header's fields).
inline uint32_t read_le32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
}

// Writes why a file is refused into error, formatted as by printf (nothing when error is null or
// capacity 0), and returns 0: the one way every check and reader here says why it refuses.
int32_t refuse(char* error, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---------------------------------------------------------------------------
// The pack file

// The whole pack file in one allocation, kept for the whole run: wave sounds play from it in place.
struct AssetPack {
    uint8_t* bytes;
    uint32_t size;
};

// The game's pack, read by load_game_assets.
extern AssetPack asset_pack;

// Reads the whole file at path in one read into one allocation. Returns 1 on success; 0 with a message
// naming the file and what is wrong (missing, unreadable, too large) in error, pack left empty.
int32_t read_asset_pack(const char* path, AssetPack* pack, char* error, size_t error_capacity);

// Frees what read_asset_pack allocated and empties pack. Tools and tests; the game keeps its pack.
void free_asset_pack(AssetPack* pack);

// Checks the layout: the file holds its offset table, and the 50 offsets never decrease and never
// run past the end. Returns 1 when the pack can be loaded; 0 with a message saying which offset is
// wrong (by slot) in error. Entries themselves are not examined: a bad entry only empties its slot.
int32_t check_asset_pack(const uint8_t* bytes, uint32_t size, char* error, size_t error_capacity);

// One entry of a pack: its kind byte and the payload behind it.
struct AssetEntry {
    uint8_t kind;
    const uint8_t* payload;
    uint32_t length;   // payload bytes, without the kind byte
};

// The entry at table position 2 .. 50 (images 2 .. 10, sounds 11 .. 50). Returns 0 when the entry
// is empty (length 0, not even a kind byte) or its offsets do not lie within the pack; safe on any
// bytes, checked or not.
int32_t read_asset_entry(const uint8_t* bytes, uint32_t size, int32_t position, AssetEntry* out);

// ---------------------------------------------------------------------------
// Entries

// The samples of a RIFF/WAVE payload, as found in place. data may lie at an odd address.
struct WaveSamples {
    int32_t channels;       // from the "fmt " chunk
    int32_t sample_count;   // frames: data bytes / (channels × 2); a partial last frame is dropped
    const uint8_t* data;    // the "data" chunk's body inside the payload
    uint32_t data_bytes;
};

// Walks the chunks of a wave payload (any order; bodies padded to even length; a later chunk
// replaces an earlier one of the same id). Returns 1 for a playable sound: a "fmt " chunk giving 1 or
// 2 channels and a "data" chunk of 1 .. max_sound_frames frames, every chunk inside the payload.
// Otherwise 0 and the reason in error (error may be null). Format tag, rate and bit depth are not
// read.
int32_t parse_wave(const uint8_t* payload, uint32_t length, WaveSamples* out, char* error,
                   size_t error_capacity);

// Rewrites count pixels stored as the bytes R, G, B, A into words 0xAARRGGBB, in place.
void repack_rgba_pixels(uint32_t* pixels, int32_t count);

// The largest picture a pack may hold: no side longer than this, and no more pixels than that in all.
// A logo strip drawn across a 4320-line screen needs about 2,500 pixels of width.
constexpr int32_t max_picture_side = 4096;
constexpr int64_t max_picture_pixels = 4096 * 1024;

// Checks a PNG payload before the decoder sees it, for any bytes: the signature, then chunks that
// lie back to back within the payload (each length below 2^31), the first an IHDR of 13 bytes with
// a size of 1 .. max_picture_side a side and at most max_picture_pixels, a bit depth and colour
// type the format allows, and image data present, the first data chunk not empty (later ones may
// be). Returns 1 when the decoder may be given it; otherwise 0 and the reason in error (error may
// be null). Any thread.
int32_t check_png(const uint8_t* payload, uint32_t length, char* error, size_t error_capacity);

// Decodes a PNG payload into out: 0xAARRGGBB pixels, the picture's bottom row first, memory from the
// decoder. Returns 1 on success; 0 leaves out zero (a bitmap without pixels is never drawn). A
// payload that check_png refuses never reaches the decoder, and the decoder is never granted more
// memory than the largest picture needs. Any thread.
int32_t decode_png(const uint8_t* payload, uint32_t length, Bitmap* out);

// Frees the pixels decode_png made and zeroes the bitmap.
void free_bitmap_pixels(Bitmap* bitmap);

// The most frames an Ogg sound may decode to per byte of its file, besides max_sound_frames (long
// silence from an ordinary encoder comes to about half of it), so a decode costs at most in
// proportion to the bytes it is given.
constexpr uint64_t ogg_frames_per_byte = 1024;

// What check_ogg_vorbis found in a payload it accepts.
struct OggVorbisLayout {
    int32_t channels;       // 1 or 2
    int32_t sample_rate;
    int32_t short_block;    // samples in a short block (64 .. 8192)
    int32_t long_block;     // samples in a long block (short_block .. 8192)
    int32_t audio_packets;  // packets after the three headers
    int32_t most_frames;    // the most frames those packets can decode to: each packet's frames
                            // by its block and window flags, none for the first; less than a long
                            // block more than a whole decode gives
};

// Checks an Ogg Vorbis payload before the decoder sees it, for any bytes: its pages lie whole within
// the payload and chain their packets properly; the identification, comment and setup headers hold
// every field the decoder reads, each count and length within its packet and the format's limits
// (1 or 2 channels, a nonzero rate, block sizes 2^6 .. 2^13, codebooks, floors, residues, mappings
// and modes that refer only to what exists); and the sound packets can decode to no more than
// max_sound_frames nor ogg_frames_per_byte per byte. Returns 1 when the decoder may be given it;
// otherwise 0 and the reason in error (error may be null). Reads nothing outside the payload.
// Any thread.
int32_t check_ogg_vorbis(const uint8_t* payload, uint32_t length, OggVorbisLayout* out, char* error,
                         size_t error_capacity);

// Decodes a whole Ogg Vorbis payload into interleaved 16-bit samples (one allocation, freed with
// free_sound_samples) with plain stores into out; sample_rate (may be null) gets the file's rate,
// which the game ignores. Samples are the decoder's floats rounded as its own 16-bit output rounds
// them, saturated. Returns 1 for a playable sound (1 or 2 channels, at least one frame); 0 leaves
// out zero. A payload that check_ogg_vorbis refuses never reaches the decoder. Any thread.
int32_t decode_ogg(const uint8_t* payload, uint32_t length, Sound* out, int32_t* sample_rate);

// The job that decodes one Ogg sound on the job queue in pieces, so it can play from its first
// seconds on: data is the payload, size its length in bytes, destination the Sound slot, whose
// decoding the caller set to 1 before pushing the job. After each of the decoder's blocks the slot's
// sample_count grows (release order); after the first, channels and then samples are published. At
// the end decoding becomes 0 (release order). The frames are exactly decode_ogg's. A payload refused
// at once leaves the slot empty for good and marked failed; a stream that breaks its layout part-way (no whole decode
// takes it) keeps the frames published before. The samples take room for every frame the check
// allows, never shrunk (the mixer may be reading them); what lies past the end is never touched.
// On a queue with workers (or none) the job decodes the whole sound. On a queue without workers,
// served between frames by run_next_job, a job for one of sound_slots decodes about one second of
// the sound and pushes itself again with the same values until the end (the rest in one job when the
// ring is full), its decoder kept in static storage for the slot; a slot has one decode at a time.
void decode_ogg_job(WorkQueue* queue, void* data, size_t size, void* destination);

// Marks a sound slot failed for good (with release order): its samples will never come.
void mark_sound_failed(Sound* slot);

// Frees samples that decode_ogg made and zeroes the sound.
void free_sound_samples(Sound* sound);

// ---------------------------------------------------------------------------
// Start-up loading

// The most the Ogg sounds of one pack may decode to together, in bytes of 16-bit samples: 256 MiB,
// five times the shipped pack's two pieces of music (47 MB) and room for four stereo pieces as long
// as a voice plays. A pack of small files that each decode to minutes cannot take more at start-up.
constexpr uint64_t max_pack_decoded_bytes = 256ull << 20;

// Fills sound_slots and bitmap_slots from a pack (safe on any bytes): sound entries in slot order,
// waves parsed on this thread, one decode_ogg_job pushed per Ogg entry without waiting (run at once
// when queue is null; push_work runs a job on this thread when the ring is full, so every Ogg is
// decoded); then the images, decoded on this thread. A wave whose samples lie at an odd address is
// copied once into memory of its own, so the mixer reads aligned samples. A bad entry leaves its slot
// empty (marked failed) and the rest loads. The Ogg sounds share decode_budget bytes of samples in
// slot order, each taking what its check says it may decode to: one that does not fit in what is
// left stays empty like a refused entry, and later ones that fit still load (tests pass smaller
// budgets). The bytes must outlive the slots. Main thread.
void load_asset_pack(const uint8_t* bytes, uint32_t size, WorkQueue* queue,
                     uint64_t decode_budget = max_pack_decoded_bytes);

// The game's start-up step: reads game_files.pack into asset_pack and checks it;
// a missing, unreadable or damaged pack stops the game through fatal_error with a message naming the
// file. Then loads it with job_queue. Ogg slots fill in later, as their jobs finish. Main thread.
void load_game_assets();

// Frees everything load_asset_pack made and empties every slot. Only once no decoding job is still
// running (wait_for_queue_idle) and no voice plays a slot. Tools and tests; the game never unloads.
void unload_asset_pack();
