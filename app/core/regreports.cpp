#include "core/regreports.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/qvlog.h"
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
    if (bytes >= 1000000000 && bytes % 1000000000 == 0) return std::to_string(bytes / 1000000000) + " GB";
    if (bytes >= 1000000 && bytes % 1000000 == 0) return std::to_string(bytes / 1000000) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// The maps of a report or input file name (g01-g03-unw.out: bits 1 and 3).
uint32_t mapsOfName(const std::string& name, int32_t noaux) {
    uint32_t maps = 0;
    for (size_t at = 0; at + 3 <= name.size() && name[at] == 'g'; at += 4) {
        int64_t k = 0;
        if (rtl::parseInt(name.data() + at + 1, name.data() + at + 3, k) && k >= 1 && k <= noaux) maps |= 1u << k;
    }
    return maps;
}

// What a stopped press leaves of the previous one, as the files on disk tell it.
std::string previousResults() {
    if (!rtl::fileExists(SELECTIEFILE)) return "No results of a previous fit are in the working folder.";
    int64_t listed = 0, there = 0;
    for (const auto& row : rtl::readAllLines(SELECTIEFILE)) {
        if (rtl::trim(row).empty()) continue;
        ++listed;
        there += rtl::fileExists(rowName(row));
    }
    if (there == listed) return "The results of the previous fit were kept.";
    return "Selectie.txt of the previous fit was kept, but only " + std::to_string(there) + " of the " +
           std::to_string(listed) + " reports it lists are in the working folder.";
}

// The note of a press whose passing models did not all get a report.
std::string budgetNote(int64_t passing, const ReportsWritten& written, const std::string& tolerance,
                       const ReportBudget& budget) {
    std::string why;
    if (written.byLimit) {
        why = "more reports would " +
              (written.byFreeSpace ? "leave less than " + sizeText(budget.keepFree) + " free on the disk of the working folder"
                                   : "take more than " + sizeText(budget.bytes) + " together") +
              ". Counted: the reports and Selectie.txt in " +
              (written.block > 0 ? "the whole disk blocks of " + std::to_string(written.block) + " bytes they take"
                                 : "their bytes") +
              ", and the log's list of the reports";
        if (written.byFreeSpace && written.freed > 0)
            why += "; the " + std::to_string(written.freed) +
                   " bytes of the previous fit's reports, which this fit replaces, count as free";
    } else {
        why = "the step holds the rows of the best " + std::to_string(written.listed) + " models only";
    }
    std::string listed = " Selectie.txt lists every passing model.";
    if (static_cast<int64_t>(written.listed) < passing)
        listed = " Selectie.txt lists the best " + std::to_string(written.listed) + " of them" +
                 (written.rowsByLimit ? ": more rows would pass the same limit." : ".");
    return "Only the best " + std::to_string(written.count) + " of the " + std::to_string(passing) +
           " models that passed the selection with " + tolerance + " got a report; " +
           std::to_string(passing - written.count) + " got none: " + why + "." + listed +
           " For a report of each, use a lower Cp tolerance or fewer grids.";
}

EarlierReports::EarlierReports() {
    std::error_code ec;
    std::filesystem::remove_all(kAside, ec);  // left by a run that ended abnormally
    bool aside = false;
    for (const auto& name : rtl::findFiles("", "*.out")) {
        if (!isRegressionReport(name)) continue;
        if (!aside) aside = std::filesystem::create_directory(kAside, ec) && !ec;
        if (!aside || !rtl::renameFile(name, std::string(kAside) + "/" + name)) rtl::deleteFile(name);
    }
    if (aside) freed_ = rtl::diskUsage(kAside);
}

EarlierReports::~EarlierReports() {
    if (done_) return;
    try {
        restore();
    } catch (...) {
    }
}

void EarlierReports::commit() {
    std::error_code ec;
    std::filesystem::remove_all(kAside, ec);
    done_ = true;
}

void EarlierReports::restore() {
    done_ = true;
    for (const auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name)) rtl::deleteFile(name);
    for (const auto& name : rtl::findFiles(kAside, "*.out")) rtl::renameFile(std::string(kAside) + "/" + name, name);
    std::error_code ec;
    std::filesystem::remove_all(kAside, ec);
}

ReportPlan planReports(const SelectionRows& rows, const std::string& chosen, const ReportBudget& budget,
                       uint64_t freed) {
    ReportPlan plan;
    plan.limit = budget.bytes;
    const rtl::DiskSpace disk = budget.disk ? budget.disk() : rtl::diskSpace("");
    if (disk.known) {
        plan.block = disk.block;
        plan.freed = freed;
        const uint64_t room = disk.available > UINT64_MAX - freed ? UINT64_MAX : disk.available + freed;
        const uint64_t free = room > budget.keepFree ? room - budget.keepFree : 0;
        if (free < plan.limit) {
            plan.limit = free;
            plan.byFreeSpace = true;
        }
    }
    const uint64_t limit = plan.limit;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, plan.block); };
    const uint64_t head = std::max<uint64_t>(plan.block, 1024);
    const auto fits = [&](uint64_t bytes) { return head <= limit && room(bytes) <= limit - head; };
    uint64_t selectie = 0;
    size_t chosenAt = 0;  // 1 + the chosen row's place
    plan.listed = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint64_t next = selectie + rows[i].size() + 2;
        if (plan.listed == rows.size() && !fits(next)) plan.listed = i;
        if (!chosen.empty() && chosenAt == 0 && rows.name(i) == chosen) chosenAt = i + 1;
        selectie = next;
    }
    plan.used = head + room(selectie);
    plan.reportRows = rows.size();
    if (plan.listed < rows.size()) {
        plan.rowsByLimit = true;
        plan.listed = std::max({plan.listed, chosenAt, size_t{1}});
        plan.reportRows = 0;
    }
    return plan;
}


// How many reports the writing writes, into plan.toWrite: the best first up to the first that
// would pass the limit (each in its blocks, with its line in the log's list), and the chosen one
// in any case. Their sizes are made as the writing makes their texts, on all threads, a part at a
// time, only as far as the limit reaches. goOn() is asked between the parts: false stops.
bool countReports(ReportPlan& plan, const SelectionRows& rows, const std::string& chosen, const ReportTexts& texts,
                  const HeldReports& held, int32_t noaux, const std::function<bool()>& goOn) {
    const size_t threads = texts.threads;
    const size_t part = 8 * threads;
    std::vector<uint64_t> sizes(part);
    std::vector<std::string> made(threads);  // per thread
    uint64_t used = plan.used;
    bool chosenIn = chosen.empty(), full = false;
    plan.toWrite = 0;
    for (size_t from = 0; from < plan.reportRows && !full; from += part) {
        const size_t to = std::min(plan.reportRows, from + part);
        rtl::forEachIndex(threads, threads, [&](size_t t) {
            for (size_t i = from + t; i < to; i += threads) {
                const std::string name = rows.name(i);
                const auto h = held.find(name);
                if (h == held.end()) texts.make(t, mapsOfName(name, noaux), made[t]);
                sizes[i - from] = h == held.end() ? made[t].size() : h->second.size();
            }
        });
        for (size_t i = from; i < to && !full; ++i) {
            const std::string name = rows.name(i);
            const uint64_t c = rtl::onDisk(sizes[i - from], plan.block) + name.size() + 2;
            full = used > plan.limit || c > plan.limit - used;
            if (full) break;
            used += c;
            ++plan.toWrite;
            chosenIn = chosenIn || name == chosen;
        }
        if (!goOn()) return false;
    }
    if (!chosenIn) ++plan.toWrite;
    return true;
}

// Writes the reports of the passing models (their rows sorted, best first) while together they
// stay within the budget and leave its free space on the working folder's disk: fitted again and
// written on the makers' threads, taken in order by the calling thread up to the first that
// would pass the limit; those written past it meanwhile (a few per thread) are removed again.
// The chosen report is written in any case. tick() is asked between reports: false stops.
ReportsWritten writeReports(const ReportTexts& texts, const SelectionRows& rows, const HeldReports& held,
                            const std::string& chosen, int32_t noaux, const ReportPlan& plan,
                            const std::function<bool(int64_t written)>& tick) {
    ReportsWritten out;
    const uint64_t limit = plan.limit;
    out.block = plan.block;
    out.freed = plan.freed;
    out.byFreeSpace = plan.byFreeSpace;
    out.listed = plan.listed;
    out.rowsByLimit = out.byLimit = plan.rowsByLimit;
    uint64_t used = plan.used;
    const size_t reportRows = plan.reportRows;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, out.block); };
    auto write = [](const std::string& name, const std::string& text) {
        rtl::TextWriter w(name);
        w.write(text);
        w.close();
    };

    struct Batch {
        size_t first = 0, count = 0;
        std::vector<std::string> names;
        std::vector<size_t> sizes;
        std::vector<uint8_t> written;     // on disk already
        std::vector<std::string> texts;   // of those not yet: no room for them ahead of their turn
    };
    constexpr size_t kBatch = 4;
    const size_t threads = texts.threads;
    size_t next = 0, taken = 0;
    bool chosenDone = chosen.empty();
    // Reports are written ahead of their turn only while those taken and those written ahead
    // leave room for them, so the disk never holds more than the limit (and one report).
    std::atomic<uint64_t> taking{used}, ahead{0};
    const auto cost = [&](const std::string& name, size_t bytes) { return room(bytes) + name.size() + 2; };
    {
        std::vector<std::string> made(threads);  // per thread
        rtl::OrderedRing<Batch> ring(threads - 1, 4 * threads, [&](Batch& b, size_t t) {
            b.names.resize(b.count);
            b.sizes.resize(b.count);
            b.written.assign(b.count, 0);
            b.texts.resize(b.count);
            for (size_t k = 0; k < b.count; ++k) {
                b.names[k] = rows.name(b.first + k);
                b.texts[k].clear();
                const auto h = held.find(b.names[k]);
                if (h == held.end()) texts.make(t, mapsOfName(b.names[k], noaux), made[t]);
                const std::string& text = h == held.end() ? made[t] : h->second;
                b.sizes[k] = text.size();
                const uint64_t c = cost(b.names[k], text.size());
                uint64_t now = ahead.load();
                bool room = false;
                while (!room && taking.load() + now + c <= limit) room = ahead.compare_exchange_weak(now, now + c);
                if (room) {
                    write(b.names[k], text);
                    b.written[k] = 1;
                } else {
                    b.texts[k] = text;
                }
            }
        });
        rtl::runInOrder(
            ring,
            [&](Batch& b) {
                b.first = next;
                b.count = std::min(kBatch, reportRows - next);
                next += b.count;
                return b.count > 0;
            },
            [&](const Batch& b) {
                for (size_t k = 0; k < b.count; ++k) {
                    const uint64_t c = cost(b.names[k], b.sizes[k]);
                    if (used > limit || c > limit - used) {
                        out.byLimit = true;
                        return false;  // the ring finishes what it holds
                    }
                    if (b.written[k])
                        ahead -= c;
                    else
                        write(b.names[k], b.texts[k]);
                    used += c;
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
    out.best = taken;
    if (out.stopped) return out;  // the step takes back every report of the press
    for (size_t k = taken; k < next; ++k) rtl::deleteFile(rows.name(k));
    if (!chosenDone) {
        const auto h = held.find(chosen);
        std::string text;
        if (h == held.end()) texts.make(0, mapsOfName(chosen, noaux), text);
        write(chosen, h == held.end() ? text : h->second);
        ++out.count;
        out.bytes += h == held.end() ? text.size() : h->second.size();
    }
    return out;
}

}  // namespace untmain
