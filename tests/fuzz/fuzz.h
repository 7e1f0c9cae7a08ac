#pragma once
// Shared by the fuzz targets: a private working folder, input files, quiet services.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/services.h"

namespace fuzz {

// Each process works in a folder of its own, so runs in parallel never meet; in memory where
// the system has a memory file system (every run writes its input files).
inline void enterWorkDir() {
    static bool done = false;
    if (done) return;
    done = true;
    char shm[] = "/dev/shm/kalvenor-fuzz-XXXXXX";
    char tmp[] = "/tmp/kalvenor-fuzz-XXXXXX";
    char* dir = mkdtemp(shm);
    if (!dir) dir = mkdtemp(tmp);
    if (!dir || chdir(dir) != 0) std::abort();
}

inline void writeFile(const std::string& name, std::string_view data) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// The input cut at the first occurrence of sep into the part before and the rest.
inline std::string_view cut(std::string_view& rest, std::string_view sep) {
    const size_t at = rest.find(sep);
    std::string_view head = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + sep.size());
    return head;
}

struct Quiet : ui::Services, ui::Status {
    void showMessage(const std::string&) override {}
    std::optional<std::string> openFile(const std::string&, int&) override { return std::nullopt; }
    void processEvents() override {}
    void status(const std::string&) override {}
    void progress(int) override {}
};

}  // namespace fuzz
