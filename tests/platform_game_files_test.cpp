// Where the game's files are, over real folders: the portable layout, an install with and without the
// user's folder variables, folders that cannot be written and things in the way of the save.
#include "platform/game_files.h"

#include "game/game.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A scratch folder another user may look in, with paths from its root.
struct Tree {
    ScratchFolder folder{"locations"};
    std::string root = folder.at("");  // with a trailing '/'
    Tree() {
        if (!root.empty()) chmod(root.c_str(), 0755);  // another user (below) may look in
    }
    // "a/b/" makes folders, "a/b" a file (and its folders).
    void make(const std::string& relative) const {
        if (root.empty()) return;  // the folder could not be made: the test has failed already
        std::string path = root + relative;
        for (size_t i = root.size(); i < path.size(); i++) {
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
        }
        if (path.back() == '/') return;
        ASSERT_TRUE(write_file_bytes(path, "pack")) << path;
    }
    // "" stays "", null stays null, "/..." is taken from the root of the tree, anything else is as written.
    const char* at(const char* relative, std::string* keep) const {
        if (!relative) return nullptr;
        *keep = relative[0] == '/' ? root + (relative + 1) : std::string(relative);
        return keep->c_str();
    }
};

// Runs work as the player: as root, who writes anyway, in a child process of another user, who owns
// player_folder (where the user's own folders are made) but not the locked folders. Returns 1 when
// the work ran to its end.
template <class Work>
int32_t run_as_player(const std::string& player_folder, Work work) {
    if (geteuid() != 0) {
        work();
        return 1;
    }
    if (chown(player_folder.c_str(), 65534, 65534) != 0) return 0;
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Locked folders are made unwritable; the save is then written by the player (above).
int32_t write_save_as_player(const std::string& player_folder, int32_t read_only) {
    if (!read_only) {
        write_save_record();
        return 1;
    }
    return run_as_player(player_folder, [] { write_save_record(); });
}

struct LocationCase {
    const char* name;
    std::vector<const char*> made;    // files and folders in the tree before the start
    std::vector<const char*> locked;  // folders made unwritable
    const char* program;              // from the tree's root, with a trailing '/'
    int32_t working_folder_first;
    const char* data_home;            // "/x": x in the tree
    const char* config_home;
    const char* home;
    GameFileLayout layout;
    const char* pack;                 // from the tree's root; "" empty
    const char* save;
    const char* config;
    const char* saved_at;             // where the save is after a clear; null: nowhere
};

const char* const installed = "../share/klonvara";

const LocationCase location_cases[] = {
    {"portable", {"game/data/assets.pak"}, {}, "game/", 0, "/xdg/data", "/xdg/config", "/home/",
     GAME_FILES_PORTABLE, "game/data/assets.pak", "game/data/save.klv", "game/config.txt", "game/data/save.klv"},
    {"portable without write access", {"game/data/assets.pak"}, {"game/data", "game"}, "game/", 0, "/xdg/data",
     nullptr, "/home/", GAME_FILES_PORTABLE, "game/data/assets.pak", "game/data/save.klv", "game/config.txt",
     nullptr},
    {"installed, read-only, with the user's folder variables", {"usr/share/klonvara/assets.pak", "usr/bin/"},
     {"usr/share/klonvara", "usr/share", "usr/bin", "usr"}, "usr/bin/", 0, "/xdg/data", "/xdg/config/", "/home",
     GAME_FILES_INSTALLED, "usr/share/klonvara/assets.pak", "xdg/data/klonvara/save.klv",
     "xdg/config/klonvara/config.txt", "xdg/data/klonvara/save.klv"},
    {"installed, no folder variables: under home", {"usr/share/klonvara/assets.pak", "usr/bin/", "home/"}, {},
     "usr/bin/", 0, nullptr, "", "/home", GAME_FILES_INSTALLED, "usr/share/klonvara/assets.pak",
     "home/.local/share/klonvara/save.klv", "home/.config/klonvara/config.txt",
     "home/.local/share/klonvara/save.klv"},
    {"installed, relative folder variables are ignored", {"usr/share/klonvara/assets.pak", "usr/bin/"}, {},
     "usr/bin/", 0, "xdg/data", "xdg/config", "/home/", GAME_FILES_INSTALLED, "usr/share/klonvara/assets.pak",
     "home/.local/share/klonvara/save.klv", "home/.config/klonvara/config.txt",
     "home/.local/share/klonvara/save.klv"},
    {"installed, a folder in the way of the save", {"usr/share/klonvara/assets.pak", "usr/bin/",
     "xdg/data/klonvara/save.klv/"}, {}, "usr/bin/", 0, "/xdg/data", nullptr, "/home", GAME_FILES_INSTALLED,
     "usr/share/klonvara/assets.pak", "xdg/data/klonvara/save.klv", "home/.config/klonvara/config.txt", nullptr},
    {"installed, a file in the way of the save's folder", {"usr/share/klonvara/assets.pak", "usr/bin/",
     "xdg/data/klonvara"}, {}, "usr/bin/", 0, "/xdg/data", nullptr, "/home", GAME_FILES_INSTALLED,
     "usr/share/klonvara/assets.pak", "xdg/data/klonvara/save.klv", "home/.config/klonvara/config.txt", nullptr},
    {"installed, no home at all: nothing kept", {"usr/share/klonvara/assets.pak", "usr/bin/"}, {}, "usr/bin/", 0,
     nullptr, nullptr, nullptr, GAME_FILES_INSTALLED, "usr/share/klonvara/assets.pak", "", "", nullptr},
    {"a pack beside the program wins over the install", {"usr/bin/data/assets.pak", "usr/share/klonvara/assets.pak"},
     {}, "usr/bin/", 0, "/xdg/data", nullptr, "/home", GAME_FILES_PORTABLE, "usr/bin/data/assets.pak",
     "usr/bin/data/save.klv", "usr/bin/config.txt", "usr/bin/data/save.klv"},
    {"a folder named like the pack is no pack", {"usr/bin/data/assets.pak/", "usr/share/klonvara/assets.pak"}, {},
     "usr/bin/", 0, "/xdg/data", nullptr, "/home", GAME_FILES_INSTALLED, "usr/share/klonvara/assets.pak",
     "xdg/data/klonvara/save.klv", "home/.config/klonvara/config.txt", "xdg/data/klonvara/save.klv"},
    {"no pack anywhere: named beside the program", {"usr/bin/"}, {}, "usr/bin/", 0, "/xdg/data", nullptr, "/home",
     GAME_FILES_PORTABLE, "usr/bin/data/assets.pak", "usr/bin/data/save.klv", "usr/bin/config.txt",
     "usr/bin/data/save.klv"},
    {"working folder first, its pack there", {"work/data/assets.pak", "game/data/assets.pak"}, {}, "game/", 1,
     nullptr, nullptr, nullptr, GAME_FILES_PORTABLE, "@data/assets.pak", "@data/save.klv", "@config.txt",
     "work/data/save.klv"},
    {"working folder first, the pack only beside the program", {"work/", "game/data/assets.pak"}, {}, "game/", 1,
     nullptr, nullptr, nullptr, GAME_FILES_PORTABLE, "game/data/assets.pak", "game/data/save.klv",
     "game/config.txt", "game/data/save.klv"},
    {"working folder first, no pack anywhere: the working folder", {"work/", "game/"}, {}, "game/", 1, nullptr,
     nullptr, nullptr, GAME_FILES_PORTABLE, "@data/assets.pak", "@data/save.klv", "@config.txt",
     "work/data/save.klv"},
};

// The working folder, the game's file paths and its save record, put back as they were when a test ends.
struct KeptAsItWas {
    char working[4096] = {};
    GameFiles files = game_files;
    SaveRecord record = game.save_record;
    KeptAsItWas() {
        if (!getcwd(working, sizeof working)) working[0] = 0;
    }
    ~KeptAsItWas() {
        if (working[0] && chdir(working) != 0) ADD_FAILURE() << "cannot go back to " << working;
        game_files = files;
        game.save_record = record;
    }
};

// "@x" is x relative to the working folder, as the rule names it; anything else is in the tree.
std::string expected_path(const Tree& tree, const char* relative) {
    if (!relative[0]) return "";
    if (relative[0] == '@') return relative + 1;
    return tree.root + relative;
}

TEST(GameFileLocations, ChosenByTheLayoutFoundAndKeptWhereTheyShouldBe) {
    KeptAsItWas kept;
    ASSERT_TRUE(kept.working[0]);
    for (const LocationCase& c : location_cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        for (const char* path : c.made) tree.make(path);
        tree.make("work/");
        tree.make("stamp");  // everything made before the run is older than this
        ASSERT_EQ(chdir((tree.root + "work").c_str()), 0);

        std::string program = tree.root + c.program, data_home, config_home, home;
        GameFileFacts facts = {};
        facts.program_folder = program.c_str();
        facts.working_folder_first = c.working_folder_first;
        facts.installed_data = installed;
        facts.data_home = tree.at(c.data_home, &data_home);
        facts.config_home = tree.at(c.config_home, &config_home);
        facts.home = tree.at(c.home, &home);
        EXPECT_EQ(locate_game_files(&facts, &game_files), c.layout);
        EXPECT_EQ(game_files.pack, expected_path(tree, c.pack));
        EXPECT_EQ(game_files.save, expected_path(tree, c.save));
        EXPECT_EQ(game_files.config, expected_path(tree, c.config));

        // A clear writes the save where it belongs, making its folders; a place that cannot take it
        // changes nothing, silently, and the next start finds the defaults.
        for (const char* folder : c.locked) chmod((tree.root + folder).c_str(), 0555);
        memset(&game.save_record, 0, sizeof game.save_record);
        game.save_record.valid = 1;
        game.save_record.modes[3].best_score = 4321;
        ASSERT_TRUE(write_save_as_player(tree.root, !c.locked.empty()));
        load_save_record();
        if (c.saved_at) {
            struct stat status;
            EXPECT_EQ(stat((tree.root + c.saved_at).c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_size, (off_t)sizeof(SaveRecord));
            EXPECT_EQ(game.save_record.modes[3].best_score, 4321);
        } else {
            EXPECT_EQ(game.save_record.modes[3].best_score, 0);
            EXPECT_NE(game.save_record.modes[1].locked, 0);
        }
        // Nothing but the save (and its folders) was written: never into the install or the working folder.
        if (c.layout == GAME_FILES_INSTALLED) {
            std::string leftovers = tree.root + "leftovers";
            system(("find '" + tree.root + "usr' '" + tree.root + "work' -newer '" + tree.root + "stamp' > '" +
                    leftovers + "'").c_str());
            FILE* file = fopen(leftovers.c_str(), "r");
            ASSERT_NE(file, nullptr);
            char line[600];
            EXPECT_EQ(fgets(line, sizeof line, file), nullptr) << "written in the install or the working folder: " << line;
            fclose(file);
        }
        ASSERT_EQ(chdir(kept.working), 0);
    }
}

// A portable game whose folder cannot be written keeps its save and config.txt in the user's
// application data folder, and reads them from there; a folder that can be written keeps them beside
// the game, with nothing left of the look at the folder.
struct AppDataCase {
    const char* name;
    const char* locked;           // folders made unwritable, separated by spaces; "" none
    int32_t working_folder_first; // the game is in work/, started there, or in game/
    const char* app_data;         // "/x": x in the tree
    GameFileLayout layout;
    const char* save;             // from the tree's root ("@x": relative to the working folder)
    const char* config;
    int32_t kept;                 // 1: a clear's save is read back at the next start
};

const AppDataCase app_data_cases[] = {
    {"read-only game folder: the user's folder", "game/data game", 0, "/roaming", GAME_FILES_PORTABLE_USER_SAVE,
     "roaming/Klonvara/save.klv", "roaming/Klonvara/config.txt", 1},
    {"only the data folder read-only", "game/data", 0, "/roaming/", GAME_FILES_PORTABLE_USER_SAVE,
     "roaming/Klonvara/save.klv", "roaming/Klonvara/config.txt", 1},
    {"started in a read-only game folder", "work/data work", 1, "/roaming", GAME_FILES_PORTABLE_USER_SAVE,
     "roaming/Klonvara/save.klv", "roaming/Klonvara/config.txt", 1},
    {"a folder that can be written keeps the save beside the game", "", 0, "/roaming", GAME_FILES_PORTABLE,
     "game/data/save.klv", "game/config.txt", 1},
    {"no application data folder: beside the game, unsaved", "game/data game", 0, nullptr, GAME_FILES_PORTABLE,
     "game/data/save.klv", "game/config.txt", 0},
    {"a relative application data folder is ignored", "game/data game", 0, "roaming", GAME_FILES_PORTABLE,
     "game/data/save.klv", "game/config.txt", 0},
};

TEST(GameFileLocations, ReadOnlyPortableFolderKeepsItsFilesInTheUsersFolder) {
    KeptAsItWas kept;
    ASSERT_TRUE(kept.working[0]);
    for (const AppDataCase& c : app_data_cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.make("game/data/assets.pak");
        tree.make("work/data/assets.pak");
        tree.make("roaming/");
        // The player owns the whole tree, so only the locked folders refuse new files.
        if (geteuid() == 0) system(("chown -R 65534:65534 '" + tree.root + "'").c_str());
        std::string locked = c.locked;
        for (size_t start = 0; start < locked.size();) {
            size_t end = locked.find(' ', start);
            if (end == std::string::npos) end = locked.size();
            chmod((tree.root + locked.substr(start, end - start)).c_str(), 0555);
            start = end + 1;
        }
        ASSERT_EQ(chdir((tree.root + "work").c_str()), 0);
        std::string program = tree.root + (c.working_folder_first ? "elsewhere/" : "game/"), app_data;
        GameFileFacts facts = {};
        facts.program_folder = program.c_str();
        facts.working_folder_first = c.working_folder_first;
        facts.app_data = tree.at(c.app_data, &app_data);

        // Found, written at a clear and read at the next start by the player, who reports what happened.
        std::string report = tree.root + "report";
        ASSERT_TRUE(run_as_player(tree.root, [&] {
            GameFileLayout layout = locate_game_files(&facts, &game_files);
            memset(&game.save_record, 0, sizeof game.save_record);
            game.save_record.valid = 1;
            game.save_record.modes[3].best_score = 4321;
            write_save_record();
            memset(&game.save_record, 0, sizeof game.save_record);
            load_save_record();
            FILE* file = fopen(report.c_str(), "w");
            if (!file) return;
            fprintf(file, "%d\n%s\n%s\n%d\n", (int)layout, game_files.save, game_files.config,
                    (int)game.save_record.modes[3].best_score);
            fclose(file);
        }));
        std::vector<uint8_t> bytes = read_file_bytes(report);
        std::string text(bytes.begin(), bytes.end());
        std::string expected = std::to_string((int)c.layout) + "\n" + expected_path(tree, c.save) + "\n" +
                               expected_path(tree, c.config) + "\n" + (c.kept ? "4321" : "0") + "\n";
        EXPECT_EQ(text, expected);

        // Nothing of the look at the folder is left: the game folder holds its pack and at most its save.
        std::string data = tree.root + (c.working_folder_first ? "work/data" : "game/data");
        std::string listing = tree.root + "listing";
        system(("ls -A '" + data + "' > '" + listing + "'").c_str());
        bytes = read_file_bytes(listing);
        std::string names(bytes.begin(), bytes.end());
        EXPECT_TRUE(names == "assets.pak\n" || names == "assets.pak\nsave.klv\n") << names;
        EXPECT_EQ(names == "assets.pak\nsave.klv\n", c.layout == GAME_FILES_PORTABLE && c.kept);
        ASSERT_EQ(chdir(kept.working), 0);
    }
}

// config.txt is read from wherever the rule put it: the user's configuration folder when installed.
TEST(GameFileLocations, ConfigurationReadFromTheUsersFolder) {
    Tree tree;
    tree.make("usr/share/klonvara/assets.pak");
    tree.make("usr/bin/");
    tree.make("xdg/config/klonvara/");
    ASSERT_TRUE(write_file_bytes(tree.root + "xdg/config/klonvara/config.txt", "lock_fps = no\n"));
    std::string program = tree.root + "usr/bin", config = tree.root + "xdg/config";
    GameFileFacts facts = {};
    facts.program_folder = program.c_str();  // without its closing separator
    facts.installed_data = "../share/klonvara/";
    facts.config_home = config.c_str();
    GameFiles saved_files = game_files;
    ASSERT_EQ(locate_game_files(&facts, &game_files), GAME_FILES_INSTALLED);
    EXPECT_EQ(game_files.pack, tree.root + "usr/share/klonvara/assets.pak");
    lock_fps = 1;
    read_config();
    EXPECT_EQ(lock_fps, 0);
    lock_fps = 1;
    game_files = saved_files;
}

// Paths that do not fit are empty, never cut short: a cut path could name another file.
TEST(GameFileLocations, PathsTooLongAreEmpty) {
    GameFiles files;
    std::string deep(game_path_capacity - 8, 'a');
    EXPECT_EQ(set_portable_game_files(&files, deep.c_str()), 0);
    EXPECT_STREQ(files.pack, "");
    EXPECT_STREQ(files.save, "");
    EXPECT_STREQ(files.config, "");
    EXPECT_EQ(set_portable_game_files(&files, ""), 1);
    EXPECT_STREQ(files.pack, "data/assets.pak");
    EXPECT_EQ(make_folders_for_file(""), 0);
}

}  // namespace
