// The PNG and Ogg Vorbis decoders the pack tools check entries with.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_vorbis.h>
