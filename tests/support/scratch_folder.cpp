// Making and removing the tests' scratch folders.
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

ScratchFolder::ScratchFolder(const char* name) {
    std::string pattern = std::string("/tmp/klonvara_") + name + "_XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        ADD_FAILURE() << "cannot make a scratch folder " << pattern << ": " << strerror(errno);
        return;
    }
    path = pattern;
}

// A folder's entries can be removed only while the folder may be written and entered, so every
// folder is opened to its owner on the way down before anything is removed on the way up.
static int open_to_owner(const char* name, const struct stat* status, int type, struct FTW*) {
    if (type == FTW_D || type == FTW_DNR) chmod(name, (status->st_mode & 07777) | S_IRWXU);
    return 0;
}

static int remove_entry(const char* name, const struct stat*, int, struct FTW*) {
    remove(name);
    return 0;
}

ScratchFolder::~ScratchFolder() {
    if (path.empty()) return;
    nftw(path.c_str(), open_to_owner, 16, FTW_PHYS);
    nftw(path.c_str(), remove_entry, 16, FTW_PHYS | FTW_DEPTH);
}
