// Where the game's files are: the portable folder or an install with the user's own folders, by
// path arithmetic on what the platform layer knows, and the folders made on the save's first write.
#include "platform/game_files.h"

#include <string.h>

GameFiles game_files = {};

// A path built up in a fixed buffer; once something does not fit, it stays failed.
struct PathBuilder {
    char* text;
    size_t capacity;
    size_t length;
    int32_t fits;
};

static PathBuilder begin_path(char* out, size_t capacity) {
    out[0] = 0;
    return PathBuilder{out, capacity, 0, 1};
}

static void append_char(PathBuilder* path, char c) {
    if (!path->fits) return;
    if (path->length + 2 > path->capacity) {
        path->fits = 0;
        path->text[0] = 0;
        return;
    }
    path->text[path->length++] = c;
    path->text[path->length] = 0;
}

static int32_t ends_with_separator(const PathBuilder* path) {
    return path->length > 0 && (path->text[path->length - 1] == path_separator || path->text[path->length - 1] == '/');
}

// A folder as the system names it, closed with a separator unless it is "" (the working folder).
static void append_folder(PathBuilder* path, const char* folder) {
    for (const char* c = folder; *c; c++) append_char(path, *c);
    if (path->length > 0 && !ends_with_separator(path)) append_char(path, path_separator);
}

// Drops the last folder of a path that ends with a separator: "/opt/k/bin/" becomes "/opt/k/".
// Returns 0 when there is none to drop (the root, a bare "..", or nothing).
static int32_t drop_last_folder(PathBuilder* path) {
    if (!path->fits || path->length < 2) return 0;
    size_t end = path->length - 1;  // the closing separator
    size_t start = end;
    while (start > 0 && path->text[start - 1] != path_separator && path->text[start - 1] != '/') start--;
    if (start == end) return 0;
    if (end - start == 2 && path->text[start] == '.' && path->text[start + 1] == '.') return 0;
    path->length = start;
    path->text[start] = 0;
    return 1;
}

// Folders and a file name written with '/', in the system's separator; each ".." takes a folder off
// what is there already, so the install's data folder is named without detours through bin/.
static void append_relative(PathBuilder* path, const char* relative) {
    const char* part = relative;
    while (*part) {
        const char* end = part;
        while (*end && *end != '/') end++;
        size_t length = (size_t)(end - part);
        int32_t is_parent = length == 2 && part[0] == '.' && part[1] == '.';
        int32_t is_here = length == 1 && part[0] == '.';
        if (is_parent && drop_last_folder(path)) {
            // taken off
        } else if (length > 0 && !is_here) {
            for (size_t i = 0; i < length; i++) append_char(path, part[i]);
            if (*end) append_char(path, path_separator);
        }
        part = *end ? end + 1 : end;
    }
}

static int32_t finish_path(PathBuilder* path) {
    if (!path->fits) path->text[0] = 0;
    return path->fits;
}

int32_t set_portable_game_files(GameFiles* files, const char* folder) {
    const char* names[3] = {"data/assets.pak", "data/save.klv", "config.txt"};
    char* outs[3] = {files->pack, files->save, files->config};
    int32_t fits = 1;
    for (int32_t i = 0; i < 3; i++) {
        PathBuilder path = begin_path(outs[i], game_path_capacity);
        append_folder(&path, folder);
        append_relative(&path, names[i]);
        fits &= finish_path(&path);
    }
    if (!fits) memset(files, 0, sizeof *files);
    return fits;
}

static int32_t is_set(const char* text) { return text && text[0]; }

// A per-user variable counts only when it names a folder from the root (or a drive's root: "C:\\");
// a relative one is ignored.
static int32_t is_absolute(const char* text) {
    if (!is_set(text)) return 0;
    if (text[0] == '/' || text[0] == path_separator) return 1;
    return text[1] == ':' && (text[2] == '/' || text[2] == path_separator);
}

// <variable>/<game folder><name>, or <home>/<fallback>/<game folder><name>; empty when neither is usable.
static void user_file(char* out, const char* variable, const char* home, const char* fallback, const char* name,
                      const char* game_folder) {
    PathBuilder path = begin_path(out, game_path_capacity);
    if (is_absolute(variable)) {
        append_folder(&path, variable);
    } else if (is_absolute(home)) {
        append_folder(&path, home);
        append_relative(&path, fallback);
        append_char(&path, path_separator);
    } else {
        return;
    }
    append_relative(&path, game_folder);
    append_relative(&path, name);
    finish_path(&path);
}

// A pack counts as there when one byte of it can be read: a folder of that name does not.
static int32_t pack_in_folder(const char* folder, const char* relative_pack) {
    char pack[game_path_capacity];
    PathBuilder path = begin_path(pack, sizeof pack);
    append_folder(&path, folder);
    append_relative(&path, relative_pack);
    if (!finish_path(&path)) return 0;
    uint8_t byte;
    return read_file_into(pack, &byte, 1) >= 0;
}

// The portable layout in folder, its pack found there; the save and config.txt move to the user's
// application data folder when the save could not be written beside the pack.
static GameFileLayout found_portable(GameFiles* files, const char* folder, const char* app_data) {
    set_portable_game_files(files, folder);
    if (!is_absolute(app_data)) return GAME_FILES_PORTABLE;
    char data[game_path_capacity];
    PathBuilder path = begin_path(data, sizeof data);
    append_folder(&path, folder);
    append_relative(&path, "data");
    if (!finish_path(&path) || folder_takes_new_files(data)) return GAME_FILES_PORTABLE;
    user_file(files->save, app_data, nullptr, nullptr, "save.klv", "Klonvara/");
    user_file(files->config, app_data, nullptr, nullptr, "config.txt", "Klonvara/");
    return GAME_FILES_PORTABLE_USER_SAVE;
}

GameFileLayout locate_game_files(const GameFileFacts* facts, GameFiles* files) {
    const char* program = facts->program_folder ? facts->program_folder : "";
    if (facts->working_folder_first && pack_in_folder("", "data/assets.pak")) {
        return found_portable(files, "", facts->app_data);
    }
    if (is_set(program) && pack_in_folder(program, "data/assets.pak")) {
        return found_portable(files, program, facts->app_data);
    }
    if (is_set(program) && facts->installed_data) {
        char data[game_path_capacity];
        PathBuilder path = begin_path(data, sizeof data);
        append_folder(&path, program);
        append_relative(&path, facts->installed_data);
        if (!ends_with_separator(&path)) append_char(&path, path_separator);
        if (finish_path(&path) && pack_in_folder(data, "assets.pak")) {
            memset(files, 0, sizeof *files);
            PathBuilder pack = begin_path(files->pack, sizeof files->pack);
            append_folder(&pack, data);
            append_relative(&pack, "assets.pak");
            finish_path(&pack);
            user_file(files->save, facts->data_home, facts->home, ".local/share", "save.klv", "klonvara/");
            user_file(files->config, facts->config_home, facts->home, ".config", "config.txt", "klonvara/");
            return GAME_FILES_INSTALLED;
        }
    }
    set_portable_game_files(files, facts->working_folder_first ? "" : program);
    return GAME_FILES_PORTABLE;
}

// Every folder named on the way, from the first after the root to the file's own, made in order.
int32_t make_folders_for_file(const char* path) {
    char folder[game_path_capacity];
    size_t length = strlen(path);
    if (length == 0 || length >= sizeof folder) return 0;
    memcpy(folder, path, length + 1);
    size_t last = length;
    while (last > 0 && folder[last - 1] != path_separator && folder[last - 1] != '/') last--;
    if (last <= 1) return 1;  // in the working folder or the root, which are there
    for (size_t i = 1; i < last; i++) {
        if (folder[i] != path_separator && folder[i] != '/') continue;
        if (i > 0 && folder[i - 1] == ':') continue;  // a drive ("C:\") is no folder to make
        folder[i] = 0;
        int32_t made = make_folder(folder);
        folder[i] = path_separator;
        if (!made && i + 1 == last) return 0;
    }
    return 1;
}
