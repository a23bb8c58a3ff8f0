// Start-up loading: the image and sound slots filled from the asset pack.
#include "assets/assets.h"

#include "platform/game_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Bitmap bitmap_slots[bitmap_slot_count];
Sound sound_slots[sound_slot_count];

// Slots whose samples are memory of their own (decoded Ogg, or a wave copied to align it) rather
// than bytes of the pack; only unload_asset_pack needs to know.
static int32_t sound_slot_owns_samples[sound_slot_count];

// Sets a slot the mixer may already be looking at: samples goes last, with release order.
static void publish_sound(Sound* slot, int32_t sample_count, int32_t channels, int16_t* samples) {
    slot->sample_count = sample_count;
    slot->channels = channels;
    __atomic_store_n(&slot->samples, samples, __ATOMIC_RELEASE);
}

// Marks a slot that will never have samples, so that a voice following one on it does not wait.
void mark_sound_failed(Sound* slot) { __atomic_store_n(&slot->failed, 1, __ATOMIC_RELEASE); }

// Waves play in place from the pack (little-endian 16-bit, as both targets are). Samples at an odd address (the pack does not promise even
// offsets) would be misaligned 16-bit reads for the mixer, so those are copied once, here at start-up.
static int32_t load_wave(Sound* slot, int32_t s, const uint8_t* payload, uint32_t length) {
    WaveSamples wave;
    if (!parse_wave(payload, length, &wave, nullptr, 0)) return 0;
    size_t bytes = (size_t)wave.sample_count * (size_t)wave.channels * 2;
    int16_t* samples;
    if (((uintptr_t)wave.data & 1) == 0) {
        samples = (int16_t*)(uintptr_t)wave.data;
    } else {
        samples = (int16_t*)malloc(bytes);
        if (!samples) return 0;
        memcpy(samples, wave.data, bytes);
        sound_slot_owns_samples[s] = 1;
    }
    publish_sound(slot, wave.sample_count, wave.channels, samples);
    return 1;
}

// Takes what an Ogg sound may decode to, as its check counts it, from what the pack has left. 0 when
// the check refuses it or it does not fit: its slot stays empty.
static int32_t spend_decode_budget(const AssetEntry& entry, uint64_t* budget_left) {
    OggVorbisLayout layout;
    if (!check_ogg_vorbis(entry.payload, entry.length, &layout, nullptr, 0)) return 0;
    uint64_t bytes = (uint64_t)layout.most_frames * (uint64_t)layout.channels * sizeof(int16_t);
    if (bytes > *budget_left) return 0;
    *budget_left -= bytes;
    return 1;
}

void load_asset_pack(const uint8_t* bytes, uint32_t size, WorkQueue* queue, uint64_t decode_budget) {
    uint64_t budget_left = decode_budget;
    for (int32_t s = 0; s < sound_slot_count; s++) {
        AssetEntry entry;
        Sound* slot = &sound_slots[s];
        int32_t coming = 0;   // samples now, or from a decoding job that may still fail
        if (!read_asset_entry(bytes, size, pack_first_sound_position + s, &entry)) {
        } else if (entry.kind == ASSET_KIND_WAVE) {
            coming = load_wave(slot, s, entry.payload, entry.length);
        } else if (entry.kind == ASSET_KIND_OGG && spend_decode_budget(entry, &budget_left)) {
            sound_slot_owns_samples[s] = 1;
            __atomic_store_n(&slot->decoding, 1, __ATOMIC_RELAXED);   // published by the push
            coming = 1;
            push_work(queue, decode_ogg_job, (void*)(uintptr_t)entry.payload, entry.length, slot);
        }
        if (!coming) mark_sound_failed(slot);
    }
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        AssetEntry entry;
        if (!read_asset_entry(bytes, size, pack_first_image_position + b, &entry)) continue;
        decode_png(entry.payload, entry.length, &bitmap_slots[b]);
    }
}

void load_game_assets() {
    const char* path = game_files.pack;
    if (!path[0]) fatal_error("the path of the asset pack is too long for this system");
    char problem[1600];
    if (!read_asset_pack(path, &asset_pack, problem, sizeof problem)) fatal_error(problem);
    char reason[300];
    if (!check_asset_pack(asset_pack.bytes, asset_pack.size, reason, sizeof reason)) {
        snprintf(problem, sizeof problem, "the asset pack %s is damaged: %s", path, reason);
        fatal_error(problem);
    }
    load_asset_pack(asset_pack.bytes, asset_pack.size, job_queue);
}

void unload_asset_pack() {
    for (int32_t s = 0; s < sound_slot_count; s++) {
        if (sound_slot_owns_samples[s]) free(sound_slots[s].samples);
        sound_slot_owns_samples[s] = 0;
        sound_slots[s] = Sound{};
    }
    for (int32_t b = 0; b < bitmap_slot_count; b++) free_bitmap_pixels(&bitmap_slots[b]);
}
