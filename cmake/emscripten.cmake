# Building for the browser with Debian's emscripten: its own toolchain file, plus the build machine's
# header-only libraries.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# stb's headers are plain source: the build machine's copy serves the WebAssembly build as well.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
list(APPEND CMAKE_SYSTEM_INCLUDE_PATH /usr/include)
