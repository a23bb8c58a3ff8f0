// Turning pictures and sounds into pack entries: PNG, 16-bit wave and Ogg Vorbis.
#include "tools/assetgen/ogg_encoder.h"
#include "tools/assetgen/synth.h"

#include <math.h>
#include <string.h>

Picture make_picture(int32_t width, int32_t height) {
    Picture picture = {width, height, std::vector<uint8_t>((size_t)width * height * 4, 0)};
    return picture;
}

// Clips each pixel separately, so fill_block can run over an edge and still draw the part that
// lies inside.
void put_pixel(Picture* picture, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return;
    uint8_t* at = &picture->rgba[((size_t)y * picture->width + x) * 4];
    at[0] = (uint8_t)(colour >> 16);
    at[1] = (uint8_t)(colour >> 8);
    at[2] = (uint8_t)colour;
    at[3] = 255;
}

// Covers x to x + w - 1 and y to y + h - 1; a zero or negative w or h draws nothing.
void fill_block(Picture* picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    for (int32_t j = y; j < y + h; j++)
        for (int32_t i = x; i < x + w; i++) put_pixel(picture, i, j, colour);
}

Audio make_audio(int32_t channels, int32_t frames) {
    Audio audio = {channels, std::vector<float>((size_t)frames * channels, 0.0f)};
    return audio;
}

// The state must be seeded with a non-zero value: shifts and exclusive-ors keep zero at zero, and
// every call would then return -1.
float noise_value(Noise* noise) {
    uint32_t x = noise->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise->state = x;
    // The divisor is half of 4294967295, so the largest x gives exactly 1 and zero would give -1.
    // The division is done in double because a float can't hold all 32 bits of x.
    return (float)((double)x / 2147483647.5 - 1.0);
}

float noise_unit(Noise* noise) {
    return 0.5f * (noise_value(noise) + 1.0f);
}

PackEntry picture_entry(const Picture& picture) {
    return PackEntry{0, png_file_bytes(picture.rgba.data(), picture.width, picture.height)};
}

// Clamping comes before the narrowing, which would otherwise wrap a loud sample to the opposite
// sign. 1.0 becomes 32767 and -1.0 becomes -32767; only input below -1, such as -1.5, reaches
// -32768.
static int16_t to_pcm16(float value) {
    float scaled = value * 32767.0f;
    if (scaled > 32767.0f) scaled = 32767.0f;
    if (scaled < -32768.0f) scaled = -32768.0f;
    return (int16_t)lrintf(scaled);
}

PackEntry wave_entry(const Audio& audio) {
    std::vector<int16_t> pcm(audio.samples.size());
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = to_pcm16(audio.samples[i]);
    return PackEntry{ASSET_KIND_WAVE, wave_file_bytes(pcm.data(), audio_frames(audio), audio.channels)};
}

PackEntry ogg_entry(const Audio& audio, float quality, int32_t serial) {
    return PackEntry{ASSET_KIND_OGG, encode_ogg_vorbis(audio.samples.data(), audio_frames(audio), audio.channels,
                                                       pack_sample_rate, quality, serial)};
}

float largest_magnitude(const Audio& audio) {
    float largest = 0.0f;
    for (float value : audio.samples) largest = fabsf(value) > largest ? fabsf(value) : largest;
    return largest;
}

void scale_audio(Audio* audio, float scale) {
    for (float& value : audio->samples) value *= scale;
}

void set_peak(Audio* audio, float peak) {
    float largest = largest_magnitude(*audio);
    // Silence, or an audio without samples, has no peak to scale from; returning here avoids
    // dividing by zero.
    if (largest == 0.0f) return;
    scale_audio(audio, peak / largest);
}

void set_loudness(Audio* audio, float loudness) {
    float now = measure_sound(audio->samples.data(), audio_frames(*audio), audio->channels).loudness;
    if (!isfinite(now)) return;
    // Twenty units of loudness are a factor of ten in amplitude: going from -25.5 to -19.5 gives
    // 10^(6/20), about 2.0. Peaks are not limited here, so a caller that needs a ceiling checks it
    // afterwards, as make_music does.
    scale_audio(audio, powf(10.0f, (loudness - now) / 20.0f));
}

// The fade in starts just above zero and the fade out ends on exactly zero. With fade_in 3 the
// first gains are 1/4, 2/4 and 3/4; with fade_out 4 the last are 3/4, 2/4, 1/4 and 0. Where the
// two overlap in a short sound the gains multiply. A length of 0 turns that fade off, and its
// division is never reached.
void shape_ends(Audio* audio, int32_t fade_in, int32_t fade_out) {
    int32_t frames = audio_frames(*audio);
    for (int32_t i = 0; i < frames; i++) {
        float gain = 1.0f;
        if (i < fade_in) gain = (float)(i + 1) / (float)(fade_in + 1);
        int32_t left = frames - 1 - i;
        if (left < fade_out) gain *= (float)left / (float)fade_out;
        for (int32_t c = 0; c < audio->channels; c++) audio->samples[(size_t)i * audio->channels + c] *= gain;
    }
}
