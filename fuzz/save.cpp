// Fuzz target: data/save.klv, loaded as at start-up and shown on the title screen, whose lists of
// modes and best scores come from it.
#include "game/game.h"
#include "tools/pack/packfile.h"
#include "platform/game_files.h"
#include "platform/layers.h"
#include "fuzz_support.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// A game on a small frame over a pack of blank pictures and silent sounds, after its first call.
static void start_game_once() {
    static int32_t started = 0;
    if (started) return;
    started = 1;
    const std::string& folder = fuzz_scratch_folder();
    set_portable_game_files(&game_files, folder.c_str());
    mkdir((folder + "data").c_str(), 0777);
    static PackContents contents;
    for (PackEntry& image : contents.images) image = blank_image_entry();
    for (PackEntry& sound : contents.sounds) sound = silent_wave_entry();
    std::vector<uint8_t> pack = pack_bytes(contents);
    write_scratch_file(folder + "data/assets.pak", pack.data(), pack.size());
    back_buffer.width = 128;
    back_buffer.height = 72;
    back_buffer.pixels = (uint32_t*)calloc((size_t)back_buffer.width * back_buffer.height, sizeof(uint32_t));
    GameInput input = {};
    game_update_and_render(&input, 1.0f / 60);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_game_once();
    write_scratch_file(fuzz_scratch_folder() + "data/save.klv", data, size);
    load_save_record();
    // The title screen draws every mode's lock and best score; the mouse sweeps over the list.
    GameInput input = {};
    for (int32_t frame = 0; frame < 4; frame++) {
        begin_input_frame(&input);
        input.mouse_dy = frame < 2 ? -40 : 25;
        game_update_and_render(&input, 1.0f / 60);
    }
    return 0;
}
