// The pack file: reading it whole, the offset table's checks and their messages, and the game's
// start-up step stopping with a clear message on a missing or damaged pack.
#include "platform/game_files.h"
#include "assets_test_pack.h"
#include "platform/system.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <string>
#include <unistd.h>

namespace {

// One way to spoil a good pack, with the text the checker must then report. The text is searched
// for as a substring, so it holds just the part that tells this failure from the others.
struct LayoutCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>* bytes);
    const char* problem;   // empty: the layout is good
};

// The positions passed to set_pack_offset count table entries, not slots: image slots start at
// position 2 and sound slots at 11, so 5 is image slot 3, 16 is sound slot 5 and 30 is sound slot
// 19. Position 51 holds the end of the last entry, which makes 52 offsets of 4 bytes, or 208.
const LayoutCase layout_cases[] = {
    {"good pack", [](std::vector<uint8_t>*) {}, ""},
    {"empty file", [](std::vector<uint8_t>* b) { b->clear(); }, "0 bytes long, too short for its 208-byte"},
    {"one byte short of the table", [](std::vector<uint8_t>* b) { b->resize(207); }, "207 bytes long"},
    {"sound offset before the one in front of it",
     [](std::vector<uint8_t>* b) { set_pack_offset(b, 16, pack_offset(*b, 15) - 1); },
     "the offset of sound slot 5 ("},
    {"image offset past the end",
     [](std::vector<uint8_t>* b) { set_pack_offset(b, 5, (uint32_t)b->size() + 1); },
     "the offset of image slot 3 "},
    {"end offset past the end",
     [](std::vector<uint8_t>* b) { set_pack_offset(b, 51, (uint32_t)b->size() + 1); },
     "the end of the last entry"},
    {"file cut short inside the last entry", [](std::vector<uint8_t>* b) { b->pop_back(); },
     "past the end of the file"},
    {"huge offset", [](std::vector<uint8_t>* b) { set_pack_offset(b, 30, 0xFFFFFFFF); },
     "sound slot 19 (4294967295) is past the end"},
};

TEST(AssetsPack, LayoutChecks) {
    for (const LayoutCase& c : layout_cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = pack_file(filled_test_pack());
        c.damage(&bytes);
        // The damaged vector can keep its old, larger allocation after shrinking, so the check
        // runs on a fresh copy, where a read past the end leaves the vector's elements and its old
        // bytes are not there to hide it.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        char problem[200] = "";
        int32_t ok = check_asset_pack(exact.data(), (uint32_t)exact.size(), problem, sizeof problem);
        // A good layout must give 1 and a damaged one 0. For the good pack the search below
        // matches whatever the buffer holds, so this line alone decides that case.
        EXPECT_EQ(ok, c.problem[0] == 0);
        EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
    }
}

// An absent entry gives 0, while one that is present with no payload gives 1 and length 0. The
// unknown kind 9 is passed through as it is: the reader finds entries and leaves judging the kind
// to its caller.
TEST(AssetsPack, EntriesAndEmptyEntries) {
    TestPack pack = filled_test_pack();
    pack.sounds[3].absent = true;
    pack.sounds[4].kind = 9;
    pack.sounds[4].payload = {};
    std::vector<uint8_t> bytes = pack_file(pack);
    AssetEntry entry;
    EXPECT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_first_sound_position + 3, &entry), 0);
    ASSERT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_first_sound_position + 4, &entry), 1);
    EXPECT_EQ(entry.kind, 9);
    EXPECT_EQ(entry.length, 0u);
    ASSERT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_first_sound_position + 5, &entry), 1);
    EXPECT_EQ(entry.kind, ASSET_KIND_WAVE);
    EXPECT_EQ(entry.length, (uint32_t)pack.sounds[5].payload.size());
    EXPECT_EQ(memcmp(entry.payload, pack.sounds[5].payload.data(), entry.length), 0);
    // Positions outside the entries, and offsets past the end, give no entry.
    EXPECT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), pack_end_position, &entry), 0);
    EXPECT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), 1, &entry), 0);
    // Offset 20 is both the end of entry 19 and the start of entry 20, so one bad value must make
    // both unreadable.
    set_pack_offset(&bytes, 20, (uint32_t)bytes.size() + 10);
    EXPECT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), 19, &entry), 0);
    EXPECT_EQ(read_asset_entry(bytes.data(), (uint32_t)bytes.size(), 20, &entry), 0);
}

TEST(AssetsPack, ReadsTheWholeFileOrSaysWhy) {
    ScratchFolder folder("assets");
    std::vector<uint8_t> bytes = pack_file(filled_test_pack());
    ASSERT_TRUE(write_file_bytes(folder.at("pack.pak"), bytes));
    AssetPack pack;
    // The message includes the file's path, so the buffer has to hold the whole scratch path as
    // well as the reason.
    char problem[300] = "";
    ASSERT_EQ(read_asset_pack(folder.at("pack.pak").c_str(), &pack, problem, sizeof problem), 1);
    EXPECT_EQ(std::vector<uint8_t>(pack.bytes, pack.bytes + pack.size), bytes);
    free_asset_pack(&pack);
    EXPECT_EQ(pack.bytes, nullptr);

    // A folder can be opened for reading on Linux but not read, so the second case gets past the
    // open and fails in the read.
    struct { const char* relative; const char* problem; } failures[] = {
        {"nowhere.pak", "is missing or cannot be opened"},
        {"", "cannot be read"},   // the folder itself
    };
    for (const auto& failure : failures) {
        std::string path = folder.at(failure.relative);
        SCOPED_TRACE(path);
        // The pack freed above is reused here, and a failed read has to leave its pointer null.
        EXPECT_EQ(read_asset_pack(path.c_str(), &pack, problem, sizeof problem), 0);
        EXPECT_EQ(pack.bytes, nullptr);
        EXPECT_NE(strstr(problem, path.c_str()), nullptr) << problem;
        EXPECT_NE(strstr(problem, failure.problem), nullptr) << problem;
    }
}

// The game cannot run without its pack: it stops with one message naming the file and status 1.
// (Death test suites run first, before any test has started worker threads, so the fork is safe.)
TEST(AssetsPackDeathTest, StartUpStopsOnAMissingOrDamagedPack) {
    ScratchFolder folder("assets");
    GameFiles saved_files = game_files;
    // The game's paths are global, so they are pointed at the scratch folder and put back at the
    // end.
    set_portable_game_files(&game_files, folder.at("").c_str());

    // The call runs in a child process, whose exit leaves this one running. The pattern is matched
    // against its error output, with .* standing for the scratch folder's changing path.
    EXPECT_EXIT(load_game_assets(), testing::ExitedWithCode(1),
                "the asset pack .*data/assets.pak is missing or cannot be opened");
    ASSERT_EQ(mkdir(folder.at("data").c_str(), 0755), 0);
    std::vector<uint8_t> bytes = pack_file(filled_test_pack());
    // 100 bytes is less than the 208-byte table, so the file is read without trouble and then
    // fails the layout check.
    bytes.resize(100);
    ASSERT_TRUE(write_file_bytes(folder.at("data/assets.pak"), bytes));
    EXPECT_EXIT(load_game_assets(), testing::ExitedWithCode(1),
                "the asset pack .*data/assets.pak is damaged: it is 100 bytes long");

    game_files = saved_files;
}

TEST(AssetsPack, StartUpLoadsTheGamesPack) {
    ScratchFolder folder("assets");
    ASSERT_EQ(mkdir(folder.at("data").c_str(), 0755), 0);
    TestPack contents = filled_test_pack();
    contents.sounds[1].payload = simple_wave(2, 400);
    ASSERT_TRUE(write_file_bytes(folder.at("data/assets.pak"), pack_file(contents)));
    GameFiles saved_files = game_files;
    set_portable_game_files(&game_files, folder.at("").c_str());
    WorkQueue* saved_queue = job_queue;
    // The load gets no job queue here, and the slots are read as soon as it returns.
    job_queue = nullptr;

    load_game_assets();
    EXPECT_NE(asset_pack.bytes, nullptr);
    // 400 bytes of 16-bit stereo are 400 / (2 * 2) = 100 samples per channel.
    EXPECT_EQ(sound_slots[1].sample_count, 100);
    EXPECT_EQ(sound_slots[1].channels, 2);
    EXPECT_EQ(bitmap_slots[8].width, 1);

    // Wave slots can point straight into the pack's bytes, so they are emptied before those bytes
    // are freed.
    unload_asset_pack();
    free_asset_pack(&asset_pack);
    job_queue = saved_queue;
    game_files = saved_files;
}

}  // namespace
