// The asset generator's Ogg Vorbis encoder, also used by the tests that build packs of their own.
#pragma once

#include <stdint.h>
#include <vector>

// An Ogg Vorbis file of frames frames of interleaved float samples in -1 .. 1, encoded at a VBR
// quality (-0.1 .. 1) with a fixed stream serial number: the same samples give the same bytes on
// every run, and the decoded stream has exactly frames frames. Empty when the encoder refuses the
// channel count, rate or quality.
std::vector<uint8_t> encode_ogg_vorbis(const float* interleaved, int32_t frames, int32_t channels,
                                       int32_t sample_rate, float quality, int32_t serial);
