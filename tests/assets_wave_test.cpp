// The wave chunk walk: chunk order, padding, replacement, the RIFF size, and payloads it must refuse.
#include "assets_test_pack.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

struct WaveCase {
    const char* name;
    std::vector<uint8_t> payload;
    int32_t ok;
    int32_t channels;
    int32_t sample_count;
    uint32_t data_offset;   // where the samples start in the payload
    const char* problem;    // part of the refusal
};

std::vector<uint8_t> bytes_of(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

std::vector<WaveCase> wave_cases() {
    std::vector<uint8_t> mono = wave_format_body(1);
    std::vector<uint8_t> stereo = wave_format_body(2);
    std::vector<WaveCase> cases;
    cases.push_back({"fmt then data", simple_wave(1, 8), 1, 1, 4, 44, ""});
    cases.push_back({"stereo of 40,000 bytes", simple_wave(2, 40000), 1, 2, 10000, 44, ""});
    cases.push_back({"data before fmt",
                     wave_payload({{"data", counting_samples(8)}, {"fmt ", mono}}), 1, 1, 4, 20, ""});
    // 12 + 8 + 3 + pad 1, then fmt (8 + 16), then the data header.
    cases.push_back({"odd chunk padded to even length",
                     wave_payload({{"LIST", bytes_of("abc")}, {"fmt ", mono}, {"data", counting_samples(6)}}),
                     1, 1, 3, 56, ""});
    cases.push_back({"odd data size drops the partial frame", simple_wave(2, 7), 1, 2, 1, 44, ""});
    cases.push_back({"later chunks replace earlier ones",
                     wave_payload({{"fmt ", stereo}, {"data", counting_samples(4)}, {"fmt ", mono},
                                   {"data", counting_samples(10)}}),
                     1, 1, 5, 44 + 4 + 8 + 24, ""});
    cases.push_back({"RIFF size past the entry is clipped", wave_payload({{"fmt ", mono}, {"data", counting_samples(4)}}, 5000),
                     1, 1, 2, 44, ""});
    cases.push_back({"chunks past the RIFF size are not read",
                     wave_payload({{"fmt ", mono}, {"data", counting_samples(4)}}, 4 + 24), 0, 0, 0, 0,
                     "no \"data\""});

    cases.push_back({"data runs past the entry",
                     wave_payload({{"fmt ", mono}, {"data", counting_samples(4), 100}}), 0, 0, 0, 0, "past the end"});
    cases.push_back({"huge chunk size", wave_payload({{"LIST", {}, 0xFFFFFFFF}, {"fmt ", mono}}), 0, 0, 0, 0,
                     "past the end"});
    cases.push_back({"no fmt", wave_payload({{"data", counting_samples(4)}}), 0, 0, 0, 0, "no \"fmt \""});
    cases.push_back({"fmt too short", wave_payload({{"fmt ", {1, 0}}, {"data", counting_samples(4)}}), 0, 0, 0, 0,
                     "too short"});
    cases.push_back({"no data", wave_payload({{"fmt ", mono}}), 0, 0, 0, 0, "no \"data\""});
    cases.push_back({"empty data", simple_wave(1, 0), 0, 0, 0, 0, "no whole frame"});
    cases.push_back({"less than one stereo frame", simple_wave(2, 3), 0, 0, 0, 0, "no whole frame"});
    cases.push_back({"no channels", simple_wave(0, 8), 0, 0, 0, 0, "channels"});
    cases.push_back({"three channels", simple_wave(3, 12), 0, 0, 0, 0, "channels"});
    // A voice's float position stops moving at 2^24 frames: a sound of that length plays whole.
    cases.push_back({"as long as a voice plays", simple_wave(1, 2 * (uint32_t)max_sound_frames), 1, 1, max_sound_frames, 44, ""});
    cases.push_back({"a frame longer", simple_wave(1, 2 * (uint32_t)max_sound_frames + 2), 0, 0, 0, 0,
                     "more than a voice plays"});
    cases.push_back({"shorter than the header", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, 0, 0, 0, 0, "header"});
    std::vector<uint8_t> cut = simple_wave(1, 8);
    cut.resize(40);   // the data chunk's header is cut off after 4 bytes
    cases.push_back({"chunk header cut off", cut, 0, 0, 0, 0, "no \"data\""});
    return cases;
}

TEST(AssetsWave, ChunkWalk) {
    for (const WaveCase& c : wave_cases()) {
        SCOPED_TRACE(c.name);
        // An allocation of exactly the payload's size, so a read past it is caught by AddressSanitizer.
        std::vector<uint8_t> payload(c.payload.begin(), c.payload.end());
        WaveSamples wave;
        char problem[100] = "";
        ASSERT_EQ(parse_wave(payload.data(), (uint32_t)payload.size(), &wave, problem, sizeof problem), c.ok);
        if (c.ok) {
            EXPECT_EQ(wave.channels, c.channels);
            EXPECT_EQ(wave.sample_count, c.sample_count);
            EXPECT_EQ(wave.data, payload.data() + c.data_offset);
            // The samples found are the counting ones: the first int16 is 0, the next 1.
            EXPECT_EQ(wave.data[0], 0);
            EXPECT_EQ(wave.data[2], 1);
        } else {
            EXPECT_EQ(wave.data, nullptr);
            EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
        }
    }
}

}  // namespace
