// The program's command line, the same for every platform layer: --help, --version, --record FILE, or nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What the command line asks for.
struct ProgramRequest {
    int32_t play;          // 1: the game starts
    const char* record_path;  // with play: --record's file (points into argv), or null
    int32_t exit_status;   // otherwise: 0 for --help and --version, 2 for anything else
    int32_t to_error;      // 1: the text goes to the error stream (a refused command line)
    char text[1024];       // what to print before exiting: the usage, the version, or why it was refused
};

// Reads argv[1..argc-1]: nothing, --record FILE, --help or --version. Anything else is refused with
// the usage.
ProgramRequest read_program_arguments(int argc, const char* const* argv);
