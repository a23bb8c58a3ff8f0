// A processor without the x86 sets (WebAssembly): the plain loops everywhere, no spin-wait hint.
#include "platform/system.h"

uint32_t processor_features() {
    return 0;
}

void spin_wait_pause() {
}
