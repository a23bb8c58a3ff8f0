// Decoding the pack's Ogg Vorbis sounds on the job queue at start-up, in slices where it has no workers.
#include "assets/assets.h"
#include "platform/system.h"

#include <stdlib.h>
#include <string.h>
#include <limits.h>

// The decoder fills a global CRC table at the start of every file; two workers decoding at once would
// both write it (the same values, but still a data race). The definition "crc32_init(void)" becomes
// crc32_fill_table and the call "crc32_init()" becomes crc32_fill_table_once, which fills it once.
static void crc32_fill_table(void);
static void crc32_fill_table_once() {
    static const int32_t filled = (crc32_fill_table(), 1);   // initialised once, thread-safely
    (void)filled;
}
#define crc32_init(...) crc32_init_pick_##__VA_ARGS__
#define crc32_init_pick_void crc32_fill_table(void)
#define crc32_init_pick_ crc32_fill_table_once()
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_vorbis.h>
#pragma GCC diagnostic pop

// One decoded sample as a 16-bit value, by the decoder's own rule: rounded to the nearest 1/32768
// (ties to even: adding 384 leaves a float whose last mantissa bit is worth 2^-15), then saturated.
// The decoder reads that sum's bits as an integer, which overflows for samples below -384 (only a
// damaged file makes them); here every float, NaN included, gives a value.
static int16_t sample_from_float(float value) {
    if (!(value > -1.0f)) return value != value ? 0 : -32768;
    if (value >= 1.0f) return 32767;
    float rounded = (value + 384.0f) - 384.0f;
    int32_t sample = (int32_t)(rounded * 32768.0f);
    return (int16_t)(sample > 32767 ? 32767 : sample);
}

// A payload being decoded frame block by frame block, into room for every frame the check allows.
struct OggDecode {
    stb_vorbis* decoder;
    int16_t* samples;
    int64_t frames;        // decoded so far
    int64_t most_frames;   // the check's bound
    int32_t channels;
    int32_t sample_rate;
};

// Checks the payload and opens the decoder. Returns 0, with nothing left open, for a payload the
// check refuses or the decoder cannot open, or when the room cannot be had.
static int32_t open_decode(const uint8_t* payload, uint32_t length, OggDecode* d) {
    memset(d, 0, sizeof *d);
    if (!payload || length == 0 || length > (uint32_t)INT_MAX) return 0;
    OggVorbisLayout layout;
    if (!check_ogg_vorbis(payload, length, &layout, nullptr, 0)) return 0;
    d->decoder = stb_vorbis_open_memory(payload, (int)length, nullptr, nullptr);
    if (!d->decoder) return 0;
    // The check bounds the frames, so the samples take one allocation of that size.
    d->channels = layout.channels;
    d->most_frames = layout.most_frames;
    d->sample_rate = layout.sample_rate;
    d->samples = (int16_t*)malloc((size_t)layout.most_frames * (size_t)layout.channels * sizeof(int16_t) + 1);
    if (d->samples) return 1;
    stb_vorbis_close(d->decoder);
    d->decoder = nullptr;
    return 0;
}

// Decodes the next block of frames. Returns 1 when it added frames, 0 at the end of the sound, -1
// when the stream broke its own layout (its channel count changed, or more frames than the bound).
static int32_t decode_next_block(OggDecode* d) {
    int decoded_channels = 0;
    float** block = nullptr;
    int count = stb_vorbis_get_frame_float(d->decoder, &decoded_channels, &block);
    if (count <= 0) return 0;
    if (decoded_channels != d->channels || d->frames + count > d->most_frames) return -1;
    int16_t* to = d->samples + d->frames * d->channels;
    for (int i = 0; i < count; i++) {
        for (int32_t c = 0; c < d->channels; c++) *to++ = sample_from_float(block[c][i]);
    }
    d->frames += count;
    return 1;
}

int32_t decode_ogg(const uint8_t* payload, uint32_t length, Sound* out, int32_t* sample_rate) {
    *out = Sound{};
    if (sample_rate) *sample_rate = 0;
    OggDecode d;
    if (!open_decode(payload, length, &d)) return 0;
    int32_t result;
    do {
        result = decode_next_block(&d);
    } while (result > 0);
    stb_vorbis_close(d.decoder);
    // A sound with samples always has a frame.
    if (result < 0 || d.frames < 1) {
        free(d.samples);
        return 0;
    }
    int16_t* fitted = (int16_t*)realloc(d.samples, (size_t)d.frames * (size_t)d.channels * sizeof(int16_t));
    out->sample_count = (int32_t)d.frames;
    out->channels = d.channels;
    out->samples = fitted ? fitted : d.samples;
    if (sample_rate) *sample_rate = d.sample_rate;
    return 1;
}

// Decodes blocks into the slot, publishing each, until the sound ends or at least frames_wanted
// more frames have come. Returns 1 when it stopped with the sound not yet at its end.
static int32_t decode_into_slot(OggDecode* d, Sound* slot, int64_t frames_wanted) {
    int64_t start = d->frames;
    while (decode_next_block(d) > 0) {
        // Each block's frames are the sound's for good: the count grows, the samples come once.
        __atomic_store_n(&slot->sample_count, (int32_t)d->frames, __ATOMIC_RELEASE);
        if (!slot->samples) {
            slot->channels = d->channels;
            __atomic_store_n(&slot->samples, d->samples, __ATOMIC_RELEASE);
        }
        if (d->frames - start >= frames_wanted) return 1;
    }
    return 0;
}

// Ends a decode, opened or not: the slot keeps what was published, or is marked failed.
static void finish_slot_decode(OggDecode* d, Sound* slot) {
    if (d->decoder) {
        stb_vorbis_close(d->decoder);
        // The room stays as it is (the mixer may be reading it); the pages past the end are never
        // touched. A stream that breaks its layout part-way keeps what was decoded before.
        if (!slot->samples) free(d->samples);
    }
    *d = OggDecode{};
    if (!slot->samples) mark_sound_failed(slot);
    __atomic_store_n(&slot->decoding, 0, __ATOMIC_RELEASE);
}

// A queue without workers is served between frames on the frame's own thread (the page), so a
// decode there runs a slice at a time: about a second of the sound (some 3 ms of decoding in the
// page), then the job pushes itself again. Its decoder waits here, one per sound slot, between slices.
static OggDecode slice_decodes[sound_slot_count];

static OggDecode* slice_decode_for(const WorkQueue* queue, const Sound* slot) {
    if (!queue || queue->workers > 0) return nullptr;
    uintptr_t first = (uintptr_t)&sound_slots[0], at = (uintptr_t)slot;
    if (at < first || at >= (uintptr_t)&sound_slots[sound_slot_count]) return nullptr;
    return &slice_decodes[(at - first) / sizeof(Sound)];
}

// push_work runs a job at once when the ring is full; a slice would then nest in the one before it.
static int32_t ring_has_room(const WorkQueue* queue) {
    return (queue->write_index + 1) % work_queue_entries != __atomic_load_n(&queue->read_index, __ATOMIC_ACQUIRE);
}

void decode_ogg_job(WorkQueue* queue, void* data, size_t size, void* destination) {
    Sound* slot = (Sound*)destination;
    OggDecode whole;
    OggDecode* sliced = slice_decode_for(queue, slot);
    OggDecode* d = sliced ? sliced : &whole;
    // A slice after the first finds its decoder open.
    if (!sliced || !sliced->decoder) {
        uint32_t length = size > UINT32_MAX ? 0 : (uint32_t)size;
        if (!open_decode((const uint8_t*)data, length, d)) {
            finish_slot_decode(d, slot);
            return;
        }
    }
    if (!sliced) {
        decode_into_slot(d, slot, INT64_MAX);
    } else {
        // A second of the sound's frames a slice.
        while (decode_into_slot(d, slot, d->sample_rate)) {
            if (ring_has_room(queue)) {
                push_work(queue, decode_ogg_job, data, size, destination);
                return;
            }
        }
    }
    finish_slot_decode(d, slot);
}

void free_sound_samples(Sound* sound) {
    free(sound->samples);
    *sound = Sound{};
}
