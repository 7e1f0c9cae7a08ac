/*
 * Appends lines to the log and clears old regression reports, the aside folder and work files at
 * first start and shutdown. clearOldLog must run before deleting so its log line opens the new
 * log.
 */
#include "core/qvlog.h"

#include <filesystem>
#include <regex>
#include <system_error>

#include "core/workflow.h"
#include "rtl/files.h"
#include "rtl/textio.h"

namespace untmain {

// Opened in append mode and closed after each call, so lines from separate calls accumulate.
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
    // Matches "g01-unw.out" and "g01-g03-unw.out" but not "g1-unw.out"; compiled once.
    static const std::regex re(R"(g\d\d(-g\d\d)*-unw\.out)");
    return std::regex_match(name, re);
}

// The log is deleted first, so the note on deleted reports becomes the new log's first line.
std::vector<std::string> clearOldLog() {
    if (rtl::fileExists(LOGFILENAME)) rtl::deleteFile(LOGFILENAME);
    std::vector<std::string> reports;
    for (const auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name)) reports.push_back(name);
    for (const auto& name : rtl::findFiles(ASIDEFOLDER, "*.out"))
        if (isRegressionReport(name)) reports.push_back(std::string(ASIDEFOLDER) + "/" + name);
    if (!reports.empty()) ADDLOG("Before starting: old regression outputfiles were deleted.");
    return reports;
}

void clearOldFiles() {
    for (const auto& path : clearOldLog()) rtl::deleteFile(path);
    std::error_code ec;
    // The error_code overload ignores failures and an absent folder.
    std::filesystem::remove_all(ASIDEFOLDER, ec);
}

void removeWorkFiles(bool keepPointVariogram) {
    if (!keepPointVariogram && rtl::fileExists("exppointvariogram.txt")) rtl::deleteFile("exppointvariogram.txt");
}

void logShutdown() {
    ADDLOG("***************************");
    ADDLOG("Program terminated by user.");
}

}  // namespace untmain
