// Fuzz target: a pack's offset table, checked as the game checks it, and every entry found through it.
#include "assets/assets.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    char error[300];
    int32_t sound = check_asset_pack(data, (uint32_t)size, error, sizeof error);
    uint64_t entry_bytes = 0;
    for (int32_t p = pack_first_image_position; p < pack_end_position; p++) {
        AssetEntry entry;
        if (!read_asset_entry(data, (uint32_t)size, p, &entry)) continue;
        fuzz_expect(entry.payload > data && entry.payload + entry.length <= data + size,
                    "an entry lies within the pack, behind its kind byte");
        entry_bytes += 1 + (uint64_t)entry.length;
    }
    // Entries of a sound table follow each other without overlapping (the first may overlap the table).
    if (sound) fuzz_expect(entry_bytes <= size, "entries of a sound pack do not overlap");
    return 0;
}
