// Fuzz target: an input script of the headless runner, read and checked, and its events applied.
#include "tools/headless/headless.h"
#include "fuzz_support.h"

#include <stdlib.h>
#include <string.h>

// Writes the fuzz bytes out as a script file, loads it, and plays each accepted frame's events
// into one GameInput that lasts the whole script, so buttons can carry over between frames.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_scratch_folder() + "input.txt";
    write_scratch_file(path, data, size);
    InputScript script;
    char error[400];
    if (!load_input_script(path.c_str(), &script, error, sizeof error)) {
        fuzz_expect(strlen(error) > 0, "a refused script says why");
        // Freed on refusal too, so load_input_script has to leave frames null or allocated even
        // when it fails.
        free(script.frames);
        return 0;
    }
    GameInput input = {};
    for (int32_t i = 0; i < script.count; i++) {
        const ScriptFrame* frame = &script.frames[i];
        fuzz_expect(frame->frame >= 1 && (i == 0 || frame->frame > script.frames[i - 1].frame),
                    "script frames count up from 1");
        // Checked before apply_input_events reads the array as a string.
        fuzz_expect(memchr(frame->events, 0, sizeof frame->events) != nullptr, "the events are one string");
        begin_input_frame(&input);
        apply_input_events(&input, frame->events);
    }
    free(script.frames);
    return 0;
}
