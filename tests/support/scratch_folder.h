// A folder of a test's own under /tmp, removed with everything in it when the test is done.
#pragma once

#include <string>

// A fresh folder /tmp/klonvara_<name>_XXXXXX made with mkdtemp, so only this user may look in until
// someone changes its mode. A failure to make it fails the test and leaves path empty. The folder
// and everything in it, read-only files and folders included, is removed with the object; symbolic
// links in it are removed, never followed.
struct ScratchFolder {
    std::string path;  // without a closing separator
    explicit ScratchFolder(const char* name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The path of name in the folder ("" gives the folder with a closing separator); empty when the
    // folder could not be made, so nothing meant for it lands anywhere else.
    std::string at(const std::string& name) const { return path.empty() ? std::string() : path + "/" + name; }
};
