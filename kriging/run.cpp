// The engine run: entry, log, end of the run and the work vectors.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>

#include "kriging/engine.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untbk3d {

namespace {
const char* const kLogFile = LOGFILENAME;
// The log is written under this name and takes its own name when the run has finished; a run that
// did not finish leaves the previous log, which belongs to the previous results.
const std::string kLogTemp = tempOutName(LOGFILENAME);
bool g_running = false;  // the window may process events during a run; a nested run is refused

// Removes the temporary log, or a link at its name; a folder there is not ours to remove.
void removeLogTemp() {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(kLogTemp, ec))) rtl::deleteFile(kLogTemp);
}
}  // namespace

void DIMVECTOR(PVECTOR& v, int64_t ubound) { v.allocate(ubound); }
void DIMINTVECTOR(PINTVECTOR& v, int64_t ubound) { v.allocate(ubound); }
void DELVECTOR(PVECTOR& v, int64_t /*ubound*/) { v.release(); }
void DELINTVECTOR(PINTVECTOR& v, int64_t /*ubound*/) { v.release(); }

void Engine::ADDLOG(const std::string& txt) {
    rtl::TextWriter w(kLogTemp, true);
    w.writeln(txt);
    w.close();
    host.log(txt);
}

void Engine::fatal(std::initializer_list<std::string> lines) {
    stopMessage.clear();
    for (const auto& l : lines) {
        ADDLOG(l);
        if (!stopMessage.empty()) stopMessage += '\n';
        stopMessage += l;
    }
    throw StopRun{};
}

void Engine::refuse(const ParItem& item, const std::string& what) {
    fatal({"ERROR in parameter file " + std::string(PARFILENAME) + ", line " + std::to_string(item.line) + ": " +
           item.field + " must be " + what + ", it is " + (item.text.empty() ? "empty" : rtl::quoteText(item.text))});
}

void Engine::releaseVectors() {
    DELVECTOR(CUT, MAXCUT);
    DELVECTOR(CDF, MAXCUT);
    DELVECTOR(XA, MAXSAM);
    DELVECTOR(YA, MAXSAM);
    DELVECTOR(ZA, MAXSAM);
    DELVECTOR(VRA, MAXSAM);
    DELVECTOR(VEA, MAXSAM);
    DELVECTOR(XDB, MAXDIS);
    DELVECTOR(YDB, MAXDIS);
    DELVECTOR(ZDB, MAXDIS);
    DELVECTOR(R, MAXEQ);
    DELVECTOR(RR, MAXEQ);
    DELVECTOR(S, MAXEQ);
    DELVECTOR(A, MAXEQ * MAXEQ);
    DELVECTOR(X, MAXDAT);
    DELVECTOR(Y, MAXDAT);
    DELVECTOR(Z, MAXDAT);
    DELVECTOR(VR, MAXDAT);
    DELVECTOR(VE, MAXDAT);
    DELVECTOR(DH, MAXDAT);
    DELVECTOR(TMP, MAXDAT);
    DELVECTOR(CLOSEBY, MAXDAT);
    DELINTVECTOR(NISB, MAXSB);
    DELINTVECTOR(IXSBTOSR, 8 * MAXSB);
    DELINTVECTOR(IYSBTOSR, 8 * MAXSB);
    DELINTVECTOR(IZSBTOSR, 8 * MAXSB);
}

Outcome MAIN(Host& host) {
    Outcome out;
    if (g_running) {
        out.result = RunResult::Refused;
        out.message = "A kriging run is already under way.";
        return out;
    }
    g_running = true;
    struct Guard {
        ~Guard() { g_running = false; }
    } guard;

    // The log takes its name at the end of the run: a folder there (not a link, which is replaced)
    // would leave the run's new results without their log.
    {
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(kLogFile, ec))) {
            out.result = RunResult::Failed;
            out.message = std::string(rtl::kIsFolder) + ": " + kLogFile;
            return out;
        }
    }
    Engine e(host);
    try {
        try {
            // what a killed run left under the temporary name (a link is removed, not followed)
            removeLogTemp();
            host.status("Block-Kriging residuals");
            e.READPARM();
            e.BK3D();
            e.commitOutputs();
            e.ADDLOG("");
            e.ADDLOG(" BK3D Version: " + rtl::fmtFixed32(VERSION, 1, 1) + " finished.");
            out.result = RunResult::Finished;
        } catch (const StopRun&) {
            out.result = RunResult::Stopped;
            out.message = e.stopMessage;
        }
        e.releaseVectors();
        e.ADDLOG("Returning to calling program.");
    } catch (const rtl::RunError& err) {
        out.result = RunResult::Failed;
        out.message = err.message();
    } catch (const std::bad_alloc&) {
        out.result = RunResult::Failed;
        out.message = "Out of memory";
    }
    // A run that did not finish leaves the previous output and debugging files and log as they were.
    if (out.result != RunResult::Finished) e.discardOutputs();
    if (out.result == RunResult::Finished && !rtl::renameFile(kLogTemp, kLogFile)) {
        out.result = RunResult::Failed;
        out.message = "ERROR: " + std::string(kLogFile) + " could not be replaced (" + rtl::systemReason(errno) + ")";
    }
    removeLogTemp();
    out.nodes = e.nodesHandedOver;
    out.errorRows = e.errorRows;
    out.meanAbsoluteError = e.meanAbsoluteError;
    out.meanSignedError = e.meanSignedError;
    out.meanSquaredError = e.meanSquaredError;
    out.estimated = e.count.estimated;
    out.worked = e.count.worked;
    out.fewData = e.count.fewData;
    out.fewForDrift = e.count.fewForDrift;
    out.singular = e.count.singular;
    out.driftOutside = e.count.driftOutside;
    out.notEstimated = e.count.notEstimated;
    return out;
}

}  // namespace untbk3d
