// The system's services on Windows: files, the fatal-error message, worker threads with their
// semaphores, and sleeping.
#include "platform/system.h"

#define WIN32_LEAN_AND_MEAN
// The process memory query under its kernel32 name, so no other library is needed.
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Files

const char path_separator = '\\';

// ReadFile and WriteFile move at most this much in one call.
static const size_t largest_file_chunk = 0x40000000u;

int32_t program_folder(char* out, size_t capacity) {
    if (capacity < 2) return 0;
    DWORD length = GetModuleFileNameA(nullptr, out, (DWORD)capacity);
    if (length == 0 || length >= capacity) return 0;
    char* slash = strrchr(out, '\\');
    if (!slash) return 0;
    slash[1] = 0;
    return 1;
}

// Opens path for reading; a handle that is no file on a disk (a pipe, a console, a device: names
// such as CON or \\.\pipe\x open without a file behind them) is closed again and counts as no file.
// *is_file says which of the two failures it was.
static HANDLE open_disk_file(const char* path, int32_t* is_file) {
    *is_file = 1;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        *is_file = 0;
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

int64_t read_file_into(const char* path, void* buffer, size_t capacity) {
    int32_t is_file;
    HANDLE file = open_disk_file(path, &is_file);
    if (file == INVALID_HANDLE_VALUE) return -1;
    uint8_t* bytes = (uint8_t*)buffer;
    size_t total = 0;
    while (total < capacity) {
        size_t left = capacity - total;
        DWORD chunk = left > largest_file_chunk ? (DWORD)largest_file_chunk : (DWORD)left;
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

// The system's own words for the last error, without the line break it ends them with.
static void last_error_words(char* reason, size_t capacity) {
    if (!reason || capacity == 0) return;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  GetLastError(), 0, reason, (DWORD)capacity, nullptr);
    if (length == 0) snprintf(reason, capacity, "error %lu", (unsigned long)GetLastError());
    while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == ' ')) {
        reason[--length] = 0;
    }
}

int64_t measure_file(const char* path, char* reason, size_t reason_capacity) {
    int32_t is_file;
    HANDLE file = open_disk_file(path, &is_file);
    if (!is_file) return -2;
    if (file == INVALID_HANDLE_VALUE) {
        last_error_words(reason, reason_capacity);
        return -1;
    }
    LARGE_INTEGER size = {};
    BOOL measured = GetFileSizeEx(file, &size);
    CloseHandle(file);
    if (!measured || size.QuadPart < 0) return -2;
    return (int64_t)size.QuadPart;
}

int32_t make_folder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return 1;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

// The probe is removed by the system when its handle closes, even if the program stops in between.
int32_t folder_takes_new_files(const char* path) {
    char probe[max_path_bytes];
    size_t length = strlen(path);
    const char* separator = length > 0 && path[length - 1] != '\\' && path[length - 1] != '/' ? "\\" : "";
    int written = snprintf(probe, sizeof probe, "%s%s.klonvara-probe-%lu", path, separator, GetCurrentProcessId());
    if (written < 0 || (size_t)written >= sizeof probe) return 0;
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    return 1;
}

// Writes all size bytes to an open file. Returns 0 when the system takes fewer.
static int32_t write_all(HANDLE file, const void* bytes, size_t size) {
    const uint8_t* from = (const uint8_t*)bytes;
    size_t total = 0;
    while (total < size) {
        size_t left = size - total;
        DWORD chunk = left > largest_file_chunk ? (DWORD)largest_file_chunk : (DWORD)left;
        DWORD put = 0;
        if (!WriteFile(file, from + total, chunk, &put, nullptr) || put == 0) return 0;
        total += put;
    }
    return 1;
}

// The read-only attribute, as Explorer's Properties or attrib +r set it.
int32_t is_read_only_file(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The temporary file is made afresh: whatever stands at its name (a file left by a crash, a link) is
// deleted first, and the new file is created only where nothing is, without following a link; a
// handle that is no file on a disk is refused.
int32_t write_file_and_rename(const char* temporary, const char* path, const void* bytes, size_t size) {
    DeleteFileA(temporary);
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return 0;
    }
    int32_t ok = write_all(file, bytes, size);
    if (ok && !FlushFileBuffers(file)) ok = 0;
    if (!CloseHandle(file)) ok = 0;
    if (ok && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = 0;
    if (!ok) DeleteFileA(temporary);
    return ok;
}

void* create_output_file(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : (void*)file;
}

int32_t append_to_output_file(void* file, const void* bytes, size_t size) {
    return write_all((HANDLE)file, bytes, size);
}

int32_t write_output_file_start(void* file, const void* bytes, size_t size) {
    LARGE_INTEGER offset = {};
    if (!SetFilePointerEx((HANDLE)file, offset, nullptr, FILE_BEGIN)) return 0;
    int32_t written = write_all((HANDLE)file, bytes, size);
    // Back to the end, where the appends go on.
    return SetFilePointerEx((HANDLE)file, offset, nullptr, FILE_END) && written;
}

void close_output_file(void* file) {
    CloseHandle((HANDLE)file);
}

// ---------------------------------------------------------------------------
// The process

int64_t resident_memory_bytes() {
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return (int64_t)counters.WorkingSetSize;
}

// The processors of the process's own group that it may run on.
int32_t processor_count() {
    DWORD_PTR allowed = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system) && allowed) return __builtin_popcountll(allowed);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int32_t)info.dwNumberOfProcessors : 1;
}

// ---------------------------------------------------------------------------
// The end of the program

void fatal_error(const char* message) {
    fprintf(stderr, "klonvara: %s\n", message);
    fflush(stderr);
    MessageBoxA(nullptr, message, "Klonvara", MB_OK | MB_ICONERROR);
    exit(1);
}

// ---------------------------------------------------------------------------
// Threads, semaphores and sleeping

void* create_work_semaphore(int32_t maximum) {
    return CreateSemaphoreExA(nullptr, 0, maximum, nullptr, 0, SEMAPHORE_ALL_ACCESS);
}

int32_t release_work_semaphore(void* semaphore) {
    return ReleaseSemaphore((HANDLE)semaphore, 1, nullptr) ? 1 : 0;
}

void wait_work_semaphore(void* semaphore) {
    WaitForSingleObjectEx((HANDLE)semaphore, INFINITE, FALSE);
}

static DWORD WINAPI worker_entry(LPVOID queue) {
    worker_thread((WorkQueue*)queue);
}

int32_t start_worker_thread(WorkQueue* queue) {
    HANDLE thread = CreateThread(nullptr, 0, worker_entry, queue, 0, nullptr);
    if (!thread) return 0;
    CloseHandle(thread);
    return 1;
}

void sleep_milliseconds(int32_t ms) {
    Sleep(ms > 0 ? (DWORD)ms : 0);
}
