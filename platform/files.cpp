// The game's files: where they are, reading one whole, and replacing one so that a crash at any
// moment leaves either the old contents or the new ones.
#include "platform/system.h"

#include <string.h>

char game_folder[1024] = "";

int32_t game_file_path(const char* relative, char* out, size_t capacity) {
    size_t folder_length = strlen(game_folder);
    size_t relative_length = strlen(relative);
    if (folder_length + relative_length + 1 > capacity) return 0;
    memcpy(out, game_folder, folder_length);
    for (size_t i = 0; i < relative_length; i++) {
        char c = relative[i];
        out[folder_length + i] = (c == '/') ? path_separator : c;
    }
    out[folder_length + relative_length] = 0;
    return 1;
}

int64_t read_game_file(const char* relative, void* buffer, size_t capacity) {
    char path[max_path_bytes];
    if (!game_file_path(relative, path, sizeof path)) return -1;
    return read_file_into(path, buffer, capacity);
}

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

int32_t replace_game_file(const char* relative, const void* bytes, size_t size) {
    char path[max_path_bytes];
    if (!game_file_path(relative, path, sizeof path)) return 0;
    return write_file_replacing(path, bytes, size);
}
