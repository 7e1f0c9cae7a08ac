// The output and debugging files of a run under their temporary names.
#include <cerrno>
#include <cstring>

#include "kriging/engine.h"
#include "rtl/error.h"

namespace untbk3d {

ResultWriter::~ResultWriter() {
    if (f_) std::fclose(f_);
}

void ResultWriter::create(const std::string& temp, const std::string& shownName) {
    if (f_) std::fclose(f_);
    name_ = shownName;
    // "x": a new file, or none when anything stands at the name (a link is not followed).
    f_ = std::fopen(temp.c_str(), "wbx");
    if (!f_) {
        const int err = errno;
        failed(err == ENOENT || err == ENOTDIR                                      ? rtl::kFileNotFound
               : err == EACCES || err == EPERM || err == EROFS || err == EEXIST ? rtl::kAccessDenied
                                                                                  : rtl::kDiskWriteError,
               err);
    }
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
}

void ResultWriter::write(const std::string& s) {
    if (!f_) failed(rtl::kDiskWriteError, 0);
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) failed(rtl::kDiskWriteError, errno);
}

void ResultWriter::writeln(const std::string& s) {
    write(s);
    if (std::fwrite("\r\n", 1, 2, f_) != 2) failed(rtl::kDiskWriteError, errno);
}

void ResultWriter::close() {
    if (!f_) return;
    std::FILE* f = f_;
    f_ = nullptr;
    const bool bad = std::ferror(f) != 0;
    errno = 0;
    if (std::fclose(f) != 0 || bad) failed(rtl::kDiskWriteError, errno);
}

// "Disk write error: bk3d.out (No space left on device)"
void ResultWriter::failed(const char* text, int err) const {
    std::string m = std::string(text) + ": " + name_;
    if (err != 0) m += " (" + std::string(std::strerror(err)) + ")";
    throw rtl::RunError(m, name_);
}

}  // namespace untbk3d
