// WebAssembly's processor: its 128-bit lanes (the build asks for them, so a browser without them
// refuses the whole program), no x86 sets, no spin-wait hint.
#include "platform/system.h"

uint32_t processor_features() {
    return processor_simd128;
}

void spin_wait_pause() {
}
