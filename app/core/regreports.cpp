/*
 * Handles a fit's regression reports (.out files) on disk: it describes what an earlier or stopped
 * fit left behind, sets the previous fit's reports aside, and plans and writes the new reports
 * within a byte limit. EarlierReports::setAside moves the old reports into ASIDEFOLDER. Then
 * commit deletes them for good, or restore (or the destructor, if neither ran) deletes this fit's
 * reports and moves the old ones back. planReports turns the budget and the disk's free room into
 * a limit and decides how many Selectie.txt rows and reports fit. writeReports then makes the
 * reports on worker threads and accepts them in row order. Each long file loop runs through
 * workThrough, which works on a worker thread while the calling thread updates the status and asks
 * for a stop.
 */
#include "core/regreports.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/qvlog.h"
#include "core/scattergram.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// The report name at the end of a row of "Selectie.txt".
std::string rowName(const std::string& row) { return row.substr(row.find_last_of(' ') + 1); }

// A size for a message: whole gigabytes or megabytes when it is one, else bytes.
std::string sizeText(uint64_t bytes) {
    // Whole units are used only when exact: 2000000000 gives "2 GB", 1500000000 falls through to
    // "1500 MB", and 1234567 ends as "1234567 bytes".
    if (bytes >= 1000000000 && bytes % 1000000000 == 0) return std::to_string(bytes / 1000000000) + " GB";
    if (bytes >= 1000000 && bytes % 1000000 == 0) return std::to_string(bytes / 1000000) + " MB";
    return std::to_string(bytes) + " bytes";
}

// Rounds half to even, so 1 of 8 (12.5) shows 12 and 3 of 8 (37.5) shows 38. A whole of zero or
// less gives 0 instead of dividing.
int percent(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(part) / static_cast<double>(whole))) : 0;
}

}  // namespace

// The maps of a report or input file name (g01-g03-unw.out: bits 1 and 3).
uint32_t mapsOfName(const std::string& name, int32_t noaux) {
    uint32_t maps = 0;
    // Reads groups of four characters from the start ('g', two digits, a separator) and stops at
    // the first group that does not start with 'g'. For g01-g03-unw.out the groups at 0 and 4 set
    // bits 1 and 3 (value 10), and the 'u' at 8 ends the loop. A number that does not parse, or
    // lies outside 1..noaux, adds no bit, so bit 0 is never set.
    for (size_t at = 0; at + 3 <= name.size() && name[at] == 'g'; at += 4) {
        int64_t k = 0;
        if (rtl::parseInt(name.data() + at + 1, name.data() + at + 3, k) && k >= 1 && k <= noaux) maps |= 1u << k;
    }
    return maps;
}

// What a stopped press leaves of the previous one, as the files on disk tell it.
std::string previousResults(const RegressionState::PressReports& last) {
    // Without Selectie.txt there is nothing to compare, whatever the recorded counts say.
    if (!rtl::fileExists(SELECTIEFILE)) return "No results of a previous fit are in the working folder.";
    // listed counts the non-blank rows; there counts how many of their report files exist.
    int64_t listed = 0, there = 0;
    for (const auto& row : rtl::readAllLines(SELECTIEFILE)) {
        if (rtl::trim(row).empty()) continue;
        ++listed;
        there += rtl::fileExists(rowName(row));
    }
    // the reports the previous press wrote by design are all there
    if (last.reports >= 0 && there == last.reports && last.reports < last.passing)
        return "The results of the previous fit were kept (" + std::to_string(last.reports) + " reports; " +
               std::to_string(last.passing - last.reports) + " of its passing models had none, " + last.cut + ").";
    // Otherwise, if every listed row still has its report, nothing was lost.
    if (there == listed) return "The results of the previous fit were kept.";
    // With a known number of written reports below the rows listed, the loss is measured against
    // what was written: listed 50, reports 30 and 25 found gives "only 25 of the 30".
    if (last.reports >= 0 && last.reports < listed)
        return "Selectie.txt of the previous fit was kept, but only " + std::to_string(there) + " of the " +
               std::to_string(last.reports) + " reports it wrote are in the working folder.";
    // An unknown count (reports negative), or a press that wrote a report for each row, is
    // measured against the rows listed.
    return "Selectie.txt of the previous fit was kept, but only " + std::to_string(there) + " of the " +
           std::to_string(listed) + " reports it lists are in the working folder.";
}

// Picks the reason in order: the row cap when no byte limit cut the press, then the room kept
// free, then the budget.
std::string reportsCut(const ReportsWritten& written, const ReportBudget& budget) {
    if (!written.byLimit) return "as the step holds the rows of the best " + std::to_string(written.listed) + " models only";
    if (written.byFreeSpace) return "by the " + sizeText(budget.keepFree) + " kept free on the disk of the working folder";
    return "by the " + sizeText(budget.bytes) + " budget";
}

// The note of a press whose passing models did not all get a report.
std::string budgetNote(int64_t passing, const ReportsWritten& written, const std::string& tolerance,
                       const ReportBudget& budget) {
    std::string why;
    // why names the limit that cut the reports (kept-free room or byte budget) and how the bytes
    // were counted (whole blocks when the block size is known). It also says whether the half rule
    // applied; without a byte limit, the row cap is the reason.
    if (written.byLimit) {
        why = "more reports would " +
              (written.byFreeSpace ? "leave less than " + sizeText(budget.keepFree) + " free on the disk of the working folder"
                                   : "take more than " + sizeText(budget.bytes) + " together") +
              ". Counted: the reports and Selectie.txt in " +
              (written.block > 0 ? "the whole disk blocks of " + std::to_string(written.block) + " bytes they take"
                                 : "their bytes") +
              ", and the log's list of the reports";
        if (written.byFreeSpace) why += "; the previous fit's files count as used until this fit is through";
        if (written.byHalf)
            why += ", and a fit takes at most half of the room the disk would have without them, so that the next "
                   "fit has the same room";
    } else {
        why = "the step holds the rows of the best " + std::to_string(written.listed) + " models only";
    }
    std::string listed = " Selectie.txt lists every passing model.";
    // The sentence on Selectie.txt changes only when fewer rows than passing models were listed,
    // and then says whether the byte limit also cut the rows.
    if (static_cast<int64_t>(written.listed) < passing)
        listed = " Selectie.txt lists the best " + std::to_string(written.listed) + " of them" +
                 (written.rowsByLimit ? ": more rows would pass the same limit." : ".");
    // With 40 passing and 25 written this reads "Only the best 25 of the 40 ... 15 got none".
    return "Only the best " + std::to_string(written.count) + " of the " + std::to_string(passing) +
           " models that passed the selection with " + tolerance + " got a report; " +
           std::to_string(passing - written.count) + " got none: " + why + "." + listed +
           " For a report of each, use a lower Cp tolerance or fewer grids.";
}

namespace {

// Works through total files on a worker thread, work(i) for each in order, while the calling
// thread shows head + "N" + of with the bar at its share, at once and then at least every 40 ms,
// each time letting events through and asking stop() (empty: never): true ends the work after the
// file in hand.
Removal workThrough(int64_t total, const std::string& head, const std::string& of, ui::Services& services,
                    ui::Status& status, const std::function<bool()>& stop, const std::function<void(size_t)>& work) {
    Removal out;
    out.total = total;
    // done and halt are shared by both threads. The worker counts finished files and reads halt
    // before each file; the calling thread reads done and sets halt.
    std::atomic<int64_t> done{0};
    std::atomic<bool> halt{false};
    ui::alongside(
        [&] {
            // Since halt is checked only before each file, the file in hand is always finished,
            // never broken off.
            for (size_t i = 0; i < static_cast<size_t>(total) && !halt; ++i) {
                work(i);
                ++done;
            }
        },
        [&] {  // the first before the first file
            const int64_t n = done.load();
            status.status(head + std::to_string(n) + of);
            status.progress(percent(n, total));
            services.processEvents();
            // stop() is asked only until it first returns true; an empty stop is never called.
            if (!halt && stop && stop()) halt = true;
        });
    // removed counts the files worked through, whatever each work(i) did with its file.
    out.removed = done.load();
    // A halt raised while the last file ran still marks the result stopped, even though every file
    // was done.
    out.stopped = halt || out.removed < out.total;
    // The final count is shown once more after the worker ends, since the last periodic update may
    // come before it.
    status.status(head + std::to_string(out.removed) + of);
    status.progress(percent(out.removed, out.total));
    return out;
}

// An empty remove falls back to rtl::deleteFile, so callers pass one only to replace the deletion;
// renameOne does the same for renames.
bool removeOne(const RemoveFile& remove, const std::string& path) {
    return remove ? remove(path) : rtl::deleteFile(path);
}

bool renameOne(const RenameFile& rename, const std::string& from, const std::string& to) {
    return rename ? rename(from, to) : rtl::renameFile(from, to);
}

}  // namespace

Removal removePreviousReports(const std::vector<std::string>& paths, ui::Services& services, ui::Status& status,
                              const std::function<bool()>& stop, const RemoveFile& remove) {
    const auto total = static_cast<int64_t>(paths.size());
    // The status reads, for example, "Removing the 12 reports of the previous fit: 5 of 12".
    return workThrough(total, "Removing the " + std::to_string(total) + " reports of the previous fit: ",
                       " of " + std::to_string(total), services, status, stop,
                       [&](size_t i) { removeOne(remove, paths[i]); });
}

Removal removeOldReports(const std::vector<std::string>& paths, ui::Services& services, ui::Status& status,
                         const std::function<bool()>& stop, const RemoveFile& remove) {
    const Removal out = removePreviousReports(paths, services, status, stop, remove);
    // The aside folder is dropped only when every path was worked through; a stopped removal
    // leaves the folder and what is still in it.
    if (!out.stopped) {
        std::error_code ec;
        std::filesystem::remove_all(ASIDEFOLDER, ec);
    }
    return out;
}

bool EarlierReports::setAside(ui::Services& services, ui::Status& status, const std::function<bool()>& stop,
                              const RemoveFile& remove, const RenameFile& rename) {
    std::error_code ec;
    std::filesystem::remove_all(ASIDEFOLDER, ec);  // left by a run that ended abnormally
    std::vector<std::string> found;
    for (auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name)) found.push_back(std::move(name));
    // Only files that isRegressionReport accepts are touched; with none, no folder is made and the
    // call counts as complete.
    if (found.empty()) return true;
    // If the folder cannot be made, aside is false and every report is deleted instead of moved.
    const bool aside = std::filesystem::create_directory(ASIDEFOLDER, ec) && !ec;
    std::vector<uint8_t> moved(found.size(), 0);
    std::vector<uint64_t> room(found.size(), 0);
    const auto total = static_cast<int64_t>(found.size());
    const Removal r = workThrough(total, "Setting aside the " + std::to_string(total) + " reports of the previous fit: ",
                                  " of " + std::to_string(total), services, status, stop, [&](size_t i) {
                                      const std::string to = std::string(ASIDEFOLDER) + "/" + found[i];
                                      // A report that cannot be moved is deleted, so a restore
                                      // cannot bring it back. For a moved one, its disk usage is
                                      // measured at the new place for freed_.
                                      if (aside && renameOne(rename, found[i], to)) {
                                          moved[i] = 1;
                                          room[i] = rtl::diskUsage(to);
                                      } else {
                                          removeOne(remove, found[i]);
                                      }
                                  });
    const auto done = static_cast<size_t>(r.removed);
    // Only the first done reports were handled, and only the moved ones among them go into names_
    // and freed_.
    for (size_t i = 0; i < done; ++i) {
        if (!moved[i]) continue;
        names_.push_back(found[i]);
        freed_ += room[i];
    }
    // left_ holds the reports a stop left untouched. It is sorted because undo looks names up in
    // it with binary_search, so that these are not taken for this fit's reports.
    left_.assign(found.begin() + static_cast<std::ptrdiff_t>(done), found.end());
    std::sort(left_.begin(), left_.end());
    return !r.stopped;
}

// What a restore does: the reports of this press that go, those set aside that come back.
struct EarlierReports::Undo {
    // gone holds names in the working folder and back holds names in ASIDEFOLDER; size is how many
    // files a restore touches.
    std::vector<std::string> gone, back;
    size_t size() const { return gone.size() + back.size(); }
};

EarlierReports::Undo EarlierReports::undo() const {
    Undo u;
    // A report now in the working folder belongs to this fit unless setAside left it there, so
    // only names outside left_ are to go.
    for (auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name) && !std::binary_search(left_.begin(), left_.end(), name))
            u.gone.push_back(std::move(name));
    // Every .out in the aside folder comes back.
    u.back = rtl::findFiles(ASIDEFOLDER, "*.out");
    return u;
}

EarlierReports::~EarlierReports() {
    // commit and restore set done_, leaving nothing for the destructor to undo.
    if (done_) return;
    // Runs with no progress or stop, and swallows any exception so that none escapes the
    // destructor.
    try {
        const Undo u = undo();
        for (const auto& name : u.gone) rtl::deleteFile(name);
        // Deletion comes before renaming, so a report of this fit with the same name as an old one
        // is gone before the old one is renamed into place.
        for (const auto& name : u.back) rtl::renameFile(std::string(ASIDEFOLDER) + "/" + name, name);
        std::error_code ec;
        std::filesystem::remove_all(ASIDEFOLDER, ec);
    } catch (...) {
    }
}

Removal EarlierReports::commit(ui::Services& services, ui::Status& status, const std::function<bool()>& stop,
                               const RemoveFile& remove) {
    // done_ is set first so the destructor never undoes, even when the removal below is stopped.
    done_ = true;
    std::vector<std::string> paths;
    paths.reserve(names_.size());
    // names_ holds bare names, so the paths are built inside the aside folder.
    for (const std::string& name : names_) paths.push_back(std::string(ASIDEFOLDER) + "/" + name);
    // Cleared, so a second commit has nothing to remove.
    names_.clear();
    Removal out;
    if (!paths.empty()) out = removePreviousReports(paths, services, status, stop, remove);
    // A stopped removal keeps the folder and the reports still in it.
    if (!out.stopped) {
        std::error_code ec;
        std::filesystem::remove_all(ASIDEFOLDER, ec);
    }
    return out;
}

void EarlierReports::restore(ui::Services& services, ui::Status& status, const RemoveFile& remove,
                             const RenameFile& rename) {
    done_ = true;
    const Undo u = undo();
    if (u.size() > 0) {
        const auto total = static_cast<int64_t>(u.size());
        // The message names what the user will see: old reports coming back when there are any,
        // otherwise only this fit's reports being removed.
        const std::string head = u.back.empty() ? "Removing the " + std::to_string(total) + " reports of this fit: "
                                                : "Putting back the " + std::to_string(u.back.size()) +
                                                      " reports of the previous fit: ";
        // No stop is passed, so a restore runs to the end. Index i first covers u.gone and then
        // u.back: with 3 gone and 2 back, i 0..2 delete and i 3..4 rename back[0] and back[1].
        workThrough(total, head, " of " + std::to_string(total), services, status, {}, [&](size_t i) {
            if (i < u.gone.size()) {
                removeOne(remove, u.gone[i]);
            } else {
                const std::string& name = u.back[i - u.gone.size()];
                renameOne(rename, std::string(ASIDEFOLDER) + "/" + name, name);
            }
        });
    }
    std::error_code ec;
    // The folder is dropped whatever the renames did.
    std::filesystem::remove_all(ASIDEFOLDER, ec);
}

uint64_t previousFitRoom() {
    uint64_t room = 0;
    // Adds up the disk usage of the five files a fit leaves beside its reports.
    for (const char* name : {SELECTIEFILE, ALLDATAFILE, XYFILE, BESTFITFILE, BESTFITBMP}) room += rtl::diskUsage(name);
    return room;
}

ReportPlan planReports(const SelectionRows& rows, const std::string& chosen, const ReportBudget& budget,
                       const DiskFiles& files) {
    ReportPlan plan;
    // The budget is the starting limit; disk room below can only lower it.
    plan.limit = budget.bytes;
    uint64_t freeLimit = UINT64_MAX;  // the room the disk leaves for the reports, Selectie.txt and the log's list
    // budget.disk, when set, replaces the query of the working folder's disk.
    const rtl::DiskSpace disk = budget.disk ? budget.disk() : rtl::diskSpace("");
    if (disk.known) {
        plan.block = disk.block;
        // sum saturates at UINT64_MAX and less stops at 0, so none of the room sums wrap.
        const auto sum = [](uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
        const auto less = [](uint64_t a, uint64_t b) { return a > b ? a - b : 0; };
        // now: what the disk has free beside everything that stands, the previous fit's files too
        const uint64_t now = less(disk.available, budget.keepFree);
        // The half of what it would have without them and the log: the next press writes as much
        // while these stand. The log keeps room of the next power of two above its size (1 MB at
        // least), so that its lines change the half only when they pass one.
        uint64_t logRoom = uint64_t{1} << 20;
        while (logRoom < files.log && logRoom < (uint64_t{1} << 62)) logRoom <<= 1;
        // With 10 GB available, 2 GB of the previous fit, a 0.5 MB log (room 1 MB) and 1 GB kept
        // free, half is (10 GB + 2 GB + 0.5 MB - 1 GB - 1 MB) / 2, just under 5.5 GB. now is 9 GB,
        // so the half decides.
        const uint64_t half = less(sum(sum(disk.available, files.previous), files.log), sum(budget.keepFree, logRoom)) / 2;
        uint64_t after = 0;
        // The files written after the reports (files.after) take whole blocks, and that room comes
        // off the limit.
        for (const uint64_t bytes : files.after) after = sum(after, rtl::onDisk(bytes, disk.block));
        freeLimit = less(std::min(now, half), after);
        // byHalf records that the half, not the kept-free room, was the smaller bound.
        plan.byHalf = half < now;
    }
    // Disk room replaces the budget only when it is smaller. Otherwise the budget decides, and
    // byHalf is cleared because the half cut nothing.
    if (freeLimit < plan.limit) {
        plan.limit = freeLimit;
        plan.byFreeSpace = true;
    } else {
        plan.byHalf = false;
    }
    const uint64_t limit = plan.limit;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, plan.block); };
    // head is held back from the limit: one block, or 1024 bytes at least. fits tests head <=
    // limit first so that limit - head cannot wrap.
    const uint64_t head = std::max<uint64_t>(plan.block, 1024);
    const auto fits = [&](uint64_t bytes) { return head <= limit && room(bytes) <= limit - head; };
    uint64_t selectie = 0;
    size_t chosenAt = 0;  // 1 + the chosen row's place
    plan.listed = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each Selectie.txt row counts its size plus two bytes, and the running total is tested
        // row by row. listed becomes the first row whose inclusion no longer fits.
        const uint64_t next = selectie + rows.rowSize(i) + 2;
        if (plan.listed == rows.size() && !fits(next)) plan.listed = i;
        // chosenAt keeps the first row named chosen, counted from 1 so that 0 means not found.
        if (!chosen.empty() && chosenAt == 0 && rows.name(i) == chosen) chosenAt = i + 1;
        selectie = next;
    }
    plan.reportRows = rows.size();
    // When the rows are cut, only the chosen report may be written (reportRows 0). The listing is
    // widened to reach the chosen row and at least one row, and its size is summed again over
    // exactly those rows.
    if (plan.listed < rows.size()) {
        plan.rowsByLimit = true;
        plan.listed = std::max({plan.listed, chosenAt, size_t{1}});
        plan.reportRows = 0;
        selectie = 0;
        for (size_t i = 0; i < plan.listed; ++i) selectie += rows.rowSize(i) + 2;
    }
    plan.used = head + room(selectie);
    // Counts the reports the press may write: each report row, plus the chosen report when it is
    // not among them. With rows cut and a chosen name this is 1.
    plan.candidates = static_cast<int64_t>(plan.reportRows) + (!chosen.empty() && (chosenAt == 0 || chosenAt > plan.reportRows));
    return plan;
}

// Writes the reports of the passing models (their rows sorted, best first) while together they
// stay within the plan's limit; see the header.
ReportsWritten writeReports(const ReportTexts& texts, const SelectionRows& rows, const HeldReports& held,
                            const std::string& chosen, int32_t noaux, const ReportPlan& plan,
                            const std::function<bool(int64_t written)>& tick) {
    ReportsWritten out;
    const uint64_t limit = plan.limit;
    out.block = plan.block;
    out.byFreeSpace = plan.byFreeSpace;
    out.byHalf = plan.byHalf;
    out.listed = plan.listed;
    // A cut listing already counts as a cut by the limit; the writing below may also set byLimit.
    out.rowsByLimit = out.byLimit = plan.rowsByLimit;
    // used starts with the plan's head and Selectie.txt and grows with each report accepted.
    uint64_t used = plan.used;
    const size_t reportRows = plan.reportRows;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, out.block); };
    auto write = [](const std::string& name, const std::string& text) {
        rtl::TextWriter w(name);
        w.write(text);
        w.close();
    };
    // made counts the texts produced here, not those taken from held.
    std::atomic<int64_t> made{0};
    // The chosen report first: it is written in any case, so its room is taken before the others'.
    std::string chosenMade;
    const std::string* chosenText = nullptr;
    if (!chosen.empty()) {
        // The chosen text comes from held when it is there; otherwise it is made on thread slot 0
        // before the ring starts, into its own buffer that outlives the ring.
        if (const auto h = held.find(chosen); h != held.end()) {
            chosenText = &h->second;
        } else {
            texts.make(0, mapsOfName(chosen, noaux), chosenMade);
            ++made;
            chosenText = &chosenMade;
        }
        // The chosen report's room, name and two bytes are added even beyond the limit, so used
        // may exceed limit; the in-order test allows for that.
        used += room(chosenText->size()) + chosen.size() + 2;
    }
    // its room is taken already
    const auto cost = [&](const std::string& name, size_t bytes) {
        return name == chosen ? 0 : room(bytes) + name.size() + 2;
    };

    // Up to kBatch consecutive rows filled in one call. texts copies only reports that had to
    // wait, since making[t] is reused by the next report made on that slot.
    struct Batch {
        size_t first = 0, count = 0;
        std::vector<std::string> names;
        std::vector<size_t> sizes;
        std::vector<uint8_t> written;     // on disk already
        std::vector<std::string> texts;   // of those not yet: no room for them ahead of their turn
    };
    constexpr size_t kBatch = 4;
    const size_t threads = texts.threads;
    // next is the first row not yet handed out; taken is the number of rows accepted in order.
    size_t next = 0, taken = 0;
    bool chosenDone = chosen.empty();
    // Reports are written ahead of their turn only while those taken and those written ahead
    // leave room for them, so the disk never holds more than the limit (and one report).
    std::atomic<uint64_t> taking{used}, ahead{0};
    {
        std::vector<std::string> making(threads);  // per thread
        // The ring's function fills one batch on thread slot t, which indexes making.
        rtl::OrderedRing<Batch> ring(threads - 1, 4 * threads, [&](Batch& b, size_t t) {
            b.names.resize(b.count);
            b.sizes.resize(b.count);
            b.written.assign(b.count, 0);
            b.texts.resize(b.count);
            for (size_t k = 0; k < b.count; ++k) {
                b.names[k] = rows.name(b.first + k);
                b.texts[k].clear();
                const std::string* text = nullptr;
                if (b.names[k] == chosen) {
                    text = chosenText;
                } else if (const auto h = held.find(b.names[k]); h != held.end()) {
                    text = &h->second;
                } else {
                    texts.make(t, mapsOfName(b.names[k], noaux), making[t]);
                    ++made;
                    text = &making[t];
                }
                b.sizes[k] = text->size();
                const uint64_t c = cost(b.names[k], text->size());
                uint64_t now = ahead.load();
                bool room = false;
                while (!room && taking.load() + now + c <= limit) room = ahead.compare_exchange_weak(now, now + c);
                if (room) {
                    write(b.names[k], *text);
                    b.written[k] = 1;
                } else {
                    // No room yet, so the text is copied and the consumer writes it in its turn.
                    b.texts[k] = *text;
                }
            }
        });
        rtl::runInOrder(
            ring,
            [&](Batch& b) {
                // Batches cover rows 0..reportRows-1 four at a time, and a zero count ends
                // production: 10 rows give batches of 4, 4 and 2.
                b.first = next;
                b.count = std::min(kBatch, reportRows - next);
                next += b.count;
                return b.count > 0;
            },
            [&](const Batch& b) {
                for (size_t k = 0; k < b.count; ++k) {
                    const uint64_t c = cost(b.names[k], b.sizes[k]);
                    // Two tests, so that limit - used is taken only when used <= limit. A report
                    // that does not fit ends the accepting, even if it was already written ahead.
                    if (used > limit || c > limit - used) {
                        out.byLimit = true;
                        return false;  // the ring finishes what it holds
                    }
                    // A report written ahead moves its cost from ahead into used, which leaves
                    // taking + ahead unchanged; one not yet written is written now.
                    if (b.written[k])
                        ahead -= c;
                    else
                        write(b.names[k], b.texts[k]);
                    used += c;
                    // Publishes the accepted total for the workers' reservation test.
                    taking = used;
                    ++taken;
                    ++out.count;
                    out.bytes += b.sizes[k];
                    chosenDone = chosenDone || b.names[k] == chosen;
                    if (!tick(out.count)) {
                        out.stopped = true;
                        return false;
                    }
                }
                return true;
            });
    }
    // best counts the reports accepted in row order; the chosen one written after the loop is not
    // among them.
    out.best = taken;
    out.made = made;
    if (out.stopped) return out;  // the step takes back every report of the press
    // Rows handed out but not accepted may have been written ahead, so their files are deleted.
    // This comes before the chosen report is written because the chosen row may be among them.
    for (size_t k = taken; k < next; ++k) rtl::deleteFile(rows.name(k));
    // A chosen report not accepted in order is written last, past the limit, and counted as one
    // more.
    if (!chosenDone) {
        write(chosen, *chosenText);
        ++out.count;
        out.bytes += chosenText->size();
        if (!tick(out.count)) out.stopped = true;
    }
    return out;
}

}  // namespace untmain
