/*
 * Reads and writes the system's text files and turns their failures into RunErrors that name the
 * file. TextReader loads a whole file, or given text, into one buffer through openForReading. It
 * walks that buffer with one byte offset, pos_, shared by numbers, lines and line skips, and
 * counts line numbers for messages back from the buffer. TextWriter wraps a buffered FILE and
 * checks every write and the final close. BlockFile writes a temporary path + ".tmp" at given
 * offsets under a mutex; only commit() puts it in place, and without it the destructor removes it.
 */
#include "rtl/textio.h"

#include "rtl/files.h"

#include <sys/stat.h>
#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#define RTL_POSITIONED_WRITES 1
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rtl/error.h"
#include "rtl/numtext.h"

namespace rtl {
namespace {

// Any byte up to the blank, tabs and both line ends included, separates tokens; the unsigned cast
// keeps bytes above 127 out.
inline bool isSep(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Maps an open's errno to the error shown: a read names a missing file or folder, a folder, a
// refusal or else a read error; a write goes to failCreating.
[[noreturn]] void openFailed(const std::string& path, int err, bool reading) {
    if (reading) {
        if (err == ENOENT || err == ENOTDIR) fail(kFileNotFound, path);
        if (err == EISDIR) fail(kIsFolder, path);
        if (err == EACCES || err == EPERM || err == EROFS) fail(kAccessDenied, path);
        fail(kDiskReadError, path);
    }
    failCreating(path, err);
}

}  // namespace

void failCreating(const std::string& path, int err) {
    // path is the name the user knows the file by; a missing folder is the reason
    if (err == ENOENT || err == ENOTDIR) throw RunError(kFileNotFound, path, "", systemReason(err));
    if (err == EACCES || err == EPERM || err == EROFS || err == EISDIR || err == EEXIST) failBecause(kAccessDenied, path, err);
    failBecause(kDiskWriteError, path, err);
}

void writeFailed(const std::string& path, int err) { failBecause(kDiskWriteError, path, err); }

std::string_view nextLine(const char*& p, const char* end) {
    const char* const b = p;
    // the first CR or LF, looked for a window at a time so that a file of one kind of end stays linear
    const char* e = end;
    for (const char* w = b; w < end;) {
        // A window reaches 4096 bytes on, or the end; e.g. a 10000-byte line with no end is
        // searched in windows at 0, 4096 and 8192.
        const char* const stop = end - w > 4096 ? w + 4096 : end;
        const void* lf = std::memchr(w, '\n', static_cast<size_t>(stop - w));
        const char* const upTo = lf ? static_cast<const char*>(lf) : stop;
        // CR is looked for only up to the window's first LF, so the earlier of the two ends the
        // line.
        if (const void* cr = std::memchr(w, '\r', static_cast<size_t>(upTo - w))) {
            e = static_cast<const char*>(cr);
            break;
        }
        if (lf) {
            e = upTo;
            break;
        }
        w = stop;
    }
    p = e;
    if (p < end) {
        // CR LF is one end and both bytes are stepped over; a lone CR or LF is one byte.
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++p;
    }
    return std::string_view(b, static_cast<size_t>(e - b));
}

std::FILE* openForReading(const std::string& path) {
    // Only a file is read: a pipe would wait for a writer, and a device may never end.
    struct stat st;
    auto refuseOther = [&path](const struct stat& s) {
        if (S_ISDIR(s.st_mode)) fail(kIsFolder, path);
        if (!S_ISREG(s.st_mode)) fail(kNotAFile, path);
    };
    if (stat(path.c_str(), &st) == 0) refuseOther(st);  // a device is not even opened
#ifdef RTL_POSITIONED_WRITES
    // Without waiting, for whatever may have taken the name since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) fail(kNotAFile, path);
        openFailed(path, errno, true);
    }
    // The opened descriptor is checked again, as the name may now lead elsewhere than what stat
    // saw; a failed fstat lets the file through.
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuseOther(st);
    }
    // On success the FILE owns fd; on failure the descriptor is closed here by hand.
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        fail(kDiskReadError, path);
    }
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) openFailed(path, errno, true);
    if (fstat(fileno(f), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fclose(f);
        refuseOther(st);
    }
#endif
    return f;
}

TextReader::TextReader(const std::string& path) { open(path); }

void TextReader::open(const std::string& path) {
    close();
    std::FILE* f = openForReading(path);
    std::vector<char> data;
    char chunk[1 << 16];
    size_t n;
    // The size only reserves room: when seeking or ftell fails, the loop below still reads the
    // whole file.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0) data.reserve(static_cast<size_t>(size));
        std::fseek(f, 0, SEEK_SET);
    }
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) fail(kDiskReadError, path);
    // The buffer changes only after a full read; as close() ran first, a failed open leaves the
    // reader closed and empty.
    buf_ = std::move(data);
    pos_ = 0;
    path_ = path;
    open_ = true;
}

void TextReader::openText(std::string text, const std::string& name) {
    close();
    buf_.assign(text.begin(), text.end());
    pos_ = 0;
    path_ = name;
    open_ = true;
}

void TextReader::close() {
    buf_.clear();
    buf_.shrink_to_fit();
    pos_ = 0;
    open_ = false;
}

bool TextReader::eoln() const { return pos_ >= buf_.size() || buf_[pos_] == '\r' || buf_[pos_] == '\n'; }

int64_t TextReader::lineNumber() const {
    const size_t end = std::min(pos_, buf_.size());
    return lineAt(end > 0 ? end - 1 : 0);  // a line end just read still belongs to its line
}

bool TextReader::seekEof() {
    while (pos_ < buf_.size() && isSep(buf_[pos_])) ++pos_;
    return pos_ >= buf_.size();
}

bool TextReader::nextToken(const char*& b, const char*& e) {
    const char* p = buf_.data() + pos_;
    const char* end = buf_.data() + buf_.size();
    while (p < end && isSep(*p)) ++p;
    // Only separators left: pos_ goes to the end, and b and e are left unchanged.
    if (p == end) {
        pos_ = buf_.size();
        return false;
    }
    b = p;
    while (p < end && !isSep(*p)) ++p;
    e = p;
    pos_ = static_cast<size_t>(p - buf_.data());
    return true;
}

double TextReader::readReal() {
    const char* p = buf_.data() + pos_;
    const char* end = buf_.data() + buf_.size();
    while (p < end && isSep(*p)) ++p;
    double v;
    // With only separators left there is no token: q is null and the error names the line at the
    // buffer's end.
    const char* q = p < end ? scanReal(p, end, v) : nullptr;
    if (!q) badInput(static_cast<size_t>(p - buf_.data()));
    pos_ = static_cast<size_t>(q - buf_.data());
    return v;
}

float TextReader::readFloat() {
    // The offset before readReal, so a value beyond the float range is reported on its own token's
    // line, found again by badTokenFrom.
    const size_t at = pos_;
    float f;
    if (!toFloat32(readReal(), f)) badTokenFrom(at);
    return f;
}

int64_t TextReader::readInt() {
    const char *b, *e;
    // No token left gives 0, with pos_ at the end, not an error.
    if (!nextToken(b, e)) return 0;
    int64_t v;
    if (!parseInt(b, e, v)) badInput(static_cast<size_t>(b - buf_.data()));
    return v;
}

int32_t TextReader::readInt32() {
    const size_t at = pos_;
    int32_t v;
    if (!toInt32(readInt(), v)) badTokenFrom(at);
    return v;
}

// Counts every LF and every CR not followed by LF, so CR LF is one end; e.g. "a\r\nb" with at = 3
// gives 2. It scans from the start on each call.
int64_t TextReader::lineAt(size_t at) const {
    at = std::min(at, buf_.size());
    int64_t line = 1;
    for (size_t i = 0; i < at; ++i) {
        if (buf_[i] == '\n') ++line;
        else if (buf_[i] == '\r' && !(i + 1 < buf_.size() && buf_[i + 1] == '\n')) ++line;
    }
    return line;
}

void TextReader::badInput(size_t at) const { fail(kInvalidInput, path_, "line " + std::to_string(lineAt(at))); }

void TextReader::badTokenFrom(size_t at) const {
    while (at < buf_.size() && isSep(buf_[at])) ++at;
    badInput(at);
}

std::string TextReader::readLine() {
    const char* p = buf_.data() + pos_;
    // At the end nextLine gives an empty view and leaves p, so each further call returns "".
    const std::string_view line = nextLine(p, buf_.data() + buf_.size());
    pos_ = static_cast<size_t>(p - buf_.data());
    return std::string(line);
}

void TextReader::skipLine() {
    const char* p = buf_.data() + pos_;
    nextLine(p, buf_.data() + buf_.size());
    pos_ = static_cast<size_t>(p - buf_.data());
}

TextWriter::TextWriter(const std::string& path, bool append) { open(path, append); }

TextWriter::~TextWriter() {
    if (f_) std::fclose(f_);
}

void TextWriter::open(const std::string& path, bool append) {
    if (f_) close();
    f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f_) openFailed(path, errno, false);
    // A 64 KiB buffer, set before any output as setvbuf requires.
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
    path_ = path;
}

void TextWriter::close() {
    if (!f_) return;
    std::FILE* f = f_;
    f_ = nullptr;
    bool bad = std::ferror(f) != 0;
    // Cleared so that a failure seen only through ferror reports 0, not a stale number.
    errno = 0;
    if (std::fclose(f) != 0 || bad) writeFailed(path_, errno);
}

void TextWriter::raw(const char* p, size_t n) {
    if (!f_) fail(kDiskWriteError, path_);
    if (n && std::fwrite(p, 1, n, f_) != n) writeFailed(path_, errno);
}

TextWriter& TextWriter::write(const std::string& s) {
    raw(s.data(), s.size());
    return *this;
}
TextWriter& TextWriter::write(const char* s) {
    raw(s, std::strlen(s));
    return *this;
}
TextWriter& TextWriter::write(const char* p, size_t n) {
    raw(p, n);
    return *this;
}
TextWriter& TextWriter::write(char c) {
    raw(&c, 1);
    return *this;
}
TextWriter& TextWriter::writeln(const std::string& s) {
    raw(s.data(), s.size());
    raw("\r\n", 2);
    return *this;
}

BlockFile::BlockFile(const std::string& path) : path_(path), part_(path + ".tmp") {
    // A fresh file rather than a truncated one: some file systems flush a file truncated on open.
    // Failures name the final file; what stands in the way at the temporary name is the reason.
#ifdef RTL_POSITIONED_WRITES
    const int gone = ::unlink(part_.c_str()) == 0 ? 0 : errno;
    // O_EXCL after the unlink: the create succeeds only when the name is free, so the file is
    // always new.
    fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EEXIST)  // a folder of that name
        throw RunError(kAccessDenied, path_, "", part_ + ": " + systemReason(gone == 0 || gone == ENOENT ? EEXIST : gone));
    if (fd_ < 0) openFailed(path_, errno, false);
#else
    std::remove(part_.c_str());
    f_ = std::fopen(part_.c_str(), "wb");
    if (!f_) openFailed(path_, errno, false);
#endif
}

BlockFile::~BlockFile() {
    if (committed_) return;
#ifdef RTL_POSITIONED_WRITES
    if (fd_ >= 0) ::close(fd_);
    ::unlink(part_.c_str());
#else
    if (f_) std::fclose(f_);
    std::remove(part_.c_str());
#endif
}

void BlockFile::writeAt(uint64_t offset, const char* p, size_t n) {
    std::lock_guard<std::mutex> g(mu_);
    write(offset, p, n);
}

bool BlockFile::tryWriteAt(uint64_t offset, const char* p, size_t n) {
    std::unique_lock<std::mutex> g(mu_, std::try_to_lock);
    if (!g.owns_lock()) return false;
    write(offset, p, n);
    return true;
}

void BlockFile::write(uint64_t offset, const char* p, size_t n) {
#ifdef RTL_POSITIONED_WRITES
    // pwrite may write fewer bytes: the loop goes on from where it stopped, retries on EINTR and
    // takes a zero-byte write as ENOSPC.
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) writeFailed(path_, w < 0 ? errno : ENOSPC);
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
#else
    if (n && (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(p, 1, n, f_) != n))
        writeFailed(path_, errno);
#endif
}

void BlockFile::commit() {
#ifdef RTL_POSITIONED_WRITES
    const int fd = fd_;
    // fd_ is -1 before close, so if close fails and throws, the destructor does not close the
    // descriptor again; it still removes the temporary file.
    fd_ = -1;
    if (::close(fd) != 0) writeFailed(path_, errno);
    // Exchanging the names and removing the old file spares the flush that some file systems
    // start when a rename replaces a file.
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    struct stat st;
    // The exchange is used only when a regular file holds the final name; the temporary name then
    // holds the old file, which is unlinked. Any other case goes on to rename below.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::renameat2(AT_FDCWD, part_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        ::unlink(part_.c_str());
        return;
    }
#endif
#else
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0) writeFailed(path_, errno);
#endif
    // rename replaces the final file in one step; a refusal is reported as access denied with the
    // system's reason.
    if (std::rename(part_.c_str(), path_.c_str()) != 0) failBecause(kAccessDenied, path_, errno);
    committed_ = true;
}

std::vector<std::string> readAllLines(const std::string& path) {
    TextReader r(path);
    std::vector<std::string> lines;
    while (!r.eof()) lines.push_back(r.readLine());
    return lines;
}

void writeAllLines(const std::string& path, const std::vector<std::string>& lines) {
    replaceFile(path, [&](const std::string& part) {
        TextWriter w(part);
        for (const auto& l : lines) w.writeln(l);
        // Closed inside the callback so a failed flush throws here; the destructor closes without
        // checking.
        w.close();
    });
}

}  // namespace rtl
