#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace rtl {

// The one run-time failure: carries the text the user sees ("File not found", "Invalid input", ...).
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& text) : std::runtime_error(text) {}
    RunError(const std::string& text, const std::string& file) : std::runtime_error(text), file_(file) {}
    RunError(const std::string& text, const std::string& file, const std::string& where)
        : std::runtime_error(text), file_(file), where_(where) {}
    RunError(const std::string& text, const std::string& file, const std::string& where, const std::string& cause)
        : std::runtime_error(text), file_(file), where_(where), cause_(cause) {}
    // The file the failure concerns, when known ("" otherwise).
    const std::string& file() const { return file_; }
    // The place in that file ("line 3", "row 2, column 5"), when known.
    const std::string& where() const { return where_; }
    // The system's reason, when it says more than the text ("No space left on device").
    const std::string& cause() const { return cause_; }
    // The text with the file, the place and the reason: "Invalid input: a.txt, line 3",
    // "Disk write error: a.txt (No space left on device)".
    std::string message() const;
    // The same failure naming file: a file written under a temporary name is reported by its own.
    RunError naming(const std::string& file) const { return RunError(what(), file, where_, cause_); }

private:
    std::string file_;
    std::string where_;
    std::string cause_;
};

// Run-time message texts.
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kAccessDenied = "Access denied";
inline constexpr const char* kInvalidInput = "Invalid input";
inline constexpr const char* kDiskWriteError = "Disk write error";
inline constexpr const char* kDiskReadError = "Disk read error";
inline constexpr const char* kIsFolder = "This name is a folder, not a file";
inline constexpr const char* kNotAFile = "This name is a pipe, a device or a socket, not a file";

[[noreturn]] inline void fail(const std::string& text) { throw RunError(text); }
[[noreturn]] inline void fail(const std::string& text, const std::string& file) { throw RunError(text, file); }
[[noreturn]] inline void fail(const std::string& text, const std::string& file, const std::string& where) {
    throw RunError(text, file, where);
}

// The system's reason for the error number err ("No space left on device").
std::string systemReason(int err);

// fail naming the system's reason for the error number err, unless err is 0 or the text already
// says it ("Access denied" for EACCES, "File not found" for ENOENT).
[[noreturn]] void failBecause(const std::string& text, const std::string& file, int err);

// Quoted input in a message: at most about 200 characters, a cut marked by "...".
inline constexpr size_t kQuoteMax = 200;
std::string quoteText(const std::string& s);

// What the user is shown for e: a RunError's message(), else what(); cut to a readable length.
std::string shownMessage(const std::exception& e);

}  // namespace rtl
