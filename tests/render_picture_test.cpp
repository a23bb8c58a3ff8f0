// Pictures of the back buffer: the PNG shows the frame upright, in its own colours.
#include "tools/common/tooling.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

// On a second run the folder already exists and mkdir fails harmlessly, so its result is not
// checked; a folder that cannot be made shows up as a failed write.
std::string picture_folder() {
    std::string folder = std::string(KLONVARA_BINARY_DIR) + "/test_frames";
    mkdir(folder.c_str(), 0777);
    return folder;
}

TEST(BackBufferPicture, TopRowFirstInRgb) {
    // Row 0 is the bottom of the frame; the top byte is not part of the colour.
    uint32_t pixels[6] = {0xff112233, 0x00445566, 0x12778899,
                          0x00aa0000, 0xff00bb00, 0x000000cc};
    const BackBuffer frame = {3, 2, pixels};
    std::string path = picture_folder() + "/picture_order.png";
    ASSERT_EQ(write_back_buffer_png(path.c_str(), &frame), 1);

    int width = 0, height = 0, components = 0;
    // The last argument 0 keeps the file's own channel count, so the buffer has 3 bytes per pixel
    // only if the PNG holds plain RGB.
    unsigned char* rgb = stbi_load(path.c_str(), &width, &height, &components, 0);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(components, 3);
    // PNG rows run from the top, so array row 1 leads: 0x00aa0000 gives aa 00 00, and 0xff112233
    // opens the second half as 11 22 33.
    const unsigned char expected[18] = {0xaa, 0, 0, 0, 0xbb, 0, 0, 0, 0xcc,
                                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
    for (int i = 0; i < 18; i++) EXPECT_EQ(rgb[i], expected[i]) << "byte " << i;
    stbi_image_free(rgb);
}

TEST(BackBufferPicture, FailuresReturnZero) {
    uint32_t pixel = 0;
    const BackBuffer frame = {1, 1, &pixel};
    const BackBuffer empty = {0, 1, &pixel};
    const BackBuffer no_pixels = {1, 1, nullptr};
    std::string folder = picture_folder();
    // Each call has one thing wrong, so a 0 points to that cause; here the parent directory does
    // not exist.
    EXPECT_EQ(write_back_buffer_png((folder + "/no such folder/picture.png").c_str(), &frame), 0);
    EXPECT_EQ(write_back_buffer_png((folder + "/empty.png").c_str(), &empty), 0);
    EXPECT_EQ(write_back_buffer_png((folder + "/no_pixels.png").c_str(), &no_pixels), 0);
    EXPECT_EQ(write_back_buffer_png((folder + "/null.png").c_str(), nullptr), 0);
    EXPECT_EQ(write_back_buffer_png(nullptr, &frame), 0);
}

}  // namespace
