// Fuzz target: the game's start-up over a whole pack: the layout check that stops the game on a
// damaged pack, then the loader filling every slot (Ogg entries decoded at once, as without workers).
#include "assets/assets.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    char error[300];
    // A pack that fails this stops the game with a message naming the fault.
    if (!check_asset_pack(data, (uint32_t)size, error, sizeof error)) return 0;
    load_asset_pack(data, (uint32_t)size, nullptr);
    for (int32_t s = 0; s < sound_slot_count; s++) {
        const Sound* sound = &sound_slots[s];
        if (!sound->samples) {
            fuzz_expect(sound->sample_count == 0, "an empty sound slot has no frames");
            continue;
        }
        fuzz_expect((sound->channels == 1 || sound->channels == 2) && sound->sample_count > 0,
                    "a loaded sound is mono or stereo with frames");
        fuzz_expect(((uintptr_t)sound->samples & 1) == 0, "samples are aligned for the mixer");
        read_every_byte(&sound->samples[(int64_t)sound->sample_count * sound->channels - 1], sizeof sound->samples[0]);
    }
    for (int32_t b = 0; b < bitmap_slot_count; b++) {
        const Bitmap* bitmap = &bitmap_slots[b];
        if (!bitmap->pixels) continue;
        fuzz_expect(bitmap->width > 0 && bitmap->height > 0, "a loaded picture has pixels");
        read_every_byte(&bitmap->pixels[(int64_t)bitmap->width * bitmap->height - 1], sizeof bitmap->pixels[0]);
    }
    unload_asset_pack();
    return 0;
}
