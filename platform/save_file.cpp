// The game's files as the game sees them, the save written off the frame, and replacing a file so that
// a crash at any moment leaves either the old contents or the new ones.
#include "platform/game_files.h"
#include "platform/layers.h"

#include <string.h>

// The temporary file sits beside the target, so the final rename never crosses file systems.
static const char replacing_suffix[] = ".new";

// A file the user made read-only is theirs to keep: the rename would replace it all the same on
// POSIX systems, so it is asked first.
int32_t write_file_replacing(const char* path, const void* bytes, size_t size) {
    if (is_read_only_file(path)) return 0;
    char temporary[max_path_bytes];
    size_t length = strlen(path);
    if (length + sizeof replacing_suffix > sizeof temporary) return 0;
    memcpy(temporary, path, length);
    memcpy(temporary + length, replacing_suffix, sizeof replacing_suffix);
    return write_file_and_rename(temporary, path, bytes, size);
}

int64_t read_save_file(void* buffer, size_t capacity) {
    if (recorded_settings.given) {
        if (recorded_settings.save_size < 0) return -1;
        size_t size = (size_t)recorded_settings.save_size < capacity ? (size_t)recorded_settings.save_size : capacity;
        memcpy(buffer, recorded_settings.save, size);
        return (int64_t)size;
    }
    if (!game_files.save[0]) return -1;
    return read_file_into(game_files.save, buffer, capacity);
}

// The save is written by a job, off the frame: fsync, rename and fsync of the folder take from 2 ms
// to tens of milliseconds, more than a whole frame of a fast display. The frame only copies the
// record. One job at a time writes the newest copy, so two writes never share the temporary file and
// the last record asked for is the one left on the disk.
static struct {
    uint8_t bytes[max_save_file_bytes];   // the newest record asked for
    size_t size;
    uint32_t asked;     // records asked for so far
    uint32_t written;   // the writer's own: records it has taken so far
    int32_t lock;       // held while bytes, size and asked are read or changed, for a copy's time
    int32_t writer;     // 1 from the push of a writing job until it finds nothing more to write
} save_write;

static void lock_save_write() {
    while (__atomic_exchange_n(&save_write.lock, 1, __ATOMIC_ACQUIRE)) {
    }
}

static void unlock_save_write() {
    __atomic_store_n(&save_write.lock, 0, __ATOMIC_RELEASE);
}

// Writes copies until it has written the newest; the writer flag drops under the lock, so a record
// asked for after that finds no writer and pushes a new one.
static void write_save_job(WorkQueue*, void*, size_t, void*) {
    uint8_t bytes[max_save_file_bytes];
    for (;;) {
        lock_save_write();
        if (save_write.written == save_write.asked) {
            __atomic_store_n(&save_write.writer, 0, __ATOMIC_RELEASE);
            unlock_save_write();
            return;
        }
        size_t size = save_write.size;
        memcpy(bytes, save_write.bytes, size);
        save_write.written = save_write.asked;
        unlock_save_write();
        if (make_folders_for_file(game_files.save)) write_file_replacing(game_files.save, bytes, size);
    }
}

int32_t replace_save_file(const void* bytes, size_t size) {
    if (!game_files.save[0] || size > max_save_file_bytes) return 0;
    lock_save_write();
    memcpy(save_write.bytes, bytes, size);
    save_write.size = size;
    save_write.asked++;
    unlock_save_write();
    if (__atomic_exchange_n(&save_write.writer, 1, __ATOMIC_ACQ_REL) == 0) {
        push_work(job_queue, write_save_job, nullptr, 0, nullptr);
    }
    return 1;
}
