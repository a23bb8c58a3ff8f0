// Decoding the pack's Ogg Vorbis sounds, on the job queue's workers at start-up.
#include "assets/assets.h"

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

int32_t decode_ogg(const uint8_t* payload, uint32_t length, Sound* out, int32_t* sample_rate) {
    memset(out, 0, sizeof *out);
    if (sample_rate) *sample_rate = 0;
    if (!payload || length == 0 || length > (uint32_t)INT_MAX) return 0;
    OggVorbisLayout layout;
    if (!check_ogg_vorbis(payload, length, &layout, nullptr, 0)) return 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(payload, (int)length, nullptr, nullptr);
    if (!decoder) return 0;
    // The check bounds the frames, so the samples take one allocation of that size, shrunk after.
    int32_t channels = layout.channels;
    int16_t* samples = (int16_t*)malloc((size_t)layout.most_frames * (size_t)channels * sizeof(int16_t) + 1);
    int64_t frames = 0;
    int32_t within_bound = 1;
    while (samples) {
        int decoded_channels = 0;
        float** block = nullptr;
        int count = stb_vorbis_get_frame_float(decoder, &decoded_channels, &block);
        if (count <= 0) break;
        if (decoded_channels != channels || frames + count > layout.most_frames) {
            within_bound = 0;
            break;
        }
        int16_t* to = samples + frames * channels;
        for (int i = 0; i < count; i++) {
            for (int32_t c = 0; c < channels; c++) *to++ = sample_from_float(block[c][i]);
        }
        frames += count;
    }
    stb_vorbis_close(decoder);
    // A sound with samples always has a frame.
    if (!samples || !within_bound || frames < 1) {
        free(samples);
        return 0;
    }
    int16_t* fitted = (int16_t*)realloc(samples, (size_t)frames * (size_t)channels * sizeof(int16_t));
    out->sample_count = (int32_t)frames;
    out->channels = channels;
    out->samples = fitted ? fitted : samples;
    if (sample_rate) *sample_rate = layout.sample_rate;
    return 1;
}

void decode_ogg_job(WorkQueue* queue, void* data, size_t size, void* destination) {
    (void)queue;
    Sound* slot = (Sound*)destination;
    Sound decoded;
    uint32_t length = size > UINT32_MAX ? 0 : (uint32_t)size;
    if (!decode_ogg((const uint8_t*)data, length, &decoded, nullptr)) {
        mark_sound_failed(slot);
        return;
    }
    slot->sample_count = decoded.sample_count;
    slot->channels = decoded.channels;
    __atomic_store_n(&slot->samples, decoded.samples, __ATOMIC_RELEASE);
}

void free_sound_samples(Sound* sound) {
    free(sound->samples);
    memset(sound, 0, sizeof *sound);
}
