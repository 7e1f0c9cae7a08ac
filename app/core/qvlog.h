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

// First start: deletes "QV.log" and the old regression reports; the log line only when some
// report was deleted. Failed deletions are ignored.
void clearOldFiles();

// Shut-down: deletes "exppointvariogram.txt" unless the point cloud is to be kept, then writes the
// closing log lines.
void removeWorkFiles(bool keepPointVariogram);
void logShutdown();

}  // namespace untmain
