// Running built programs from the tool tests and reading back what they wrote.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads the command's standard output from a pipe until it ends, then takes its exit status.
static ProgramRun capture_output(const std::string& command) {
    ProgramRun result = {-1, "", ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0) result.out.append(block, got);
    int status = pclose(pipe);
    // WEXITSTATUS has meaning only after a normal exit, so an end by a signal is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProgramRun run_command(const std::string& command) {
    char err_name[] = "/tmp/klonvara_run_err_XXXXXX";
    int err_file = mkstemp(err_name);
    // popen carries only one stream, so standard error goes to a temporary file, read once the
    // command has ended. The redirection is added as text: in "a; b" it covers b alone.
    ProgramRun result = capture_output(command + " 2>" + err_name);
    std::vector<uint8_t> err = read_file_bytes(err_name);
    result.err.assign(err.begin(), err.end());
    close(err_file);
    unlink(err_name);
    return result;
}

ProgramRun run_command_joined(const std::string& command) {
    return capture_output(command + " 2>&1");
}

ProgramRun run_program(const std::string& program, const std::string& arguments) {
    // The single quotes hold for a path without a single quote of its own; the arguments stay open
    // to the shell's splitting and expansion.
    return run_command("'" + program + "' " + arguments);
}

GameFolder::GameFolder() : ScratchFolder("run") {
    if (path.empty()) return;
    mkdir(at("data").c_str(), 0777);
    // Being static, the pack is read once per process, and an empty result also stays for later
    // folders.
    static const std::vector<uint8_t> pack = read_file_bytes(KLONVARA_BINARY_DIR "/bin/data/assets.pak");
    EXPECT_FALSE(pack.empty()) << "the generated pack " KLONVARA_BINARY_DIR "/bin/data/assets.pak is missing";
    if (!write_file_bytes(at("data/assets.pak"), pack)) ADD_FAILURE() << "cannot write the pack";
}
