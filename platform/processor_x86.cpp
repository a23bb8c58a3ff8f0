// The x86 processor's wide instruction sets, asked of the processor itself, and its spin-wait hint.
#include "platform/system.h"

uint32_t processor_features() {
    __builtin_cpu_init();  // the paths are chosen while the program's constructors run
    uint32_t features = 0;
    if (__builtin_cpu_supports("sse2")) features |= processor_sse2;
    if (__builtin_cpu_supports("avx2")) features |= processor_avx2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        features |= processor_avx512;
    return features;
}

void spin_wait_pause() {
    __builtin_ia32_pause();
}
