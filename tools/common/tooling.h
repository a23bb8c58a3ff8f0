// Shared helpers of the project's tools and tests: a table of contents, one section per concern.
#pragma once

#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Pictures of the back buffer

// Writes buffer (0x00RRGGBB, row 0 at the bottom) to path as an RGB PNG with the picture's top row
// first, so it looks as it did on the screen. Returns 1 on success, 0 when the buffer is empty or
// the file could not be written.
int32_t write_back_buffer_png(const char* path, const BackBuffer* buffer);
