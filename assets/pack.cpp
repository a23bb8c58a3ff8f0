// Reading the asset pack file whole, checking its offset table and finding its entries; and how every asset check says why it refuses.
#include "assets/assets.h"

#include "platform/system.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// A pack goes through three steps here: read_asset_pack brings the file into one heap block,
// check_asset_pack judges its offset table, and read_asset_entry turns a table position into a
// pointer into that same block, copying nothing. Entries are therefore valid only until
// free_asset_pack. The entry reader makes its own bounds tests, so it does not rely on the check
// having run.
AssetPack asset_pack = {};

int32_t refuse(char* error, size_t capacity, const char* format, ...) {
    if (error && capacity > 0) {
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(error, capacity, format, arguments);
        va_end(arguments);
    }
    return 0;
}

int32_t read_asset_pack(const char* path, AssetPack* pack, char* error, size_t error_capacity) {
    // Emptied before anything can fail, so each refusal below leaves an empty pack. A block the
    // pack already held is not freed here; the caller must do that first.
    pack->bytes = nullptr;
    pack->size = 0;
    char reason[200] = "";
    int64_t size = measure_file(path, reason, sizeof reason);
    if (size == -1) {
        return refuse(error, error_capacity, "the asset pack %s is missing or cannot be opened (%s)", path, reason);
    }
    if (size < 0) {
        return refuse(error, error_capacity, "the asset pack %s cannot be read", path);
    }
    if (size > (int64_t)UINT32_MAX) {
        return refuse(error, error_capacity, "the asset pack %s is too large (%lld bytes)", path, (long long)size);
    }
    // malloc(0) may return null, which would look like lack of memory. An empty file thus reads
    // successfully and is left for check_asset_pack to refuse as too short.
    uint8_t* bytes = (uint8_t*)malloc(size > 0 ? (size_t)size : 1);
    if (!bytes) {
        return refuse(error, error_capacity, "no memory to read the asset pack %s (%lld bytes)", path, (long long)size);
    }
    int64_t got = read_file_into(path, bytes, (size_t)size);
    if (got != size) {
        free(bytes);
        return refuse(error, error_capacity, "the asset pack %s cannot be read (%lld of %lld bytes read)",
                      path, (long long)(got > 0 ? got : 0), (long long)size);
    }
    pack->bytes = bytes;
    pack->size = (uint32_t)size;
    return 1;
}

void free_asset_pack(AssetPack* pack) {
    free(pack->bytes);
    pack->bytes = nullptr;
    pack->size = 0;
}

static uint32_t table_offset(const uint8_t* bytes, int32_t position) {
    // Position 11, the first sound, is read at byte 44. Callers first make sure the file holds all
    // 208 table bytes.
    return read_le32(bytes + 4 * position);
}

// What an offset of the table starts, in the words a maintainer looks for in the pack's manifest.
static void describe_position(int32_t position, char* out, size_t capacity) {
    if (position < pack_first_sound_position) {
        snprintf(out, capacity, "image slot %d", (int)(position - pack_first_image_position));
    } else if (position < pack_end_position) {
        snprintf(out, capacity, "sound slot %d", (int)(position - pack_first_sound_position));
    } else {
        snprintf(out, capacity, "the end of the last entry");
    }
}

int32_t check_asset_pack(const uint8_t* bytes, uint32_t size, char* error, size_t error_capacity) {
    if (size < (uint32_t)pack_table_bytes) {
        return refuse(error, error_capacity, "it is %u bytes long, too short for its %d-byte offset table",
                      (unsigned)size, (int)pack_table_bytes);
    }
    char name[40];
    for (int32_t p = pack_first_image_position; p <= pack_end_position; p++) {
        uint32_t offset = table_offset(bytes, p);
        describe_position(p, name, sizeof name);
        // An offset equal to size passes: it is where the last entry ends, or where empty entries
        // at the tail start.
        if (offset > size) {
            return refuse(error, error_capacity, "the offset of %s (%u) is past the end of the file (%u bytes)",
                          name, (unsigned)offset, (unsigned)size);
        }
        // The first image offset has no predecessor in the table. Equal neighbours pass, since
        // they mark an empty entry.
        if (p > pack_first_image_position) {
            uint32_t previous = table_offset(bytes, p - 1);
            if (offset < previous) {
                char previous_name[40];
                describe_position(p - 1, previous_name, sizeof previous_name);
                return refuse(error, error_capacity, "the offset of %s (%u) is before the offset of %s (%u)",
                              name, (unsigned)offset, previous_name, (unsigned)previous);
            }
        }
    }
    return 1;
}

int32_t read_asset_entry(const uint8_t* bytes, uint32_t size, int32_t position, AssetEntry* out) {
    out->kind = 0;
    out->payload = nullptr;
    out->length = 0;
    if (!bytes || size < (uint32_t)pack_table_bytes) return 0;
    // The end position is excluded because an entry needs the offset after its own.
    if (position < pack_first_image_position || position >= pack_end_position) return 0;
    uint32_t start = table_offset(bytes, position);
    uint32_t end = table_offset(bytes, position + 1);
    // With start below end and end within size, the kind byte exists. Offsets 300 and 310 give the
    // kind at 300 and 9 payload bytes from 301; 300 and 301 give a kind with length 0, still a
    // success.
    if (end > size || start >= end) return 0;
    out->kind = bytes[start];
    out->payload = bytes + start + 1;
    out->length = end - start - 1;
    return 1;
}
