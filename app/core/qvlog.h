#pragma once
// The log "QV.log" and the files that the first start and the shut-down clear away.
#include <string>
#include <vector>

namespace untmain {

// Appends one line (CR LF) to "QV.log" in the working folder; the file is open only meanwhile.
void ADDLOG(const std::string& line);
// Appends the lines, each as ADDLOG would, opening the file once.
void ADDLOG(const std::vector<std::string>& lines);

// Our regression reports: g01-unw.out, g01-g03-unw.out, ...
bool isRegressionReport(const std::string& name);

// The folder a press of step 3a sets the previous fit's reports aside in while it runs.
inline constexpr const char* ASIDEFOLDER = "regression-earlier.tmp";

// First start, without the reports: deletes "QV.log"; when old regression reports stand in the
// working folder or in the folder a press set them aside in, the new log's first line says they
// are deleted. Their paths, for the caller to delete.
std::vector<std::string> clearOldLog();
// First start: clearOldLog, and the reports deleted at once (with the folder they were set aside
// in); the log line only when there were some. Failed deletions are ignored.
void clearOldFiles();

// Shut-down: deletes "exppointvariogram.txt" unless the point cloud is to be kept, then writes the
// closing log lines.
void removeWorkFiles(bool keepPointVariogram);
void logShutdown();

}  // namespace untmain
