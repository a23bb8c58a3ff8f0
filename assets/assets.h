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
