#pragma once
// The end of step 3a: the room the reports of the passing models have, how many of them are
// written, their writing, the note when some get none, and the reports of the previous press.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/regrun.h"
#include "core/selection.h"
#include "core/services.h"

namespace untmain {

// The maps of a report or input file name (g01-g03-unw.out: bits 1 and 3).
uint32_t mapsOfName(const std::string& name, int32_t noaux);

// The report texts of passing models, made again: make(t, maps, text) runs on thread t of
// threads, one maker per thread.
struct ReportTexts {
    size_t threads = 1;
    std::function<void(size_t t, uint32_t maps, std::string& text)> make;
};
// The report texts made in the walk, by report name.
using HeldReports = std::unordered_map<std::string, std::string>;

// What became of the reports of the passing models.
struct ReportsWritten {
    int64_t count = 0;        // reports written
    size_t best = 0;          // of them the first rows; beyond those only the chosen one
    size_t listed = 0;        // rows "Selectie.txt" has room for, the best first
    bool rowsByLimit = false; // they are fewer than the rows held: the limit cut them
    bool byLimit = false;     // the limit left passing models without a report
    uint64_t bytes = 0;       // their size
    bool byFreeSpace = false; // the limit was the disk's free space, not the budget
    bool byHalf = false;      // of it, the half the previous fit's files leave (ReportBudget)
    bool stopped = false;     // stopped on request
    uint64_t block = 0;       // the disk's block, as counted (0: not known, bytes counted)
    int64_t made = 0;         // report texts made here (those held from the walk are not)
};

// What a stopped press leaves of the previous one, as the files on disk tell it, with what the
// previous press wrote (last) where it finished in this run.
std::string previousResults(const RegressionState::PressReports& last);
// What left passing models without a report, as previousResults says it ("by the 2 GB budget").
std::string reportsCut(const ReportsWritten& written, const ReportBudget& budget);

// The note of a press whose passing models did not all get a report.
std::string budgetNote(int64_t passing, const ReportsWritten& written, const std::string& tolerance,
                       const ReportBudget& budget);

// Removes the previous fit's reports (paths) on a worker thread while the calling thread shows
// "Removing the M reports of the previous fit: N of M" with the bar at its share, at once and
// then at least every 40 ms, each time letting events through and asking stop(): true ends the
// removal after the file in hand, the rest stay. remove: removes one file (empty: from the disk).
struct Removal {
    int64_t removed = 0;  // files removed (or found gone)
    int64_t total = 0;
    bool stopped = false;
};
Removal removePreviousReports(const std::vector<std::string>& paths, ui::Services& services, ui::Status& status,
                              const std::function<bool()>& stop, const RemoveFile& remove = {});

// The first start's removal of the reports clearOldLog found, as removePreviousReports; then the
// folder they were set aside in, unless stopped.
Removal removeOldReports(const std::vector<std::string>& paths, ui::Services& services, ui::Status& status,
                         const std::function<bool()>& stop, const RemoveFile& remove = {});

// The reports of an earlier press, set aside in a folder of their own while this press runs
// (they would join its selection): they go for good once its walk is through, and come back
// when the walk stops or fails, in place of the reports it wrote. Each of these works through the
// files on a worker thread while the calling thread shows a count of its own with the bar at its
// share, at once and then at least every 40 ms, letting events through each time.
class EarlierReports {
public:
    EarlierReports() = default;
    // The room they take, freed when this press is through.
    uint64_t freed() const { return freed_; }
    ~EarlierReports();  // restores, as restore but at once, unless through
    EarlierReports(const EarlierReports&) = delete;
    EarlierReports& operator=(const EarlierReports&) = delete;

    // Sets the working folder's reports aside under "Setting aside the M reports of the previous
    // fit: N of M"; a report that cannot be moved is removed. stop() is asked at each look: true
    // ends it after the file in hand and gives false; restore then puts back what was moved.
    bool setAside(ui::Services& services, ui::Status& status, const std::function<bool()>& stop,
                  const RemoveFile& remove = {}, const RenameFile& rename = {});
    // They go for good, as removePreviousReports removes them; a removal stopped on request
    // leaves the rest aside, for the program's next start.
    Removal commit(ui::Services& services, ui::Status& status, const std::function<bool()>& stop,
                   const RemoveFile& remove = {});
    // The reports this press wrote go and those set aside come back, under "Putting back the K
    // reports of the previous fit: N of M" (M: the files removed and moved back), or "Removing the
    // M reports of this fit: N of M" when none were set aside. It is never stopped: a failed or
    // stopped press leaves the previous results whole.
    void restore(ui::Services& services, ui::Status& status, const RemoveFile& remove = {},
                 const RenameFile& rename = {});

private:
    struct Undo;
    Undo undo() const;

    bool done_ = false;
    uint64_t freed_ = 0;
    std::vector<std::string> names_;  // set aside, as they were named
    std::vector<std::string> left_;   // not set aside, the setting aside stopped first (sorted)
};

// The room the reports of one press have, counted before the writing: the budget, or less where
// the disk has less free (ReportBudget); a block for the head of the log's list and the note;
// Selectie.txt, every row when they fit, else the best that do with no report but the chosen one.
struct ReportPlan {
    uint64_t limit = 0;        // the bytes the files may take on disk
    uint64_t used = 0;         // taken before the first report: the log's head and Selectie.txt
    uint64_t block = 0;        // the disk's block, as counted (0: not known, bytes counted)
    bool byFreeSpace = false;  // the limit is the disk's free space, not the budget
    bool byHalf = false;       // of it, the half the previous fit's files leave
    bool rowsByLimit = false;  // Selectie.txt holds fewer rows than passed: the limit cut them
    size_t listed = 0;         // rows "Selectie.txt" has room for, the best first
    size_t reportRows = 0;     // rows whose reports may be written, the best first
    int64_t candidates = 0;    // the reports the writing may write: those rows and the chosen one
};

// What stands on the working folder's disk beside the files a press writes.
struct DiskFiles {
    // Room of the previous fit's files, which the press replaces: they stand until it is through.
    uint64_t previous = 0;
    // Room of the log, which grows by each press' lines.
    uint64_t log = 0;
    // Bytes of the other files the press writes once the reports are written (each in its blocks).
    std::vector<uint64_t> after;
};
// The room the previous fit's files other than its reports take in the working folder:
// Selectie.txt, alldata.txt, XY.txt, bestfit.txt and BestFit.bmp.
uint64_t previousFitRoom();

// The plan of a press: the disk's room is what it has free above keepFree, at most half of what it
// would have without the previous fit's files and the log's room, less the files written after the
// reports.
ReportPlan planReports(const SelectionRows& rows, const std::string& chosen, const ReportBudget& budget,
                       const DiskFiles& files);

// Writes the reports of the passing models (their rows sorted, best first) while together they
// stay within the plan's limit, each sized by the text written: made once (unless held from the
// walk) and written on the makers' threads, taken in order by the calling thread up to the first
// that would pass the limit; those made past it meanwhile (a few per thread) are dropped. The
// chosen report is made first and counted ahead of the others, and written in any case. tick() is
// asked between reports: false stops.
ReportsWritten writeReports(const ReportTexts& texts, const SelectionRows& rows, const HeldReports& held,
                            const std::string& chosen, int32_t noaux, const ReportPlan& plan,
                            const std::function<bool(int64_t written)>& tick);

}  // namespace untmain
