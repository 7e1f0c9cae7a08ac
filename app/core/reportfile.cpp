/*
 * Reads a driver's report lazily: lines move from the text reader into lines_ only when a search
 * or read reaches the end of the cache. Each key search starts again at index 0 of the cache, so
 * no line is read twice from the file. The free functions turn the text after a key line's '='
 * into a number, a checked int32 or a checked float, and fail with an invalid-input error naming
 * the report and line.
 */
#include "core/reportfile.h"

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untmain {

ReportFile::ReportFile(const std::string& path) : in_(path) { lines_.reserve(32); }

bool ReportFile::fetch() {
    if (in_.eof()) return false;
    lines_.push_back(in_.readLine());
    return true;
}

std::string ReportFile::skipUntilLine(const std::string& key) {
    // next_ restarts at 0 on every search; on a match it ends past the found line, so lineNumber
    // gives that line's 1-based number.
    for (next_ = 0;; ++next_) {
        if (next_ == lines_.size() && !fetch()) return MISSINGLINE;
        if (lineStartsWith(lines_[next_], key)) return lines_[next_++];
    }
}

bool ReportFile::readLine(std::string& line) {
    if (next_ == lines_.size() && !fetch()) {
        line.clear();
        return false;
    }
    line = lines_[next_++];
    return true;
}

bool ReportFile::eof() { return next_ == lines_.size() && in_.eof(); }

void SKIP_UNTIL_LINE(ReportFile& F, const std::string& WOORD, std::string& REGEL) { REGEL = F.skipUntilLine(WOORD); }

bool lineStartsWith(const std::string& line, const std::string& key) {
    size_t b = 0;
    while (b < line.size() && line[b] == ' ') ++b;
    // b never exceeds line.size(), so compare is valid even on an all-blank line, which matches
    // only an empty key.
    return line.compare(b, key.size(), key) == 0;
}

std::string keyValue(const std::string& line) {
    const size_t eq = line.find('=');
    std::string v;
    if (eq == std::string::npos) return v;
    for (size_t k = eq + 1; k < line.size(); ++k)
        if (line[k] != ' ') v += line[k];
    return v;
}

double keyNumber(const std::string& line) {
    double v = 0;
    // A line without '=', such as MISSINGLINE, gives an empty value here.
    const std::string t = rtl::trim(keyValue(line));
    return rtl::parseReal(t, v) ? v : 0.0;
}

namespace {
std::string lineText(size_t line) { return "line " + std::to_string(line); }
}  // namespace

int32_t keyCount(ReportFile& report, const std::string& key) {
    const double v = keyNumber(report.skipUntilLine(key));
    int32_t n = 0;
    if (!rtl::toInt32(v, n)) rtl::fail(rtl::kInvalidInput, report.path(), lineText(report.lineNumber()));
    return n;
}

float keyFloat(ReportFile& report, const std::string& key) {
    return toFloat(keyNumber(report.skipUntilLine(key)), report.path(), report.lineNumber());
}

float toFloat(double v, const std::string& file, size_t line) {
    float f = 0;
    if (!rtl::toFloat32(v, f)) rtl::fail(rtl::kInvalidInput, file, lineText(line));
    return f;
}

void lineNumbers(const std::string& line, double* out, int count, const std::string& file, size_t lineNo) {
    const char* p = line.data();
    const char* const end = p + line.size();
    // Tokens are runs of bytes above space: "  3 4.5" with count 2 gives 3 and 4.5, and running
    // out of tokens fails.
    for (int k = 0; k < count; ++k) {
        while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
        const char* b = p;
        while (p < end && static_cast<unsigned char>(*p) > ' ') ++p;
        if (b == p || !rtl::parseReal(b, p, out[k]))
            rtl::fail(rtl::kInvalidInput, file, lineNo > 0 ? lineText(lineNo) : std::string());
    }
}

}  // namespace untmain
