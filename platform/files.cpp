// Small file helpers: reading a whole small file into the caller's buffer, and replacing a file
// so that a crash at any moment leaves either the old contents or the new ones.
#include "platform/platform.h"

#include <string.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The temporary file sits beside the target, so the final rename never crosses file systems.
static const char replacing_suffix[] = ".new";

static int32_t replacing_path(const char* path, char* out, size_t capacity) {
    size_t length = strlen(path);
    if (length + sizeof replacing_suffix > capacity) return 0;
    memcpy(out, path, length);
    memcpy(out + length, replacing_suffix, sizeof replacing_suffix);
    return 1;
}

#ifdef _WIN32

int64_t read_file_into(const char* path, void* buffer, size_t capacity) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    uint8_t* bytes = (uint8_t*)buffer;
    size_t total = 0;
    while (total < capacity) {
        size_t left = capacity - total;
        DWORD chunk = left > 0x40000000u ? 0x40000000u : (DWORD)left;
        DWORD got = 0;
        if (!ReadFile(file, bytes + total, chunk, &got, nullptr)) {
            CloseHandle(file);
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    CloseHandle(file);
    return (int64_t)total;
}

int32_t write_file_replacing(const char* path, const void* bytes, size_t size) {
    char temporary[1100];
    if (!replacing_path(path, temporary, sizeof temporary)) return 0;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const uint8_t* from = (const uint8_t*)bytes;
    size_t total = 0;
    int32_t ok = 1;
    while (ok && total < size) {
        size_t left = size - total;
        DWORD chunk = left > 0x40000000u ? 0x40000000u : (DWORD)left;
        DWORD put = 0;
        if (!WriteFile(file, from + total, chunk, &put, nullptr) || put == 0) ok = 0;
        total += put;
    }
    if (ok && !FlushFileBuffers(file)) ok = 0;
    if (!CloseHandle(file)) ok = 0;
    if (ok && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = 0;
    if (!ok) DeleteFileA(temporary);
    return ok;
}

int32_t make_folder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return 1;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

#else

int64_t read_file_into(const char* path, void* buffer, size_t capacity) {
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    uint8_t* bytes = (uint8_t*)buffer;
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(file, bytes + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // A folder opens but cannot be read: it is not a file the game can use.
            close(file);
            return -1;
        }
        if (got == 0) break;
        total += (size_t)got;
    }
    close(file);
    return (int64_t)total;
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder; the new file is in
// place by then either way, so that refusal is not a failure of the write.
static void sync_folder_of(const char* path) {
    char folder[1100];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        folder[0] = '.';
        folder[1] = 0;
    } else {
        size_t length = (size_t)(slash - path);
        if (length == 0) length = 1;  // the root folder keeps its slash
        if (length >= sizeof folder) return;
        memcpy(folder, path, length);
        folder[length] = 0;
    }
    int handle = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
}

int32_t write_file_replacing(const char* path, const void* bytes, size_t size) {
    char temporary[1100];
    if (!replacing_path(path, temporary, sizeof temporary)) return 0;
    int file = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return 0;
    const uint8_t* from = (const uint8_t*)bytes;
    size_t total = 0;
    int32_t ok = 1;
    while (ok && total < size) {
        ssize_t put = write(file, from + total, size - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = 0;
        } else {
            total += (size_t)put;
        }
    }
    if (ok && fsync(file) != 0) ok = 0;
    if (close(file) != 0) ok = 0;
    if (ok && rename(temporary, path) != 0) ok = 0;
    if (!ok) {
        unlink(temporary);
        return 0;
    }
    sync_folder_of(path);
    return 1;
}

int32_t make_folder(const char* path) {
    if (mkdir(path, 0700) == 0) return 1;
    struct stat status;
    return errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

#endif
