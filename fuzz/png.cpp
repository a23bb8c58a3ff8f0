// Fuzz target: an image entry, checked and decoded as the loader decodes it.
#include "assets/assets.h"
#include "fuzz_support.h"

// Holds the decoder to the check's verdict in one direction, since an accepted image may still
// fail to decode, then expects an empty bitmap after a failure or a bounded, fully readable one
// after a success.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    char error[160];
    int32_t accepted = check_png(data, (uint32_t)size, error, sizeof error);
    Bitmap bitmap;
    int32_t decoded = decode_png(data, (uint32_t)size, &bitmap);
    fuzz_expect(accepted || !decoded, "a refused PNG never decodes");
    if (!decoded) {
        fuzz_expect(!bitmap.pixels && bitmap.width == 0 && bitmap.height == 0, "a failed decode leaves the bitmap empty");
        return 0;
    }
    // The area is multiplied in 64 bits, because 65536 by 65536 would wrap to 0 in 32.
    fuzz_expect(bitmap.width > 0 && bitmap.height > 0 && bitmap.width <= max_picture_side &&
                    bitmap.height <= max_picture_side && (int64_t)bitmap.width * bitmap.height <= max_picture_pixels,
                "a decoded picture has a size a pack's pictures may have");
    read_every_byte(bitmap.pixels, (size_t)bitmap.width * bitmap.height * sizeof bitmap.pixels[0]);
    free_bitmap_pixels(&bitmap);
    return 0;
}
