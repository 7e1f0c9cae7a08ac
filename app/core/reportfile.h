#pragma once
// Reading the reports of the drivers: a report is searched for key lines, always from its start,
// and read on line by line after the line found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/textio.h"

namespace untmain {

// The line a search gives when no line holds the key: nine "missing" words, two blanks apart.
inline constexpr const char* MISSINGLINE =
    "missing  missing  missing  missing  missing  missing  missing  missing  missing";

// Key of the header line of a report's table of observations.
inline constexpr const char* OBSTABLEKEY = "i        Y obs.       Y calc.";

// A report open for reading. Lines are taken from the file only as far as a search or a read
// needs them, so finding keys near the top of a long report stays cheap.
class ReportFile {
public:
    explicit ReportFile(const std::string& path);  // RunError("File not found") naming the file

    // From the start, the first line whose text after its leading blanks begins with key; the
    // report then stands just after it. No such line: MISSINGLINE, and the report stands at its end.
    std::string skipUntilLine(const std::string& key);

    // The next line; false (line empty) at the end of the report.
    bool readLine(std::string& line);
    bool eof();

    const std::string& path() const { return in_.path(); }
    // The 1-based number of the line handed out last (0 before any).
    size_t lineNumber() const { return next_; }

private:
    bool fetch();  // one more line from the file into lines_; false at its end

    rtl::TextReader in_;
    std::vector<std::string> lines_;  // lines read so far
    size_t next_ = 0;                 // index in lines_ of the next line to hand out
};

// The key search on an open report; REGEL gets the line found or MISSINGLINE.
void SKIP_UNTIL_LINE(ReportFile& F, const std::string& WOORD, std::string& REGEL);

// True when the text of line after its leading blanks begins with key.
bool lineStartsWith(const std::string& line, const std::string& key);

// The value of a key line: the text after its first '=' with all blanks removed.
std::string keyValue(const std::string& line);
// That value as a number; 0 when it is none (the line of a key that was not found).
double keyNumber(const std::string& line);

// The number of the key line found from the start as a count (truncated toward zero), or stored
// in 32 bits; 0 when the key is missing. Beyond the int32 or float range: RunError("Invalid
// input") naming the report and the line.
int32_t keyCount(ReportFile& report, const std::string& key);
float keyFloat(ReportFile& report, const std::string& key);
// A number of line (of file) stored in 32 bits; beyond the float range: RunError("Invalid input").
float toFloat(double v, const std::string& file, size_t line);

// The first count numbers of a line (free format); RunError("Invalid input") naming file when the
// line holds fewer or a bad one.
// With lineNo, the message names that line too.
void lineNumbers(const std::string& line, double* out, int count, const std::string& file, size_t lineNo = 0);

}  // namespace untmain
