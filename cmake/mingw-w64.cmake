# Cross-building the Windows x86-64 program on Linux with Debian's mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KLONVARA_MINGW_PREFIX x86_64-w64-mingw32)
# The posix compilers carry std::thread and std::mutex; the plain ones do not.
set(CMAKE_C_COMPILER ${KLONVARA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KLONVARA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KLONVARA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KLONVARA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# stb's headers are plain source: the build machine's copy serves the Windows build as well.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
