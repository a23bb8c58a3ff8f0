// The mixer on processors it has no wide lanes for: every voice takes the plain path.
#include "audio/voice_block.h"

const WideMixPath wide_mix_paths[mix_path_count] = {};
