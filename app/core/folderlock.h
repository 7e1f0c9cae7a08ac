#pragma once
// One copy of the program per working folder: a lock file taken at the first start.
#include <memory>
#include <string>

class QLockFile;

namespace untmain {

inline constexpr const char* LOCKFILENAME = ".kalvenor.lock";

// Holds LOCKFILENAME in the working folder while it lives. A lock left by a copy that no longer
// runs (it crashed or was killed) is taken over; a running copy keeps its lock however long it runs.
class FolderLock {
public:
    FolderLock();
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another copy holds the folder; true when this copy holds it now (or held it
    // already), and also when no lock file can be made there at all.
    bool tryLock();
    bool held() const { return held_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// The message of a copy that finds its folder held by another copy.
std::string folderInUseMessage();

}  // namespace untmain
