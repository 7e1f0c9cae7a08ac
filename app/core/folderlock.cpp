#include "core/folderlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <QDir>

#include "rtl/error.h"

namespace untmain {

namespace {

std::string hostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

// The name the system gives process pid ("self" for this one); "" when it is not known.
std::string processName(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// True when the lock text "PID\nHOST\n" names a copy of this program that runs on this host.
bool namesLiveCopy(const std::string& text) {
    const size_t pidEnd = text.find('\n');
    const size_t hostEnd = pidEnd == std::string::npos ? pidEnd : text.find('\n', pidEnd + 1);
    if (hostEnd == std::string::npos) return false;
    const std::string pidText = text.substr(0, pidEnd);
    if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    if (pid <= 0 || text.substr(pidEnd + 1, hostEnd - pidEnd - 1) != hostName()) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // a process that took the number of a copy that ended is no copy
    const std::string self = processName("self"), other = processName(pidText);
    return self.empty() || other.empty() || self == other;
}

bool young(const struct stat& st) {
    const double age = std::difftime(std::time(nullptr), st.st_mtime);
    return age < LOCKSTALESECONDS && age > -LOCKSTALESECONDS;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock by its full name, so that it is given up where it was taken.
std::string lockPath() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string(LOCKFILENAME) : (dir / LOCKFILENAME).string();
}

// "PID\nHOST\n" at the start of fd; failures are left alone: the system lock on the file holds.
void writeOwner(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n" + hostName() + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        ::fsync(fd);
}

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
        if (v == Verdict::Again) v = takeOver();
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

FolderLock::Verdict FolderLock::create() {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A folder where no lock file can be made (read-only, say) is not held by another copy: the
    // program goes on without the lock, and its first write tells what is wrong.
    if (fd < 0) return errno == EEXIST ? Verdict::Again : Verdict::NoLock;
    ::flock(fd, LOCK_EX);  // only a copy judging the new file holds it meanwhile, briefly
    writeOwner(fd);
    fd_ = fd;
    return Verdict::Held;
}

FolderLock::Verdict FolderLock::takeOver() {
    const std::string name = LOCKFILENAME;
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return Verdict::Again;
        if (err == EROFS) return Verdict::NoLock;
        if (err == EISDIR) return refuse(name + " is a folder, not a file");
        if (err == ELOOP) return refuse(name + " is a link, not a file");
        if (err != EACCES && err != EPERM) return refuse(name + " cannot be opened (" + rtl::systemReason(err) + ")");
        // A lock that cannot be read names no copy: replaced once it is old enough.
        struct stat st;
        if (::lstat(path_.c_str(), &st) != 0) return Verdict::Again;
        if (young(st)) return Verdict::InUse;
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
            return refuse(name + " cannot be read or replaced (" + rtl::systemReason(errno) + ")");
        return Verdict::Again;
    }
    struct Closer {
        int fd;
        bool keep = false;
        ~Closer() {
            if (!keep) ::close(fd);
        }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(name + " is not a file");
    // The copy that holds the lock keeps the system's lock on the file as long as it runs.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Verdict::InUse;
    struct stat there;
    if (::lstat(path_.c_str(), &there) != 0 || !sameFile(st, there)) return Verdict::Again;  // removed meanwhile
    char buf[256];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (namesLiveCopy(text) || young(st)) return Verdict::InUse;
    writeOwner(fd);
    closer.keep = true;
    fd_ = fd;
    return Verdict::Held;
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
    return "The folder " + folderName() + " is in use by another copy of Kalvenor" + kStops;
}

std::string folderLockRefusedMessage(const std::string& why) {
    return "The folder " + folderName() + " cannot be locked for this copy of Kalvenor: " + why + kStops;
}

}  // namespace untmain
