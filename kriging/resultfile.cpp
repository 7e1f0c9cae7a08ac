// The output and debugging files of a run under their temporary names.
#include <cerrno>

#include "kriging/engine.h"
#include "rtl/textio.h"

namespace untbk3d {

ResultWriter::~ResultWriter() {
    if (f_) std::fclose(f_);
}

void ResultWriter::create(const std::string& temp, const std::string& shownName) {
    if (f_) std::fclose(f_);
    name_ = shownName;
    // "x": a new file, or none when anything stands at the name (a link is not followed).
    f_ = std::fopen(temp.c_str(), "wbx");
    if (!f_) rtl::failCreating(name_, errno);
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
}

void ResultWriter::write(const std::string& s) {
    if (!f_) rtl::writeFailed(name_, 0);
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) rtl::writeFailed(name_, errno);
}

void ResultWriter::writeln(const std::string& s) {
    write(s);
    if (std::fwrite("\r\n", 1, 2, f_) != 2) rtl::writeFailed(name_, errno);
}

void ResultWriter::close() {
    if (!f_) return;
    std::FILE* f = f_;
    f_ = nullptr;
    const bool bad = std::ferror(f) != 0;
    errno = 0;
    if (std::fclose(f) != 0 || bad) rtl::writeFailed(name_, errno);
}

}  // namespace untbk3d
