// The asset generator: the game's own pictures, sounds and music, made from code and packed.
#pragma once

#include "tools/pack/packfile.h"

#include <stdint.h>
#include <vector>

// A picture being drawn: bytes R, G, B, A per pixel, top row first.
struct Picture {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> rgba;
};

Picture make_picture(int32_t width, int32_t height);

// Sets one pixel to an opaque 0xRRGGBB colour; pixels outside the picture are ignored.
void put_pixel(Picture* picture, int32_t x, int32_t y, uint32_t colour);

// Fills a w by h block whose top left pixel is (x, y).
void fill_block(Picture* picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);

// A sound being made: float samples in -1 .. 1, interleaved when stereo.
struct Audio {
    int32_t channels;
    std::vector<float> samples;
};

Audio make_audio(int32_t channels, int32_t frames);

inline int32_t audio_frames(const Audio& audio) {
    return (int32_t)(audio.samples.size() / audio.channels);
}

// The generator's own noise source (xorshift), seeded per sound so that each sound is the same on
// every run whatever else changes.
struct Noise {
    uint32_t state;
};

float noise_value(Noise* noise);   // uniform in -1 .. 1
float noise_unit(Noise* noise);    // uniform in 0 .. 1

// Entries for the pack. Samples are rounded to 16 bits with saturation.
PackEntry picture_entry(const Picture& picture);
PackEntry wave_entry(const Audio& audio);

// Ogg Vorbis at a fixed quality and a fixed stream serial number: the same samples give the same
// bytes on every run. The decoded stream has exactly the input's frame count.
PackEntry ogg_entry(const Audio& audio, float quality, int32_t serial);

// Bitmap slots 0 .. 6: the power-up icons.
void make_icons(Picture icons[7]);

// Bitmap slots 7 and 8: the title logo strip and its flash.
void make_logo(Picture* logo, Picture* flash);

// The application icon (not a pack slot): klonvara-N.png for each icon theme size and klonvara.ico,
// written into folder, which must exist. Returns 0 after a message when a file cannot be written.
int32_t write_app_icon(const char* folder);

// Sound slots 0 and 1: the title and play arrangements of one loop, of equal length.
void make_music(Audio* title, Audio* play);

// Sound slots 2 .. 39, each made on its own; slots 7 .. 17 are never played and stay empty here.
void make_sounds(Audio sounds[sound_slot_count]);
