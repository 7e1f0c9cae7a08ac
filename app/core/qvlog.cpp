#include "core/qvlog.h"

#include <regex>

#include "core/workflow.h"
#include "rtl/files.h"
#include "rtl/textio.h"

namespace untmain {

void ADDLOG(const std::string& line) {
    rtl::TextWriter w(LOGFILENAME, true);
    w.writeln(line);
    w.close();
}

void ADDLOG(const std::vector<std::string>& lines) {
    rtl::TextWriter w(LOGFILENAME, true);
    for (const auto& line : lines) w.writeln(line);
    w.close();
}

bool isRegressionReport(const std::string& name) {
    static const std::regex re(R"(g\d\d(-g\d\d)*-unw\.out)");
    return std::regex_match(name, re);
}

void clearOldFiles() {
    if (rtl::fileExists(LOGFILENAME)) rtl::deleteFile(LOGFILENAME);
    int deleted = 0;
    for (const auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name) && rtl::deleteFile(name)) ++deleted;
    if (deleted > 0) ADDLOG("Before starting: old regression outputfiles were deleted.");
}

void removeWorkFiles(bool keepPointVariogram) {
    if (!keepPointVariogram && rtl::fileExists("exppointvariogram.txt")) rtl::deleteFile("exppointvariogram.txt");
}

void logShutdown() {
    ADDLOG("***************************");
    ADDLOG("Program terminated by user.");
}

}  // namespace untmain
