// Fuzz target: config.txt, read from the game's folder and applied as at start-up.
#include "platform/platform.h"
#include "platform/game_files.h"
#include "platform/layers.h"
#include "fuzz_support.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzz_scratch_folder();
    set_portable_game_files(&game_files, folder.c_str());
    write_scratch_file(folder + "config.txt", data, size);
    mouse_sensitivity = 1.0f;
    lock_fps = 1;
    read_config();
    fuzz_expect(mouse_sensitivity >= 0.1f && mouse_sensitivity <= 10.0f, "the sensitivity stays within 0.1 .. 10");
    fuzz_expect(lock_fps == 0 || lock_fps == 1, "frame locking is on or off");
    // The token rule over the same bytes: tokens lie in the text and hold no whitespace.
    TextSpan rest = {(const char*)data, (int64_t)size};
    while (rest.length > 0) {
        TextSpan token = next_token(&rest);
        fuzz_expect(token.text >= (const char*)data && token.text + token.length <= (const char*)data + size,
                    "a token lies within the text");
        for (int64_t i = 0; i < token.length; i++) {
            char c = token.text[i];
            fuzz_expect(c != ' ' && c != '\t' && c != '\n' && c != '\r', "a token holds no whitespace");
        }
        float number = parse_config_number(token);
        fuzz_expect(number == number, "a configuration number is never NaN");
    }
    return 0;
}
