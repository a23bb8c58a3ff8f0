// The game's files as the game sees them, and replacing a file so that a crash at any moment leaves
// either the old contents or the new ones.
#include "platform/game_files.h"

#include <string.h>

// The temporary file sits beside the target, so the final rename never crosses file systems.
static const char replacing_suffix[] = ".new";

int32_t write_file_replacing(const char* path, const void* bytes, size_t size) {
    char temporary[max_path_bytes];
    size_t length = strlen(path);
    if (length + sizeof replacing_suffix > sizeof temporary) return 0;
    memcpy(temporary, path, length);
    memcpy(temporary + length, replacing_suffix, sizeof replacing_suffix);
    return write_file_and_rename(temporary, path, bytes, size);
}

int64_t read_save_file(void* buffer, size_t capacity) {
    if (!game_files.save[0]) return -1;
    return read_file_into(game_files.save, buffer, capacity);
}

int32_t replace_save_file(const void* bytes, size_t size) {
    if (!game_files.save[0] || !make_folders_for_file(game_files.save)) return 0;
    return write_file_replacing(game_files.save, bytes, size);
}
