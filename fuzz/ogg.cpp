// Fuzz target: an Ogg Vorbis sound entry, checked and decoded as a decoding job decodes it.
#include "assets/assets.h"
#include "fuzz_support.h"

// Runs the check and the decoder over the same bytes and compares their answers: a refused entry
// must not decode, an accepted one may still fail, and a decoded sound must match the layout from
// the check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    OggVorbisLayout layout;
    char error[160];
    int32_t accepted = check_ogg_vorbis(data, (uint32_t)size, &layout, error, sizeof error);
    Sound sound;
    int32_t rate = 0;
    int32_t decoded = decode_ogg(data, (uint32_t)size, &sound, &rate);
    fuzz_expect(accepted || !decoded, "a refused Ogg never decodes");
    if (!decoded) {
        fuzz_expect(!sound.samples && sound.sample_count == 0, "a failed decode leaves the sound empty");
        return 0;
    }
    // layout is read only after a successful decode, which the first expectation ties to an
    // accepted check.
    fuzz_expect(sound.channels == layout.channels && rate == layout.sample_rate, "the decoder agrees with the check");
    fuzz_expect(sound.sample_count > 0 && sound.sample_count <= layout.most_frames,
                "a decode makes no more frames than its packets allow");
    // sample_count counts frames, so 100 stereo frames are 200 samples.
    read_every_byte(sound.samples, (size_t)sound.sample_count * sound.channels * sizeof sound.samples[0]);
    free_sound_samples(&sound);
    return 0;
}
