// The one rule for where the game's files are (the pack, the save, config.txt), for the platform
// layers to call before the first frame with what they know of where the program runs.
#pragma once

#include "platform/system.h"

// Longest path of one of the game's files, terminator included.
constexpr size_t game_path_capacity = 1024;

// Where this run's files are: full paths, or paths relative to the working folder. An empty path
// is a file this run has no place for: it is never read and never written. The platform sets them
// before the first frame with the one rule below.
struct GameFiles {
    char pack[game_path_capacity];     // the asset pack, read at start
    char save[game_path_capacity];     // the save record, read at start and replaced at a clear
    char config[game_path_capacity];   // config.txt, read at start
};
extern GameFiles game_files;

// Makes each missing folder on the way to the file at path (the save's folder on its first
// write). Returns 1 when the file's folder exists afterwards, 0 when one could not be made.
int32_t make_folders_for_file(const char* path);

// What a platform layer knows about where it runs. Paths are the system's own, with its separator.
struct GameFileFacts {
    const char* program_folder;     // the running program's folder; "" or null when unknown
    int32_t working_folder_first;   // 1: a pack in the working folder comes before the program's
    const char* installed_data;     // from the program's folder to an install's data folder, with '/'
                                    // between folders ("../share/klonvara"); null: no installed layout
    const char* data_home;          // the user's data folder ($XDG_DATA_HOME); null or "" when unset
    const char* config_home;        // the user's configuration folder ($XDG_CONFIG_HOME)
    const char* home;               // the user's home folder ($HOME)
    const char* app_data;           // the user's application data folder (%APPDATA%), for a portable
                                    // folder that cannot be written; null or "": none (files stay put)
};

enum GameFileLayout {
    GAME_FILES_PORTABLE,   // everything in one folder: data/assets.pak, data/save.klv, config.txt
    GAME_FILES_INSTALLED,  // the install's pack; the save and config.txt in the user's own folders
    GAME_FILES_PORTABLE_USER_SAVE,  // data/assets.pak in a folder that cannot be written; the save and
                                    // config.txt in <app data>/Klonvara/
};

// The portable layout in folder ("" for the working folder; a trailing separator is optional).
// Returns 0, with every path empty, when a path would not fit.
int32_t set_portable_game_files(GameFiles* files, const char* folder);

// Chooses the layout and fills files:
// 1. portable in the working folder, when working_folder_first and data/assets.pak is there;
// 2. portable in the program's folder, when data/assets.pak is there;
//    in 1 and 2, when app_data is set and no new file can be made in that folder's data/, the save
//    is <app data>/Klonvara/save.klv and config.txt is <app data>/Klonvara/config.txt instead
//    (a game unpacked where its user may not write, such as Program Files);
// 3. installed, when installed_data holds assets.pak: the save is <data home>/klonvara/save.klv and
//    config.txt is <config home>/klonvara/config.txt, where an unset or relative variable falls
//    back to <home>/.local/share and <home>/.config; with no usable home either, that path is empty;
// 4. with no pack found, portable in the first folder looked at, so that the missing pack is named
//    where a player would put it.
GameFileLayout locate_game_files(const GameFileFacts* facts, GameFiles* files);
