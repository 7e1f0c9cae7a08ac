/*
 * File and text helpers built on std::filesystem and POSIX calls: existence, delete, rename and
 * copy; replaceFile, which writes through a ".tmp" name and then renames, with rethrowNaming
 * reporting failures under the final name; glob matching and sorted directory listing; disk space
 * and usage; path splitting; ASCII case handling and trimming; double-to-int64 rounding with
 * clamping; and a millisecond tick whose source can be replaced.
 */
#include "rtl/files.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "rtl/error.h"

namespace rtl {
namespace fs = std::filesystem;

// Errors read as false; directories give false, and a link to a regular file gives true.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

bool deleteFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool renameFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// The writer fills path + ".tmp", and only a successful rename replaces path. On any failure the
// partial file is removed and the error is rethrown naming path.
void replaceFile(const std::string& path, const std::function<void(const std::string&)>& write) {
    const std::string part = path + ".tmp";
    // What a killed run left at the part's name goes (a link itself, never what it points to).
    std::error_code ec;
    // A leftover at the temporary name is removed first; symlink_status makes a link remove itself
    // rather than its target, and a folder is left in place.
    if (!fs::is_directory(fs::symlink_status(part, ec))) fs::remove(part, ec);
    try {
        write(part);
        // A failed rename reports the system's errno against the final name.
        if (!renameFile(part, path)) failBecause(kAccessDenied, path, errno);
    } catch (...) {
        if (fileExists(part)) deleteFile(part);  // never a folder of that name
        rethrowNaming(part, path);
    }
}

void rethrowNaming(const std::string& part, const std::string& file) { rethrowNaming({{part, file}}); }

// Must be called inside a catch handler, because the bare throw rethrows the current exception. A
// RunError naming a listed temporary file is rethrown naming the real file; anything else passes
// through unchanged.
void rethrowNaming(const std::vector<std::pair<std::string, std::string>>& names) {
    try {
        throw;
    } catch (const RunError& e) {
        for (const auto& [part, file] : names) {
            if (e.file() != part) continue;
            // a folder at the temporary name is the reason, whatever the writer made of it
            std::error_code ec;
            // A folder at the temporary name is given as the cause, via EISDIR.
            if (fs::is_directory(fs::symlink_status(part, ec)))
                throw RunError(e.what(), file, e.where(), part + ": " + systemReason(EISDIR));
            throw e.naming(file);
        }
        throw;
    }
}

static char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Case-insensitive ASCII glob: '?' matches any one character and '*' any run. On a mismatch it
// returns to the last '*' and lets it absorb one more character. For example, "a*c" against
// "abbc": the star absorbs "b", then "bb", and "c" matches, so the result is true.
bool matchPattern(const std::string& name, const std::string& pattern) {
    // Iterative glob with backtracking on the last '*'.
    size_t n = 0, p = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Returns only the names of regular files that match, sorted without regard to case; the stable
// sort keeps directory order for names equal apart from case. A folder that cannot be opened gives
// an empty list.
std::vector<std::string> findFiles(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        std::string name = it->path().filename().string();
        if (matchPattern(name, pattern)) out.push_back(name);
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return compareTextNoCase(a, b) < 0;
    });
    return out;
}

DiskSpace diskSpace(const std::string& dir) {
    DiskSpace d;
    struct statvfs v {};
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &v) != 0) return d;
    d.known = true;
    // Uses the fragment size, then the block size, and 4096 only if both are 0.
    d.block = v.f_frsize > 0 ? v.f_frsize : (v.f_bsize > 0 ? v.f_bsize : 4096);
    // f_bavail counts the blocks available to unprivileged users.
    d.available = static_cast<uint64_t>(v.f_bavail) * d.block;
    return d;
}

// Rounds up to whole blocks: 5000 bytes with 4096-byte blocks gives 8192, and block 0 returns the
// bytes unchanged.
uint64_t onDisk(uint64_t bytes, uint64_t block) {
    if (block == 0) return bytes;
    return bytes / block * block + (bytes % block != 0 ? block : 0);
}

uint64_t diskUsage(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    // st_blocks is counted in 512-byte units. lstat charges a link for itself, not its target. A
    // folder counts only its contents, recursively.
    if (!S_ISDIR(st.st_mode)) return static_cast<uint64_t>(st.st_blocks) * 512;
    uint64_t used = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path, ec)) used += diskUsage(e.path().string());
    return used;
}

// Both '/' and '\\' count as separators.
static size_t lastSep(const std::string& path) { return path.find_last_of("/\\"); }

std::string extractFileName(const std::string& path) {
    size_t i = lastSep(path);
    return i == std::string::npos ? path : path.substr(i + 1);
}

std::string extractFileDir(const std::string& path) {
    size_t i = lastSep(path);
    return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

// A dot inside a folder part is ignored: "a.b/c" with ".txt" gives "a.b/c.txt", and "x.tar.gz"
// loses only ".gz".
std::string changeFileExt(const std::string& path, const std::string& ext) {
    size_t sep = lastSep(path);
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string upperAscii(std::string s) {
    for (char& c : s) c = up(c);
    return s;
}

// Every byte up to the space character, control bytes included, is trimmed from both ends.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b, e - b);
}

// Compares ASCII-uppercased bytes; when one string is a prefix of the other, the shorter sorts
// first.
int compareTextNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(up(a[i])), y = static_cast<unsigned char>(up(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// 9.2233720368547758e18 is 2^63; values at or beyond it saturate instead of overflowing the cast,
// and NaN gives 0.
static int64_t clampToInt(double r) {
    if (std::isnan(r)) return 0;
    if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int64_t roundHalfEven(double v) { return clampToInt(std::nearbyint(v)); }  // default mode: ties to even
int64_t truncToInt(double v) { return clampToInt(std::trunc(v)); }

double nowHours() {
    using namespace std::chrono;
    // steady_clock's epoch is unspecified, so only differences between two results mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count() / 3600.0;
}

static std::function<uint32_t()>& tickSource() {
    static std::function<uint32_t()> src;
    return src;
}

// An installed source wins. Otherwise the milliseconds are cut to 32 bits, so the value wraps
// about every 49.7 days.
uint32_t tickMs() {
    if (tickSource()) return tickSource()();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An empty function restores the clock-based tick.
void setTickSource(std::function<uint32_t()> source) { tickSource() = std::move(source); }

}  // namespace rtl
