// The pixel paths of a WebAssembly build: the plain loops and the 128-bit lanes.
#include "render/pixel_paths.h"

const PixelKernels* const path_kernels[pixel_path_count] = {&plain_kernels, nullptr, nullptr, nullptr,
                                                            &simd128_kernels};
