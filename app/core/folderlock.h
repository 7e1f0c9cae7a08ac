#pragma once
// One copy of the program per working folder: a lock file taken at the first start.
#include <string>

struct stat;

namespace untmain {

inline constexpr const char* LOCKFILENAME = ".kalvenor.lock";

// Holds LOCKFILENAME in the working folder while it lives. The file names this process and its
// host (for the user's eyes) and carries the system's lock of this process as long as it runs; it
// is locked before it appears at its name. A lock file whose system lock can be taken is stale,
// whatever it names or however young it is: its name is removed (the file itself is never
// written, whatever other names it has) and a new file takes its place. So is the name of a held
// lock that came with a copy of another folder made by hard links: its file names that folder.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();  // gives the folder up
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when the folder cannot be taken: another copy holds it, or something at the lock's
    // name stands in the way (message() says which). True when this copy holds it now (or held it
    // already), and also when no lock file can be made in the folder at all (read-only, say).
    bool tryLock();
    bool held() const { return fd_ >= 0; }
    // Why the last tryLock() gave false.
    const std::string& message() const { return message_; }

private:
    enum class Verdict { Held, InUse, Refused, Again, NoLock };
    Verdict create();
    Verdict judge();
    Verdict removeName(const struct stat& st, bool held);
    Verdict refuse(const std::string& why);

    std::string path_;  // the lock file in the folder of the start
    int fd_ = -1;
    std::string message_;
};

// The message of a copy that finds its folder held by another copy.
std::string folderInUseMessage();
// The message of a copy that cannot take its folder's lock for the reason why (about LOCKFILENAME).
std::string folderLockRefusedMessage(const std::string& why);

}  // namespace untmain
