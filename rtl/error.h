#pragma once
#include <stdexcept>
#include <string>

namespace rtl {

// The one run-time failure: carries the text the user sees ("File not found", "Invalid input", ...).
class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& text) : std::runtime_error(text) {}
    RunError(const std::string& text, const std::string& file) : std::runtime_error(text), file_(file) {}
    // The file the failure concerns, when known ("" otherwise).
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// Run-time message texts.
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kAccessDenied = "Access denied";
inline constexpr const char* kInvalidInput = "Invalid input";
inline constexpr const char* kDiskWriteError = "Disk write error";
inline constexpr const char* kDiskReadError = "Disk read error";

[[noreturn]] inline void fail(const std::string& text) { throw RunError(text); }
[[noreturn]] inline void fail(const std::string& text, const std::string& file) { throw RunError(text, file); }

}  // namespace rtl
