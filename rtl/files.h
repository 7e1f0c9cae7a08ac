#pragma once
// File operations, paths, ASCII text helpers, rounding and clock.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rtl {

bool fileExists(const std::string& path);
bool deleteFile(const std::string& path);                      // false when it could not
bool renameFile(const std::string& from, const std::string& to);  // replaces 'to'
bool copyFile(const std::string& from, const std::string& to);

// Replaces the file path as a whole: write(part) writes the new file under part (path + ".tmp"),
// which then takes the place of path in one step. When write throws or the rename fails, the
// part is removed and the file under path is left as it was; the failure is passed on naming
// path, not part (a failed rename as "Access denied").
void replaceFile(const std::string& path, const std::function<void(const std::string& part)>& write);

// Inside a catch block: passes the failure on; a RunError naming a temporary name (part) then
// names the file written under it, the name the user knows.
[[noreturn]] void rethrowNaming(const std::string& part, const std::string& file);
[[noreturn]] void rethrowNaming(const std::vector<std::pair<std::string, std::string>>& names);

// Names (without folder) of the files in dir matching a '*'/'?' pattern, compared without
// regard to ASCII case, sorted by ordinal upper-case name. dir "" is the working folder.
std::vector<std::string> findFiles(const std::string& dir, const std::string& pattern);
bool matchPattern(const std::string& name, const std::string& pattern);  // case-insensitive

// The disk of a folder: the bytes free to this user and the unit a file takes its room in
// (known = false when the system does not tell).
struct DiskSpace {
    bool known = false;
    uint64_t available = 0;
    uint64_t block = 4096;
};
DiskSpace diskSpace(const std::string& dir);
// The room a file of that many bytes takes on a disk of that block: whole blocks.
uint64_t onDisk(uint64_t bytes, uint64_t block);
// The room the files at path (a file, or those in a folder and its sub-folders) take on their disk.
uint64_t diskUsage(const std::string& path);

// Paths: both '/' and '\' separate folders.
std::string extractFileName(const std::string& path);  // text after the last separator
std::string extractFileDir(const std::string& path);   // text up to and including the last separator
std::string changeFileExt(const std::string& path, const std::string& ext);  // ext with its '.'

// ASCII-only text helpers.
std::string upperAscii(std::string s);
std::string trim(const std::string& s);       // removes chars <= ' ' at both ends
int compareTextNoCase(const std::string& a, const std::string& b);  // ordinal on upper-case

// Rounding to an integer: halves to even. Truncation: toward zero.
int64_t roundHalfEven(double v);
int64_t truncToInt(double v);

// Clock: hours since an arbitrary start, and a millisecond tick that tests can set.
double nowHours();
uint32_t tickMs();
void setTickSource(std::function<uint32_t()> source);  // empty restores the real clock

}  // namespace rtl
