// Tool tests: running a built program through the shell and reading back the files it wrote.
#pragma once

#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <stdint.h>
#include <string>
#include <vector>

// What a run left behind: the exit status (-1 when the program could not be started or did not exit
// normally) and what it wrote to standard output and standard error.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the shell command line command with standard output and standard error kept apart.
ProgramRun run_command(const std::string& command);

// The same with standard error joined to standard output in out, in the order written; err stays empty.
ProgramRun run_command_joined(const std::string& command);

// run_command on program (quoted, so its path may hold spaces) followed by the arguments as written.
ProgramRun run_program(const std::string& program, const std::string& arguments);

// A folder the game runs in, a scratch folder removed with the object: the generated pack in data/
// and whatever a test adds. The game's own pack has Ogg music, so its decoding jobs run on the
// workers as in the game. A missing pack fails the test.
struct GameFolder : ScratchFolder {
    GameFolder();
};
