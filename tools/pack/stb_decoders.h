// The PNG and Ogg Vorbis decoders the pack tools check entries with, declarations only.
#pragma once

#include <stb_image.h>
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY
