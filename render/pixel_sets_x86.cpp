// The pixel paths of an x86-64 build: the plain loops and the SSE2, AVX2 and AVX-512 lanes.
#include "render/pixel_paths.h"

const PixelKernels* const path_kernels[pixel_path_count] = {&plain_kernels, &sse2_kernels, &avx2_kernels,
                                                            &avx512_kernels, nullptr};
