// Fuzz target: a pack tool manifest, read with the files it may name, and the pack built from it.
#include "tools/pack/packfile.h"
#include "fuzz_support.h"

#include <string.h>

// Files a manifest can point at, beside it: a picture, a wave, an Ogg and one that is none of them.
static void write_manifest_files_once() {
    static int32_t written = 0;
    if (written) return;
    written = 1;
    const std::string& folder = fuzz_scratch_folder();
    PackEntry image = blank_image_entry();
    write_scratch_file(folder + "a.png", image.payload.data(), image.payload.size());
    PackEntry sound = silent_wave_entry();
    write_scratch_file(folder + "b.wav", sound.payload.data(), sound.payload.size());
    std::vector<uint8_t> ogg;
    std::string error;
    if (read_whole_file(KLONVARA_FUZZ_DIR "/corpus/ogg/tiny_mono.ogg", &ogg, &error)) {
        write_scratch_file(folder + "c.ogg", ogg.data(), ogg.size());
    }
    const uint8_t text[] = "not a sound";
    write_scratch_file(folder + "d.txt", text, sizeof text - 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_manifest_files_once();
    std::string path = fuzz_scratch_folder() + "manifest.txt";
    write_scratch_file(path, data, size);
    static PackContents contents;
    for (PackEntry& entry : contents.images) entry = PackEntry{};
    for (PackEntry& entry : contents.sounds) entry = PackEntry{};
    std::string filled_in, error;
    if (!read_manifest(path, &contents, &filled_in, &error)) {
        fuzz_expect(!error.empty(), "a refused manifest says why");
        return 0;
    }
    // Whatever a manifest names, the pack built from it loads.
    std::vector<uint8_t> pack = pack_bytes(contents);
    std::string problem;
    fuzz_expect(check_pack_layout(pack, &problem) != 0, "a built pack passes the layout check");
    return 0;
}
