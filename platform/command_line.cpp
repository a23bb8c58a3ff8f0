// The program's command line: the usage, the version, and the refusal of anything else.
#include "platform/command_line.h"

#include <stdio.h>
#include <string.h>

#ifndef KLONVARA_VERSION
// Used when the build defines no version, so --version still prints a whole line.
#define KLONVARA_VERSION "unknown"
#endif

// Turns the argument list into one ProgramRequest: play, play and record, or a text with its exit
// status. Nothing is printed or opened here; that is left to the caller. Both error texts end with
// the usage, so a refused command line also shows the accepted forms.
static const char usage_text[] =
    "usage: klonvara [--record FILE | --help | --version]\n"
    "\n"
    "Klonvara, a mouse-only arcade game. With no arguments the game starts.\n"
    "  --record FILE  play, and write the session to FILE for klonvara-headless --input to replay\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "The mouse steers; a click on a title column starts that mode; Escape goes back to the title\n"
    "and quits from there; P pauses; M turns the sound off and on; F11 switches between full screen\n"
    "and a window.\n"
    "Files: with data/assets.pak beside the program, data/save.klv and config.txt are there too;\n"
    "an installed game keeps them in ~/.local/share/klonvara/ and ~/.config/klonvara/\n"
    "(or under $XDG_DATA_HOME and $XDG_CONFIG_HOME).\n";

ProgramRequest read_program_arguments(int argc, const char* const* argv) {
    ProgramRequest request = {};
    if (argc <= 1) {
        request.play = 1;
        return request;
    }
    const char* first = argv[1];
    // An empty file name fails this test and ends in the last branch as unknown argument ''.
    if (argc == 3 && strcmp(first, "--record") == 0 && argv[2][0]) {
        request.play = 1;
        request.record_path = argv[2];
        return request;
    }
    if (argc == 2 && (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0)) {
        snprintf(request.text, sizeof request.text, "%s", usage_text);
    } else if (argc == 2 && strcmp(first, "--version") == 0) {
        snprintf(request.text, sizeof request.text, "klonvara %s\n", KLONVARA_VERSION);
    } else if (argc == 2 && strcmp(first, "--record") == 0) {
        snprintf(request.text, sizeof request.text, "klonvara: --record needs the file to write\n%s", usage_text);
        request.exit_status = 2;
        request.to_error = 1;
    } else {
        const char* refused = first;
        // After a known option the next word is the one to name: "--help extra" refuses extra,
        // while "foo bar" refuses foo.
        if (argc > 2 && (strcmp(first, "--help") == 0 || strcmp(first, "-h") == 0 || strcmp(first, "--version") == 0 ||
                         strcmp(first, "--record") == 0)) {
            refused = argv[2];
        }
        // At most 100 bytes of the argument are quoted, which limits the room it takes from the
        // usage text in request.text.
        snprintf(request.text, sizeof request.text, "klonvara: unknown argument '%.100s'\n%s", refused, usage_text);
        request.exit_status = 2;
        request.to_error = 1;
    }
    return request;
}
