// The system's services on POSIX systems: files, the fatal-error message, worker threads with a
// counting semaphore that has a maximum, and sleeping.
#include "platform/system.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>

// ---------------------------------------------------------------------------
// Files

const char path_separator = '/';

// Linux names the running program's file in /proc.
int32_t program_folder(char* out, size_t capacity) {
    if (capacity < 2) return 0;
    ssize_t length = readlink("/proc/self/exe", out, capacity - 1);
    if (length <= 0 || (size_t)length >= capacity - 1) return 0;
    out[length] = 0;
    char* slash = strrchr(out, '/');
    if (!slash) return 0;
    slash[1] = 0;
    return 1;
}

// Opens path for reading only when it is a regular file: the descriptor, -1 when it cannot be opened
// (errno says why), -2 when it is something else (a pipe, a device, a folder). The open never waits:
// a named pipe with no writer would hold an ordinary one for ever.
static int open_regular_file(const char* path) {
    int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return -1;
    struct stat facts;
    if (fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(file);
        return -2;
    }
    // Reads of a regular file never wait anyway; the flag is cleared so they are the plain kind.
    int flags = fcntl(file, F_GETFL);
    if (flags != -1) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

int64_t read_file_into(const char* path, void* buffer, size_t capacity) {
    int file = open_regular_file(path);
    if (file < 0) return -1;
    uint8_t* bytes = (uint8_t*)buffer;
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(file, bytes + total, capacity - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(file);
            return -1;
        }
        if (got == 0) break;
        total += (size_t)got;
    }
    close(file);
    return (int64_t)total;
}

int64_t measure_file(const char* path, char* reason, size_t reason_capacity) {
    int file = open_regular_file(path);
    if (file == -1) {
        if (reason && reason_capacity > 0) snprintf(reason, reason_capacity, "%s", strerror(errno));
        return -1;
    }
    if (file < 0) return -2;
    struct stat facts;
    int measured = fstat(file, &facts);
    close(file);
    if (measured != 0 || facts.st_size < 0) return -2;
    return (int64_t)facts.st_size;
}

int32_t make_folder(const char* path) {
    if (mkdir(path, 0700) == 0) return 1;
    struct stat status;
    return errno == EEXIST && stat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

int32_t folder_takes_new_files(const char* path) {
    char probe[max_path_bytes];
    size_t length = strlen(path);
    const char* separator = length > 0 && path[length - 1] != '/' ? "/" : "";
    int written = snprintf(probe, sizeof probe, "%s%s.klonvara-probe-%ld", path, separator, (long)getpid());
    if (written < 0 || (size_t)written >= sizeof probe) return 0;
    int file = open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) return 0;
    close(file);
    unlink(probe);
    return 1;
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder; the new file is in
// place by then either way, so that refusal is not a failure of the write.
static void sync_folder_of(const char* path) {
    char folder[max_path_bytes];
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

// Writes all size bytes to an open file. Returns 0 when the system takes fewer.
static int32_t write_all(int file, const void* bytes, size_t size) {
    const uint8_t* from = (const uint8_t*)bytes;
    size_t total = 0;
    while (total < size) {
        ssize_t put = write(file, from + total, size - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 0;
        total += (size_t)put;
    }
    return 1;
}

// For the file's owner, its own write permission bit says, even for the superuser whom the system
// would let write anyway; for anyone else, what the system allows this process.
int32_t is_read_only_file(const char* path) {
    struct stat facts;
    if (lstat(path, &facts) != 0 || !S_ISREG(facts.st_mode)) return 0;
    if (facts.st_uid == geteuid()) return (facts.st_mode & S_IWUSR) == 0;
    return access(path, W_OK) != 0;
}

// The temporary file is made afresh: whatever stands at its name (a file left by a crash, a link,
// a named pipe) is removed first, and the new file is created exclusively, which never follows a
// link and never opens a pipe or a device. Anything that cannot be removed (a folder) is refused.
int32_t write_file_and_rename(const char* temporary, const char* path, const void* bytes, size_t size) {
    unlink(temporary);
    int file = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) return 0;
    int32_t ok = write_all(file, bytes, size);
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

// The handle is the descriptor plus one, so that descriptor 0 is not mistaken for a failure.
void* create_output_file(const char* path) {
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return file < 0 ? nullptr : (void*)(intptr_t)(file + 1);
}

int32_t append_to_output_file(void* file, const void* bytes, size_t size) {
    return write_all((int)((intptr_t)file - 1), bytes, size);
}

int32_t write_output_file_start(void* file, const void* bytes, size_t size) {
    int descriptor = (int)((intptr_t)file - 1);
    const uint8_t* from = (const uint8_t*)bytes;
    size_t total = 0;
    while (total < size) {
        ssize_t put = pwrite(descriptor, from + total, size - total, (off_t)total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 0;
        total += (size_t)put;
    }
    return 1;
}

void close_output_file(void* file) {
    close((int)((intptr_t)file - 1));
}

// ---------------------------------------------------------------------------
// The process

// Linux counts the resident pages in the second field of /proc/self/statm.
int64_t resident_memory_bytes() {
    char text[128];
    int64_t length = read_file_into("/proc/self/statm", text, sizeof text - 1);
    if (length <= 0) return -1;
    text[length] = 0;
    long long total_pages = 0;
    long long resident_pages = 0;
    if (sscanf(text, "%lld %lld", &total_pages, &resident_pages) != 2) return -1;
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? (int64_t)resident_pages * page : -1;
}

int32_t processor_count() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int32_t)(online < INT32_MAX ? online : INT32_MAX) : 1;
}

// ---------------------------------------------------------------------------
// The end of the program

void fatal_error(const char* message) {
    fprintf(stderr, "klonvara: %s\n", message);
    fflush(stderr);
    exit(1);
}

// ---------------------------------------------------------------------------
// Threads, semaphores and sleeping

// POSIX semaphores have no maximum, so the count lives beside a mutex and a condition variable and
// a release at the maximum fails, as the queue expects.
struct WorkSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t wake;
    int32_t count;
    int32_t maximum;
};

void* create_work_semaphore(int32_t maximum) {
    // Made once per queue at start-up and kept for the whole run.
    WorkSemaphore* semaphore = new (std::nothrow) WorkSemaphore;
    if (!semaphore) return nullptr;
    if (pthread_mutex_init(&semaphore->mutex, nullptr) != 0) {
        delete semaphore;
        return nullptr;
    }
    if (pthread_cond_init(&semaphore->wake, nullptr) != 0) {
        pthread_mutex_destroy(&semaphore->mutex);
        delete semaphore;
        return nullptr;
    }
    semaphore->count = 0;
    semaphore->maximum = maximum;
    return semaphore;
}

int32_t release_work_semaphore(void* handle) {
    WorkSemaphore* semaphore = (WorkSemaphore*)handle;
    pthread_mutex_lock(&semaphore->mutex);
    int32_t released = semaphore->count < semaphore->maximum;
    if (released) {
        semaphore->count++;
        pthread_cond_signal(&semaphore->wake);
    }
    pthread_mutex_unlock(&semaphore->mutex);
    return released;
}

void wait_work_semaphore(void* handle) {
    WorkSemaphore* semaphore = (WorkSemaphore*)handle;
    pthread_mutex_lock(&semaphore->mutex);
    while (semaphore->count == 0) pthread_cond_wait(&semaphore->wake, &semaphore->mutex);
    semaphore->count--;
    pthread_mutex_unlock(&semaphore->mutex);
}

static void* worker_entry(void* queue) {
    worker_thread((WorkQueue*)queue);
}

int32_t start_worker_thread(WorkQueue* queue) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, worker_entry, queue) != 0) return 0;
    pthread_detach(thread);
    return 1;
}

void sleep_milliseconds(int32_t ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec wait = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}
