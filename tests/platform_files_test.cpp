// Whole-file reads and the crash-safe replacement the save file is written with.
#include "platform/game_files.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>

namespace {

std::string file_contents(const std::string& path) {
    char buffer[4096];
    int64_t length = read_file_into(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string("<missing>") : std::string(buffer, (size_t)length);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(ReadFileInto, ReadsWholeFilesAndTheFrontOfLongOnes) {
    ScratchFolder folder("files");
    ASSERT_TRUE(write_file_bytes(folder.at("ten"), "0123456789"));
    ASSERT_TRUE(write_file_bytes(folder.at("empty"), ""));
    char buffer[16];
    memset(buffer, 'x', sizeof buffer);

    EXPECT_EQ(read_file_into(folder.at("ten").c_str(), buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(read_file_into(folder.at("ten").c_str(), buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(buffer[4], '4');  // from the earlier read: nothing past capacity is touched
    EXPECT_EQ(read_file_into(folder.at("empty").c_str(), buffer, sizeof buffer), 0);
    EXPECT_EQ(read_file_into(folder.at("missing").c_str(), buffer, sizeof buffer), -1);
    EXPECT_EQ(read_file_into(folder.path.c_str(), buffer, sizeof buffer), -1);
}

// Only regular files are read: a named pipe nobody writes to would hold an ordinary open for ever,
// and a device or a folder is no file of the game's. Each counts as missing, at once.
TEST(ReadFileInto, SpecialFilesCountAsMissingWithoutWaiting) {
    ScratchFolder folder("files");
    ASSERT_EQ(mkfifo(folder.at("pipe").c_str(), 0600), 0);
    const char* places[] = {"pipe", "", "/dev/null", "/dev/zero"};
    for (const char* place : places) {
        std::string path = place[0] == '/' ? std::string(place) : folder.at(place);
        SCOPED_TRACE(path);
        char buffer[16];
        char reason[100] = "";
        EXPECT_EQ(read_file_into(path.c_str(), buffer, sizeof buffer), -1);
        EXPECT_EQ(measure_file(path.c_str(), reason, sizeof reason), -2);
    }
    char reason[100] = "";
    EXPECT_EQ(measure_file(folder.at("missing").c_str(), reason, sizeof reason), -1);
    EXPECT_STRNE(reason, "");
}

TEST(WriteFileReplacing, CreatesAndReplacesWholeFiles) {
    ScratchFolder folder("files");
    std::string target = folder.at("save.klv");
    EXPECT_EQ(write_file_replacing(target.c_str(), "first contents", 14), 1);
    EXPECT_EQ(file_contents(target), "first contents");
    // A shorter file leaves no tail of the longer one behind.
    EXPECT_EQ(write_file_replacing(target.c_str(), "second", 6), 1);
    EXPECT_EQ(file_contents(target), "second");
    EXPECT_EQ(write_file_replacing(target.c_str(), "", 0), 1);
    EXPECT_EQ(file_contents(target), "");
    EXPECT_FALSE(exists(target + ".new"));
}

// Every way the replacement can fail leaves the old file exactly as it was and no temporary file.
TEST(WriteFileReplacing, FailureLeavesTheOldFileWhole) {
    enum Failure { TEMPORARY_BLOCKED, TARGET_IS_FOLDER, FOLDER_MISSING, WRITE_STOPS_MIDWAY, TARGET_READ_ONLY };
    const struct {
        const char* name;
        Failure failure;
    } cases[] = {
        {"temporary file cannot be created", TEMPORARY_BLOCKED},
        {"target cannot be renamed over", TARGET_IS_FOLDER},
        {"folder does not exist", FOLDER_MISSING},
        {"disk fills after a few bytes", WRITE_STOPS_MIDWAY},
        {"the user made the file read-only", TARGET_READ_ONLY},
    };
    const std::string old_contents = "old save record, 44 bytes long, kept whole!";
    const std::string new_contents(44, 'N');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("files");
        std::string target = folder.at("save.klv");
        ASSERT_TRUE(write_file_bytes(target, old_contents));
        int32_t result = -1;
        switch (c.failure) {
        case TEMPORARY_BLOCKED:
            // A folder where the temporary file would go: creation fails, even for root.
            ASSERT_EQ(mkdir((target + ".new").c_str(), 0777), 0);
            result = write_file_replacing(target.c_str(), new_contents.data(), new_contents.size());
            EXPECT_TRUE(exists(target + ".new"));  // not ours to remove
            rmdir((target + ".new").c_str());
            break;
        case TARGET_IS_FOLDER: {
            std::string inner = folder.at("slot");
            ASSERT_EQ(mkdir(inner.c_str(), 0777), 0);
            ASSERT_TRUE(write_file_bytes(inner + "/kept", old_contents));
            result = write_file_replacing(inner.c_str(), new_contents.data(), new_contents.size());
            EXPECT_EQ(file_contents(inner + "/kept"), old_contents);
            EXPECT_FALSE(exists(inner + ".new"));
            break;
        }
        case FOLDER_MISSING:
            result = write_file_replacing(folder.at("nowhere/save.klv").c_str(), new_contents.data(),
                                          new_contents.size());
            break;
        case WRITE_STOPS_MIDWAY: {
            // A file-size limit makes the write stop after 10 bytes, as a full disk would.
            struct rlimit saved;
            getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit small = saved;
            small.rlim_cur = 10;
            void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            result = write_file_replacing(target.c_str(), new_contents.data(), new_contents.size());
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, saved_handler);
            break;
        }
        case TARGET_READ_ONLY:
            // The folder stays writable, so only asking stops the rename from replacing the file.
            ASSERT_EQ(chmod(target.c_str(), 0444), 0);
            EXPECT_EQ(is_read_only_file(target.c_str()), 1);
            result = write_file_replacing(target.c_str(), new_contents.data(), new_contents.size());
            break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(file_contents(target), old_contents);
        EXPECT_FALSE(exists(target + ".new"));
    }
}

// Whatever stands where the temporary file goes is never written through: the file is made afresh,
// so the write ends (a named pipe would hold it for ever), no other file changes (a link would be
// followed) and the target becomes a regular file with the new bytes.
TEST(WriteFileReplacing, TheTemporaryFileIsMadeAfresh) {
    enum Leftover { OLD_FILE, LINK_TO_ANOTHER_FILE, LINK_TO_NOTHING, NAMED_PIPE };
    const struct {
        const char* name;
        Leftover leftover;
    } cases[] = {
        {"a longer file left by a crash", OLD_FILE},
        {"a link to another file", LINK_TO_ANOTHER_FILE},
        {"a link to nothing", LINK_TO_NOTHING},
        {"a named pipe", NAMED_PIPE},
    };
    const std::string other_contents = "someone else's file, not to be touched";
    const std::string new_contents = "new record";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder("files");
        std::string target = folder.at("save.klv");
        std::string temporary = target + ".new";
        std::string other = folder.at("other");
        ASSERT_TRUE(write_file_bytes(target, std::string("old record")));
        ASSERT_TRUE(write_file_bytes(other, other_contents));
        switch (c.leftover) {
        case OLD_FILE: ASSERT_TRUE(write_file_bytes(temporary, other_contents)); break;
        case LINK_TO_ANOTHER_FILE: ASSERT_EQ(symlink(other.c_str(), temporary.c_str()), 0); break;
        case LINK_TO_NOTHING: ASSERT_EQ(symlink(folder.at("nothing").c_str(), temporary.c_str()), 0); break;
        case NAMED_PIPE: ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0); break;
        }
        // In a child with an alarm, so a write that waits for ever fails the case instead of the run.
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            alarm(10);
            _exit(write_file_replacing(target.c_str(), new_contents.data(), new_contents.size()) == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_FALSE(WIFSIGNALED(status)) << "the write never ended";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed";
        struct stat facts;
        ASSERT_EQ(lstat(target.c_str(), &facts), 0);
        EXPECT_TRUE(S_ISREG(facts.st_mode)) << "the save is no longer a regular file";
        EXPECT_EQ(file_contents(target), new_contents);
        EXPECT_EQ(file_contents(other), other_contents);
        EXPECT_FALSE(exists(folder.at("nothing")));
        EXPECT_NE(lstat(temporary.c_str(), &facts), 0) << "something was left at the temporary name";
    }
}

// A process killed at any moment while it replaces the save, again and again, leaves the file whole:
// always exactly one of the records it was writing, never a mix, a short file or nothing.
TEST(WriteFileReplacing, KilledMidWriteLeavesOneWholeRecord) {
    ScratchFolder folder("files");
    std::string target = folder.at("save.klv");
    std::string records[2] = {std::string(44, 'A'), std::string(44, 'B')};
    records[0][0] = 1;  // as a save record starts
    records[1][0] = 1;
    ASSERT_EQ(write_file_replacing(target.c_str(), records[0].data(), records[0].size()), 1);

    std::mt19937 moments(12);
    const int kills = 500;
    int seen[2] = {0, 0};
    int temporary_left = 0;
    for (int kill_number = 0; kill_number < kills; kill_number++) {
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (uint32_t n = 1;; n++) {
                const std::string& record = records[n % 2];
                write_file_replacing(target.c_str(), record.data(), record.size());
            }
        }
        // Anywhere from before the first write starts to a few writes in.
        timespec wait = {0, (long)(moments() % 4000) * 1000L};
        nanosleep(&wait, nullptr);
        ASSERT_EQ(kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string now = file_contents(target);
        ASSERT_TRUE(now == records[0] || now == records[1]) << "after kill " << kill_number << ": "
                                                            << now.size() << " bytes";
        seen[now == records[1]]++;
        temporary_left += exists(target + ".new");
    }
    // Both records turn up, so the kills did land while writes were going on.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    printf("%d kills: record A %d times, record B %d times, a temporary file left %d times\n", kills,
           seen[0], seen[1], temporary_left);
}

// The save goes to a job: a burst of records, each asked for while earlier ones are still being
// written, ends with the last one in the file, and the file is a whole record at every moment between.
TEST(ReplaceSaveFile, WritesOffTheCallerInOrderAndLeavesTheLast) {
    ScratchFolder folder("files");
    static WorkQueue queue;
    ASSERT_EQ(create_work_queue(&queue, 2), 2);
    WorkQueue* saved_queue = job_queue;
    GameFiles saved_files = game_files;
    job_queue = &queue;
    std::string target = folder.at("data/save.klv");  // its folder is made by the first write
    snprintf(game_files.save, sizeof game_files.save, "%s", target.c_str());

    const int32_t records = 200;
    char record[44];
    for (int32_t i = 1; i <= records; i++) {
        // One buffer for every record: each call must have taken its own copy.
        memset(record, 'a' + i % 26, sizeof record);
        snprintf(record, sizeof record, "%08d", i);
        ASSERT_EQ(replace_save_file(record, sizeof record), 1);
        std::string seen = file_contents(target);
        if (seen == "<missing>") continue;
        ASSERT_EQ(seen.size(), sizeof record) << "after record " << i;
        int32_t number = atoi(seen.substr(0, 8).c_str());
        ASSERT_TRUE(number >= 1 && number <= i) << "after record " << i;
        ASSERT_EQ(seen.find_first_not_of((char)('a' + number % 26), 9), std::string::npos) << "a torn record";
        if (i % 50 == 0) sleep_milliseconds(5);
    }
    wait_for_queue_idle(&queue);
    std::string last = file_contents(target);
    EXPECT_EQ(last.substr(0, 8), "00000200");
    EXPECT_FALSE(exists(target + ".new"));

    char too_long[max_save_file_bytes + 1] = {};
    EXPECT_EQ(replace_save_file(too_long, sizeof too_long), 0);
    game_files.save[0] = 0;
    EXPECT_EQ(replace_save_file(record, sizeof record), 0) << "no place for a save";
    wait_for_queue_idle(&queue);
    EXPECT_EQ(file_contents(target).substr(0, 8), "00000200");

    game_files = saved_files;
    job_queue = saved_queue;
}
