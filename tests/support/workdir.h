#pragma once
// Folders of the tests: a fresh temporary folder, and one that is the working folder meanwhile;
// whole-file reads and writes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace testsupport {

// An empty folder of its own under the system's temporary folder; removed with all it holds.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvenor-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::filesystem::filesystem_error("mkdtemp", tmpl, std::error_code(errno, std::generic_category()));
        dir_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// A TempDir that is the working folder while it lives.
class WorkDir : public TempDir {
public:
    WorkDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
    ~WorkDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace testsupport
