// A streaming writer of 16-bit stereo 44,100 Hz WAV files.
#include "tools/headless/headless.h"

#include <stdio.h>
#include <string.h>

// Writes sound to disk as it arrives: wav_begin puts down a header with zero sizes, wav_append
// adds blocks of samples and counts their frames, and wav_finish goes back to fill in the sizes.
// The calls must come in that order. A write error is remembered in the WavWriter and reported
// only by wav_finish.
constexpr uint32_t wav_rate = 44100;
constexpr uint32_t wav_channels = 2;
constexpr uint32_t wav_bytes_per_frame = 4;
constexpr uint32_t wav_header_bytes = 44;

// Lowest byte first: 44100, or 0xAC44, becomes 44 AC 00 00.
static void put_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++) at[i] = (uint8_t)(value >> (8 * i));
}

static void put_u16(uint8_t* at, uint32_t value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

static void wav_header(uint8_t* header, uint32_t data_bytes) {
    memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put_u32(header + 4, 36 + data_bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM
    put_u16(header + 22, wav_channels);
    put_u32(header + 24, wav_rate);
    put_u32(header + 28, wav_rate * wav_bytes_per_frame);
    put_u16(header + 32, wav_bytes_per_frame);
    put_u16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

int32_t wav_begin(WavWriter* wav, const char* path) {
    wav->frames = 0;
    wav->failed = 0;
    FILE* file = fopen(path, "wb");
    wav->file = file;
    if (!file) return 0;
    uint8_t header[wav_header_bytes];
    wav_header(header, 0);
    // Still returns 1, since the file is open and wav_finish must close it.
    if (fwrite(header, 1, sizeof header, file) != sizeof header) wav->failed = 1;
    return 1;
}

void wav_append(WavWriter* wav, const int16_t* interleaved, uint32_t frame_count) {
    FILE* file = (FILE*)wav->file;
    if (!file || wav->failed) return;
    // The samples go out little-endian whatever the machine.
    uint8_t block[4096];
    uint32_t done = 0;
    while (done < frame_count) {
        uint32_t chunk = frame_count - done;
        // At most 4096 / 4 = 1024 frames go out at a time.
        if (chunk > sizeof block / wav_bytes_per_frame) chunk = sizeof block / wav_bytes_per_frame;
        for (uint32_t i = 0; i < chunk * wav_channels; i++) {
            put_u16(block + 2 * i, (uint16_t)interleaved[done * wav_channels + i]);
        }
        if (fwrite(block, wav_bytes_per_frame, chunk, file) != chunk) {
            wav->failed = 1;
            return;
        }
        done += chunk;
    }
    // Reached only when every block was written.
    wav->frames += frame_count;
}

int32_t wav_finish(WavWriter* wav) {
    FILE* file = (FILE*)wav->file;
    if (!file) return 0;
    // A RIFF size field holds 32 bits: a longer run cannot be described.
    uint64_t data_bytes = wav->frames * wav_bytes_per_frame;
    // The size field also counts the 36 header bytes.
    if (data_bytes > 0xFFFFFFFFull - 36) wav->failed = 1;
    uint8_t header[wav_header_bytes];
    wav_header(header, (uint32_t)data_bytes);
    if (fseek(file, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, file) != sizeof header) {
        wav->failed = 1;
    }
    // Closing can fail too, as buffered samples may be written only now.
    if (fclose(file) != 0) wav->failed = 1;
    wav->file = nullptr;
    return !wav->failed;
}
