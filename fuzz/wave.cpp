// Fuzz target: a wave sound entry, walked as the loader walks it, and its samples read where they lie.
#include "assets/assets.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    WaveSamples wave;
    char error[160];
    if (!parse_wave(data, (uint32_t)size, &wave, error, sizeof error)) return 0;
    fuzz_expect(wave.channels == 1 || wave.channels == 2, "a wave has 1 or 2 channels");
    uint64_t bytes = (uint64_t)wave.sample_count * (uint64_t)wave.channels * 2;
    fuzz_expect(wave.sample_count > 0 && bytes <= wave.data_bytes, "the frames fit in the data chunk");
    fuzz_expect(wave.data >= data && wave.data + wave.data_bytes <= data + size, "the samples lie within the entry");
    read_every_byte(wave.data, bytes);
    return 0;
}
