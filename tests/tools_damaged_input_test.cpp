// Damaged and out-of-place inputs for the real programs: the game (on SDL's dummy video and sound
// drivers, which take the whole start-up path without a display), the headless runner and the pack
// tool. Each case gives an exit status and a message, or a game that starts and plays on.
#include "support/run_program.h"

#include "platform/layers.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string bin = KLONVARA_BINARY_DIR "/bin";

// The pack's offset table: positions 2 .. 51, position p stored at byte 4 p.
uint32_t table_entry(const std::vector<uint8_t>& pack, int32_t position) {
    uint32_t value;
    memcpy(&value, &pack[4 * (size_t)position], 4);
    return value;
}

void set_table_entry(std::vector<uint8_t>* pack, int32_t position, uint32_t value) {
    memcpy(&(*pack)[4 * (size_t)position], &value, 4);
}

uint32_t crc32_of(const uint8_t* bytes, size_t size, uint32_t polynomial, bool reflected) {
    uint32_t crc = reflected ? 0xFFFFFFFFu : 0;
    for (size_t i = 0; i < size; i++) {
        if (reflected) {
            crc ^= bytes[i];
            for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
        } else {
            crc ^= (uint32_t)bytes[i] << 24;
            for (int k = 0; k < 8; k++) crc = (crc & 0x80000000u) ? (crc << 1) ^ polynomial : crc << 1;
        }
    }
    return reflected ? ~crc : crc;
}

size_t find(const std::vector<uint8_t>& bytes, const char* what, size_t from, size_t to) {
    size_t length = strlen(what);
    for (size_t i = from; i + length <= to; i++) {
        if (memcmp(&bytes[i], what, length) == 0) return i;
    }
    return std::string::npos;
}

// The first Ogg sound's comment header claims 2^31 - 16 comments in a few bytes (its page checksum
// made right, so only the count is wrong).
void claim_huge_comment_count(std::vector<uint8_t>* pack) {
    for (int32_t slot = 0; slot < 40; slot++) {
        size_t start = table_entry(*pack, 11 + slot);
        size_t end = table_entry(*pack, 12 + slot);
        if ((*pack)[start] != 2) continue;
        size_t comments = find(*pack, "\x03vorbis", start, end);
        ASSERT_NE(comments, std::string::npos);
        uint32_t vendor_length;
        memcpy(&vendor_length, &(*pack)[comments + 7], 4);
        uint32_t count = 0x7FFFFFF0u;
        memcpy(&(*pack)[comments + 11 + vendor_length], &count, 4);
        size_t page = comments;
        while (memcmp(&(*pack)[page], "OggS", 4) != 0) page--;
        size_t segments = (*pack)[page + 26];
        size_t length = 27 + segments;
        for (size_t s = 0; s < segments; s++) length += (*pack)[page + 27 + s];
        memset(&(*pack)[page + 22], 0, 4);
        uint32_t crc = crc32_of(&(*pack)[page], length, 0x04C11DB7u, false);
        memcpy(&(*pack)[page + 22], &crc, 4);
        return;
    }
    FAIL() << "the generated pack has no Ogg sound";
}

// The first picture's header claims 65535 x 65535 pixels (its chunk checksum made right).
void claim_huge_picture(std::vector<uint8_t>* pack) {
    size_t start = table_entry(*pack, 2);
    size_t header = find(*pack, "IHDR", start, table_entry(*pack, 3));
    ASSERT_NE(header, std::string::npos);
    const uint8_t side[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    memcpy(&(*pack)[header + 4], side, 8);
    uint32_t crc = crc32_of(&(*pack)[header], 17, 0xEDB88320u, true);
    const uint8_t big_endian[4] = {(uint8_t)(crc >> 24), (uint8_t)(crc >> 16), (uint8_t)(crc >> 8), (uint8_t)crc};
    memcpy(&(*pack)[header + 17], big_endian, 4);
}

// In place of a file: a folder or a named pipe nobody writes to.
void folder_in_place(const std::string& path) {
    remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

void pipe_in_place(const std::string& path) {
    remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

enum Damage {
    PACK_TRUNCATED,
    PACK_SHORTER_THAN_TABLE,
    PACK_OFFSET_PAST_END,
    PACK_FOLDER,
    PACK_PIPE,
    SAVE_FOLDER,
    SAVE_PIPE,
    CONFIG_FOLDER,
    CONFIG_PIPE,
    DATA_READ_ONLY,
    PICTURE_TOO_LARGE,
    OGG_COMMENT_COUNT,
};

void damage(const GameFolder& folder, Damage what) {
    std::string pack_path = folder.at("data/assets.pak");
    std::vector<uint8_t> pack = read_file_bytes(pack_path);
    switch (what) {
    case PACK_FOLDER: folder_in_place(pack_path); return;
    case PACK_PIPE: pipe_in_place(pack_path); return;
    case SAVE_FOLDER: folder_in_place(folder.at("data/save.klv")); return;
    case SAVE_PIPE: pipe_in_place(folder.at("data/save.klv")); return;
    case CONFIG_FOLDER: folder_in_place(folder.at("config.txt")); return;
    case CONFIG_PIPE: pipe_in_place(folder.at("config.txt")); return;
    case DATA_READ_ONLY: chmod(folder.at("data").c_str(), 0555); return;
    case PACK_TRUNCATED: pack.resize(pack.size() / 2); break;
    case PACK_SHORTER_THAN_TABLE: pack.resize(100); break;
    case PACK_OFFSET_PAST_END: set_table_entry(&pack, 30, (uint32_t)pack.size() + 1000); break;
    case PICTURE_TOO_LARGE: claim_huge_picture(&pack); break;
    case OGG_COMMENT_COUNT: claim_huge_comment_count(&pack); break;
    }
    // The rest damage the pack's own bytes.
    ASSERT_TRUE(write_file_bytes(pack_path, pack)) << pack_path;
}

// A program that starts and plays on: exit status 0 and nothing on standard error.
const char* const plays_on = nullptr;

struct DamageCase {
    const char* name;
    Damage damage;
    const char* start_message;   // what the game and the runner say and exit 1 with; plays_on: nothing
    const char* verify_message;  // what klonvara-pack verify says and exits 1 with; plays_on: all good
};

const DamageCase damage_cases[] = {
    {"truncated pack", PACK_TRUNCATED, "is damaged: the offset of", "is past the end of the file"},
    {"pack shorter than its table", PACK_SHORTER_THAN_TABLE, "too short for its 208-byte offset table",
     "too short for its 208-byte offset table"},
    {"offset past the end", PACK_OFFSET_PAST_END, "is past the end of the file", "is past the end of the file"},
    {"folder for the pack", PACK_FOLDER, "data/assets.pak cannot be read", "it is no regular file"},
    {"pipe for the pack", PACK_PIPE, "data/assets.pak cannot be read", "it is no regular file"},
    {"folder for the save", SAVE_FOLDER, plays_on, plays_on},
    {"pipe for the save", SAVE_PIPE, plays_on, plays_on},
    {"folder for config.txt", CONFIG_FOLDER, plays_on, plays_on},
    {"pipe for config.txt", CONFIG_PIPE, plays_on, plays_on},
    {"read-only data folder", DATA_READ_ONLY, plays_on, plays_on},
    {"picture of 65535 x 65535", PICTURE_TOO_LARGE, plays_on, "image 0: PNG refused: the picture is larger"},
    {"Ogg claiming 2^31 comments", OGG_COMMENT_COUNT, plays_on, "sound 0"},
};

// The game in the folder (a copy of the program, so it takes the folder's pack), on the dummy
// drivers, writing its frame trace to trace. A game that stops does so by itself during start-up; one
// that plays on is stopped with SIGTERM (SDL's quit) as soon as the trace file shows its frame loop has
// begun, every input read: it then plays the frame at hand and waits for its decoding jobs before it
// exits, so a fault in them still shows. 30 s without either outcome count as a hang, stopped the same
// way. as_user goes before each program's command (another user to run it as, or nothing).
ProgramRun run_game(const GameFolder& folder, const std::string& as_user, const std::string& trace) {
    std::string copy = "cp '" + bin + "/klonvara' '" + folder.path + "/klonvara' && ";
    return run_command("cd '" + folder.path + "' && " + copy + "{ SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                       "KLONVARA_FRAME_TRACE='" + trace + "' " + as_user + "./klonvara & pid=$!; "
                       "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; [ -s '" + trace +
                       "' ] && break; sleep 0.05; done; "
                       "kill -TERM $pid 2>/dev/null; wait $pid; }");
}

// Frames in the trace file at path: -1 when there is none.
int64_t traced_frames(const std::string& path) {
    std::vector<uint8_t> bytes = read_file_bytes(path);
    if (bytes.empty()) return -1;
    bytes.push_back(0);
    FrameTraceHead head;
    FrameTimes frames[1];
    return read_frame_trace((const char*)bytes.data(), &head, frames, 1);
}

ProgramRun run_runner(const GameFolder& folder, const std::string& as_user) {
    return run_command(as_user + "'" + bin + "/klonvara-headless' --data '" + folder.path + "' --frames 30 --size 160x90");
}

ProgramRun run_verify(const GameFolder& folder, const std::string& as_user) {
    return run_command(as_user + "'" + bin + "/klonvara-pack' verify '" + folder.at("data/assets.pak") + "'");
}

// A crash is a status above 128 through the shell, -1, or a sanitizer's report and abort.
bool crashed(const ProgramRun& run) {
    return run.status < 0 || run.status > 128 || run.err.find("Sanitizer:") != std::string::npos;
}

void expect_outcome(const char* program, const ProgramRun& run, const char* message, int success_status,
                    const char* success_text) {
    SCOPED_TRACE(program);
    EXPECT_FALSE(crashed(run)) << run.status << "\n" << run.err;
    if (!message) {
        EXPECT_EQ(run.status, success_status) << run.out << run.err;
        if (success_text) {
            EXPECT_NE(run.out.find(success_text), std::string::npos) << run.out << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        return;
    }
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    // The programs that stop say so in one line.
    if (strcmp(program, "verify") != 0) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, EachProgramSaysWhatIsWrongOrPlaysOn) {
    const DamageCase& c = GetParam();
    GameFolder folder;
    damage(folder, c.damage);
    // Root writes into a read-only folder all the same, so root plays that case as nobody.
    std::string as_user;
    if (c.damage == DATA_READ_ONLY && geteuid() == 0) {
        if (system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv to run as nobody";
        chmod(folder.path.c_str(), 0755);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    // The trace goes where the game may write it whoever it runs as.
    ScratchFolder traces("damaged_trace");
    chmod(traces.path.c_str(), 0777);
    std::string trace = traces.at("trace.txt");
    expect_outcome("klonvara", run_game(folder, as_user, trace), c.start_message, 0, nullptr);
    if (c.start_message == plays_on) {
        EXPECT_GE(traced_frames(trace), 1) << "the game played no frame";
    }
    expect_outcome("klonvara-headless", run_runner(folder, as_user), c.start_message, 0, "frames=30");
    expect_outcome("verify", run_verify(folder, as_user), c.verify_message, 0, "all good");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInput, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) {
                                 if (isalnum((unsigned char)*p)) name += *p;
                             }
                             return name;
                         });

}  // namespace
