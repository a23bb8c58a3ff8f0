// The program's command line: --record plays, --help and --version print and exit, anything else is refused.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

// Every row passes through read_program_arguments and is checked on the returned request alone, so
// what would be printed is examined as a string.
TEST(ProgramArguments, HelpVersionOrRefusal) {
    struct Case {
        std::vector<const char*> argv;
        // The rows pair these: a refusal has status 2 and to_error 1, while playing, help and
        // version have 0 for both.
        int32_t play, status, to_error;
        const char* says;  // a piece of the text printed
    };
    // Where several arguments are given, the row fixes which one is named: "--record a b" blames
    // 'a', but "--help extra" blames 'extra'.
    const Case cases[] = {
        {{"klonvara"}, 1, 0, 0, ""},
        {{"klonvara", "--help"}, 0, 0, 0, "usage: klonvara [--record FILE | --help | --version]"},
        {{"klonvara", "--record", "session.txt"}, 1, 0, 0, ""},
        {{"klonvara", "--record"}, 0, 2, 1, "--record needs the file to write\nusage: klonvara"},
        {{"klonvara", "--record", ""}, 0, 2, 1, "unknown argument ''"},
        {{"klonvara", "--record", "a", "b"}, 0, 2, 1, "unknown argument 'a'"},
        {{"klonvara", "-h"}, 0, 0, 0, "F11 switches"},
        {{"klonvara", "--version"}, 0, 0, 0, "klonvara " KLONVARA_TEST_VERSION "\n"},
        {{"klonvara", "--fullscreen"}, 0, 2, 1, "unknown argument '--fullscreen'\nusage: klonvara"},
        {{"klonvara", "--help", "extra"}, 0, 2, 1, "unknown argument 'extra'"},
        {{"klonvara", "--version", "--help"}, 0, 2, 1, "unknown argument '--help'"},
        {{"klonvara", ""}, 0, 2, 1, "unknown argument ''"},
        {{"klonvara", "-HELP"}, 0, 2, 1, "usage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        ProgramRequest request = read_program_arguments((int)c.argv.size(), c.argv.data());
        EXPECT_EQ(request.play, c.play);
        EXPECT_EQ(request.exit_status, c.status);
        EXPECT_EQ(request.to_error, c.to_error);
        // An empty piece matches at the start of any text, so rows that play need the exact check
        // below.
        EXPECT_NE(strstr(request.text, c.says), nullptr) << request.text;
        if (c.play) {
            EXPECT_STREQ(request.text, "");
            // A null record_path counts as "", so the bare program name expects no path, and three
            // arguments expect the third.
            EXPECT_STREQ(request.record_path ? request.record_path : "", c.argv.size() == 3 ? c.argv[2] : "");
        }
    }
    // A refusal of a long argument still ends with the whole usage.
    std::string long_argument(5000, 'x');
    const char* argv[] = {"klonvara", long_argument.c_str()};
    ProgramRequest request = read_program_arguments(2, argv);
    // This phrase comes from the usage, so 5000 bytes of argument must not crowd it out.
    EXPECT_NE(strstr(request.text, "(or under $XDG_DATA_HOME and $XDG_CONFIG_HOME).\n"), nullptr);
}
