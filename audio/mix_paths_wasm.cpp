// The mixer in a WebAssembly build: it has no wide lanes there, so every voice takes the plain path.
#include "audio/voice_block.h"

const WideMixPath wide_mix_paths[mix_path_count] = {};
