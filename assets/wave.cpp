// The walk over a RIFF/WAVE payload's chunks that finds a sound's channel count and samples.
#include "assets/assets.h"

#include <string.h>

// The 12-byte header (RIFF, size R, WAVE) is not examined beyond R: the chunks lie in bytes 12 to
// 8 + R, and nothing is ever read past the payload whatever R and the chunk sizes say.
int32_t parse_wave(const uint8_t* payload, uint32_t length, WaveSamples* out, char* error,
                   size_t error_capacity) {
    memset(out, 0, sizeof *out);
    if (length < 12) return refuse(error, error_capacity, "shorter than a wave header");
    uint64_t area_end = 8 + (uint64_t)read_le32(payload + 4);
    if (area_end > length) area_end = length;

    const uint8_t* format = nullptr;
    uint32_t format_bytes = 0;
    const uint8_t* data = nullptr;
    uint32_t data_bytes = 0;
    uint64_t at = 12;
    while (at + 8 <= area_end) {
        uint32_t body_bytes = read_le32(payload + at + 4);
        const uint8_t* body = payload + at + 8;
        if (at + 8 + body_bytes > length) {
            return refuse(error, error_capacity, "a chunk runs past the end of the entry");
        }
        if (memcmp(payload + at, "fmt ", 4) == 0) {
            format = body;
            format_bytes = body_bytes;
        } else if (memcmp(payload + at, "data", 4) == 0) {
            data = body;
            data_bytes = body_bytes;
        }
        at += 8 + (((uint64_t)body_bytes + 1) & ~(uint64_t)1);
    }

    if (!format) return refuse(error, error_capacity, "no \"fmt \" chunk");
    if (format_bytes < 4) return refuse(error, error_capacity, "the \"fmt \" chunk is too short");
    int32_t channels = (int32_t)((uint32_t)format[2] | ((uint32_t)format[3] << 8));
    if (channels != 1 && channels != 2) {
        return refuse(error, error_capacity, "not 1 or 2 channels");
    }
    if (!data) return refuse(error, error_capacity, "no \"data\" chunk");
    uint32_t frames = data_bytes / (uint32_t)(channels * 2);
    if (frames == 0) return refuse(error, error_capacity, "the \"data\" chunk holds no whole frame");
    if (frames > (uint32_t)max_sound_frames) {
        return refuse(error, error_capacity, "%u frames, more than a voice plays (%d)", (unsigned)frames, max_sound_frames);
    }

    out->channels = channels;
    out->sample_count = (int32_t)frames;
    out->data = data;
    out->data_bytes = data_bytes;
    return 1;
}
