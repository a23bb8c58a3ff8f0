// The x86 sets' places in the path table on a processor without them: never chosen there (the
// processor reports none of them), so they hold the plain loops, which the compiler widens itself.
#include "render/pixel_paths.h"

const PixelKernels sse2_kernels = plain_kernels;
const PixelKernels avx2_kernels = plain_kernels;
const PixelKernels avx512_kernels = plain_kernels;
