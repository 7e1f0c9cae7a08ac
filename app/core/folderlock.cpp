#include "core/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QDir>

#include "rtl/error.h"

namespace untmain {

namespace {

std::string hostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock by its full name, so that it is given up where it was taken.
std::string lockPath() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string(LOCKFILENAME) : (dir / LOCKFILENAME).string();
}

std::string folderOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

// A new lock file before it has its name: locked, readable by every user (so that another user's
// copy can ask its system lock), "PID\nHOST\nFOLDER\n". Failures past the lock are left alone:
// the system lock is what counts.
void prepare(int fd, const std::string& folder) {
    ::flock(fd, LOCK_EX | LOCK_NB);
    ::fchmod(fd, 0644);
    const std::string text = std::to_string(::getpid()) + "\n" + hostName() + "\n" + folder + "\n";
    if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) ::fsync(fd);
}

// A copy makes its lock with one name, in its folder (a moment longer with a second one beside it
// where the file system has no unnamed files). A held lock with more names whose file names
// another folder of this host came here with a copy of that folder made by hard links: it is that
// folder's lock, not this one's. Anything less certain counts as this folder's.
bool anotherFoldersLock(int fd, const struct stat& st, const std::string& folder) {
    if (st.st_nlink < 2) return false;
    char buf[4096];
    const ssize_t got = ::pread(fd, buf, sizeof buf, 0);
    if (got <= 0) return false;
    const std::string text(buf, static_cast<size_t>(got));
    const size_t pidEnd = text.find('\n');
    const size_t hostEnd = pidEnd == std::string::npos ? pidEnd : text.find('\n', pidEnd + 1);
    // the folder is the rest up to the last line end: a folder's name may hold a line break
    const size_t folderEnd = hostEnd == std::string::npos ? hostEnd : text.rfind('\n');
    if (folderEnd == std::string::npos || folderEnd <= hostEnd || got == static_cast<ssize_t>(sizeof buf)) return false;
    if (text.substr(pidEnd + 1, hostEnd - pidEnd - 1) != hostName()) return false;
    const std::string itsFolder = text.substr(hostEnd + 1, folderEnd - hostEnd - 1);
    struct stat its, here;
    if (itsFolder.empty() || ::stat(itsFolder.c_str(), &its) != 0 || ::stat(folder.c_str(), &here) != 0) return false;
    return S_ISDIR(its.st_mode) && !sameFile(its, here);
}

// Takes the system lock of the folder itself for the removal of a name at the lock's place, so
// that copies judging together never remove a name that another has just made. Negative when the
// folder cannot be locked; 0 when it stays busy.
int lockFolder(int dirFd) {
    for (int i = 0; i < 1000; ++i) {
        if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno != EWOULDBLOCK && errno != EINTR) return -1;
        ::usleep(1000);
    }
    return 0;
}

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

}  // namespace

FolderLock::~FolderLock() {
    if (fd_ < 0) return;
    struct stat mine, there;
    if (::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &there) == 0 && sameFile(mine, there))
        ::unlink(path_.c_str());
    ::close(fd_);
}

bool FolderLock::tryLock() {
    if (held()) return true;
    message_.clear();
    path_ = lockPath();
    // A lock that vanishes or changes hands while it is judged is judged again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        Verdict v = create();
        if (v == Verdict::Again) v = judge();
        switch (v) {
        case Verdict::Held:
        case Verdict::NoLock: return true;
        case Verdict::InUse: message_ = folderInUseMessage(); return false;
        case Verdict::Refused: return false;
        case Verdict::Again: break;
        }
    }
    message_ = folderInUseMessage();
    return false;
}

// The file is made and locked under no name (or a name of this process) and then linked to the
// lock's name, which fails when anything stands there: so no other copy ever sees it unlocked,
// and of copies started together exactly one gets the name.
FolderLock::Verdict FolderLock::create() {
    Closer made{::open(folderOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644)};
    if (made.fd >= 0) {
        prepare(made.fd, folderOf(path_));
        const std::string self = "/proc/self/fd/" + std::to_string(made.fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fd_ = made.release();
            return Verdict::Held;
        }
        if (errno == EEXIST) return Verdict::Again;
    }
    // A file system without unnamed files
    const std::string temp = path_ + "." + std::to_string(::getpid());
    Closer named{::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (named.fd >= 0) {
        prepare(named.fd, folderOf(path_));
        const int linked = ::link(temp.c_str(), path_.c_str()) == 0 ? 0 : errno;
        ::unlink(temp.c_str());
        if (linked == 0) {
            fd_ = named.release();
            return Verdict::Held;
        }
        if (linked == EEXIST) return Verdict::Again;
    }
    // A file system without hard links: made at its name and locked at once, which leaves a copy
    // that judges it in that instant the chance to take it for stale.
    Closer direct{::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    // A folder where no lock file can be made (read-only, say) is not held by another copy: the
    // program goes on without the lock, and its first write tells what is wrong.
    if (direct.fd < 0) return errno == EEXIST ? Verdict::Again : Verdict::NoLock;
    prepare(direct.fd, folderOf(path_));
    fd_ = direct.release();
    return Verdict::Held;
}

// Something stands at the lock's name: a lock held by a running copy, a stale lock (whose name is
// removed, so that the next create() takes its place) or something in the way.
FolderLock::Verdict FolderLock::judge() {
    const std::string name = LOCKFILENAME;
    Closer old{::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st;
    if (old.fd < 0) {
        const int err = errno;
        if (err == ENOENT) return Verdict::Again;
        if (err == ELOOP) return refuse(name + " is a link, not a file");
        if (err != EACCES && err != EPERM) return refuse(name + " cannot be opened (" + rtl::systemReason(err) + ")");
        // No copy of this program makes a lock that a user cannot read: this one names no copy.
        if (::lstat(path_.c_str(), &st) != 0) return Verdict::Again;
    } else {
        if (::fstat(old.fd, &st) != 0) return refuse(name + " cannot be read (" + rtl::systemReason(errno) + ")");
        if (S_ISDIR(st.st_mode)) return refuse(name + " is a folder, not a file");
        if (!S_ISREG(st.st_mode)) return refuse(name + " is not a file");
        // The copy that holds the folder keeps the system's lock on its file as long as it runs.
        if (::flock(old.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return Verdict::NoLock;  // no system locks here
            if (!anotherFoldersLock(old.fd, st, folderOf(path_))) return Verdict::InUse;
            // Only this folder's name of it goes; its copy keeps its own.
            return removeName(st, true);
        }
        struct stat there;
        if (::lstat(path_.c_str(), &there) != 0 || !sameFile(st, there)) return Verdict::Again;  // replaced meanwhile
    }
    // Stale: only the name goes, while the old file's system lock keeps other copies from judging
    // it.
    return removeName(st, false);
}

// Removes the lock's name when it still names the file judged (st). A folder where it cannot go
// takes no lock file either: as in create().
FolderLock::Verdict FolderLock::removeName(const struct stat& st, bool held) {
    const std::string name = LOCKFILENAME;
    Closer dir{::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    const int locked = dir.fd < 0 ? -1 : lockFolder(dir.fd);
    if (locked == 0) return Verdict::Again;
    // A lock that its copy still holds is only ever removed under the folder's lock.
    if (locked < 0 && held) return Verdict::InUse;
    struct stat there;
    if (::lstat(path_.c_str(), &there) != 0 || !sameFile(st, there)) return Verdict::Again;
    if (::unlink(path_.c_str()) != 0) {
        const int err = errno;
        if (err == EROFS || err == EACCES || err == EPERM) return Verdict::NoLock;
        if (err != ENOENT) return refuse(name + " cannot be replaced (" + rtl::systemReason(err) + ")");
    }
    return Verdict::Again;
}

FolderLock::Verdict FolderLock::refuse(const std::string& why) {
    message_ = folderLockRefusedMessage(why);
    return Verdict::Refused;
}

namespace {
std::string folderName() { return QDir::toNativeSeparators(QDir::currentPath()).toStdString(); }
const char* const kStops = ".\nThis copy stops without changing anything in it.";
}  // namespace

std::string folderInUseMessage() {
    return "The folder " + folderName() + " is in use by another copy of Kalvenor, which holds the lock file " +
           LOCKFILENAME + " in it" + kStops;
}

std::string folderLockRefusedMessage(const std::string& why) {
    return "The folder " + folderName() + " cannot be locked for this copy of Kalvenor: " + why + kStops;
}

}  // namespace untmain
