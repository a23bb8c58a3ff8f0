# Building for the browser with Debian's emscripten: its own toolchain file, plus the build machine's
# header-only libraries.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# stb's headers are plain source: the build machine's copy serves the WebAssembly build as well.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
list(APPEND CMAKE_SYSTEM_INCLUDE_PATH /usr/include)

# What Debian's emscripten needs of its environment, set for every compile and link whatever the
# shell has: node finds acorn only in Debian's own folder, and emscripten's scripts want the
# system's python3, which another one first on PATH may hide.
set(emscripten_environment env NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3)
set(CMAKE_C_COMPILER_LAUNCHER ${emscripten_environment})
set(CMAKE_CXX_COMPILER_LAUNCHER ${emscripten_environment})
set(CMAKE_C_LINKER_LAUNCHER ${emscripten_environment})
set(CMAKE_CXX_LINKER_LAUNCHER ${emscripten_environment})
