#pragma once
// Model selection of step 3a: Mallows' Cp against the full model, the list of passing models,
// the choice of the best model and the observed and fitted values of the chosen report.
#include <cstdint>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/reportfile.h"
#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr const char* SELECTIEFILE = "Selectie.txt";
inline constexpr const char* SUBSELFILE = "subsel.txt";
inline constexpr const char* BESTFITFILE = "bestfit.txt";
inline constexpr const char* THISONEFILE = "ThisOne.out";
inline constexpr const char* WEIGHTTAG = "unw";

// The file name of the model of a set of maps (bit k: map k), into out: its combination code, the
// weight tag and ext (g01-g03-unw.out).
void modelName(std::string& out, uint32_t maps, const char* ext);

// The numbers of one regression report. p counts the parameters the fit estimated: its
// coefficients, or its rank when maps are collinear (the residual mean square then divides by
// n - rank, as R's lm does).
struct ReportNumbers {
    int32_t p = 0;  // parameters estimated
    int32_t n = 0;  // observations
    float s2 = 0;   // residual mean square
    float sse = 0;  // residual sum of squares, (n - p) s2
    float r2a = 0;  // adjusted coefficient of determination; 0 when the report has none
};
// From a report file: p is the number of letters "b" of its Function line. A report does not
// say its rank, so a report of collinear maps is read as if every coefficient were estimated;
// the step screens the fits themselves, with their rank.
ReportNumbers readReportNumbers(ReportFile& report);

// Number of map codes in a report name (g01-g03-unw.out: 2).
int32_t mapCodeCount(const std::string& reportName);

// A row of "Selectie.txt" (two blanks before the name) or of "subsel.txt" (one blank).
std::string selectionRow(int32_t p, float s2, float cp, int32_t n, float sse, float r2a,
                         const std::string& name, bool subsel = false);

// A passing model of the step: the numbers of its row of "Selectie.txt".
struct PassingModel {
    uint32_t maps = 0;  // bit k: map k; its report is named by them
    int32_t p = 0, n = 0;
    float s2 = 0, cp = 0, sse = 0, r2a = 0;
};

// The rows of the passing models in the order of "Selectie.txt" (as text without regard to case).
// The step holds them as numbers and makes a row's text when it is asked for, so that its memory
// does not grow with their texts; the reference path holds texts.
class SelectionRows {
public:
    SelectionRows() = default;
    explicit SelectionRows(std::vector<std::string> texts);  // sorted here, stable

    size_t size() const { return texts_.empty() ? held_.size() : texts_.size(); }
    bool empty() const { return size() == 0; }
    std::string operator[](size_t i) const;
    std::string name(size_t i) const;  // the report name at the end of row i
    size_t rowSize(size_t i) const;    // characters of row i, without its line end
    // Every model that passed; only the best size() of them are held when more passed.
    int64_t passing() const { return passing_; }
    void truncate(size_t n);  // keeps the first n rows

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string;
        const_iterator() = default;
        const_iterator(const SelectionRows* rows, size_t i) : rows_(rows), i_(i) {}
        std::string operator*() const { return (*rows_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator t = *this;
            ++i_;
            return t;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const SelectionRows* rows_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    bool operator==(const SelectionRows& o) const;

private:
    friend class PassingRows;
    static constexpr size_t kHead = 24;
    // A model's numbers and the first characters of its row in upper case: most orders are
    // settled by them, the rest by the whole rows.
    struct Held {
        uint32_t maps;
        uint16_t n;
        uint8_t p;
        uint8_t size;  // characters of the row
        float s2, cp, sse, r2a;
        char head[kHead];
    };
    static std::string text(const Held& h);
    static bool before(const Held& a, const Held& b);
    std::vector<std::string> texts_;
    std::vector<Held> held_;
    int64_t passing_ = 0;
};

// The passing models of a walk, added in its order: the best `most` of them are kept (memory
// within a fixed bound however many pass), sorted once the walk is through.
class PassingRows {
public:
    explicit PassingRows(size_t most);
    // Counts the model and holds its row unless most rows held come before it; at the bound the
    // rows held are trimmed in one pass over them (tens of milliseconds for millions).
    void add(const PassingModel& m);
    int64_t passing() const { return rows_.passing_; }
    // The rows sort() puts in order: those held, up to a quarter more than are kept.
    int64_t held() const { return static_cast<int64_t>(rows_.held_.size()); }
    // Sorts the rows held on up to `threads` threads, a part at a time: goOn(sorted), with the rows
    // in their final place so far, is asked on the calling thread between the parts, at least
    // once; false stops the sort there (false is returned). The order does not depend on the
    // number of threads.
    bool sort(size_t threads, const std::function<bool(int64_t sorted)>& goOn = {});
    // The best `most` rows in order (sorted here when sort() has not been through).
    SelectionRows rows();

private:
    void trim();
    void keepBest();
    // SelectionRows::before(a, b) with the text of b made already.
    static bool beforeRow(const SelectionRows::Held& a, const SelectionRows::Held& b, const std::string& bText);
    size_t most_;
    size_t slack_;
    bool sorted_ = false;
    SelectionRows rows_;
    // Once a trim has run: the most_ rows held come before this row, and so before any row that
    // does not come before it, which is not held.
    bool cut_ = false;
    SelectionRows::Held cutoff_{};
    std::string cutoffText_;
};

struct SelectionOutcome {
    SelectionRows rows;             // passing models, sorted as text without regard to case
    bool screened = true;           // false: the full model's residual variance was 0
    float sigma2 = 0;               // residual mean square of the full model
    float bestCp = 0;               // Cp of the automatically chosen model
    bool stopped = false;           // the report writer stopped: no "Selectie.txt" was written
};

// Writes the reports of the passing models from their sorted rows; chosen: the automatically
// chosen report ("" in manual mode), which must be among them. listed: how many of the rows
// "Selectie.txt" is to list, the best first. false: stopped on request.
using ReportWriter = std::function<bool(const SelectionRows& rows, const std::string& chosen, size_t& listed)>;

// The reference path, kept for the tests: the step itself screens each model as it is fitted and
// chooses with selectFromRows. SELECTBEST screens the reports (the names of this press' reports in
// the working folder), deletes the reports that fail, writes "Selectie.txt" and chooses:
// BEST_NAME gets the chosen report, or "" when none passes. Manual mode shows its message and
// chooses "ThisOne.out". The chosen report is handed to showReport and its values are written to
// "bestfit.txt".
SelectionOutcome SELECTBEST(const Grids& grids, RegressionState& model, const std::vector<std::string>& reports,
                            bool manual, ui::Services& services, ui::Status& status,
                            const std::function<void(bool on)>& waitCursor = {},
                            const std::function<void(const std::string&)>& showReport = {});

// Mallows' Cp of a model against the full model's residual mean square, in 32-bit arithmetic:
// sse / sigma2 - n + 2 p, with p the parameters estimated (the rank of a fit of collinear maps,
// whose residual mean square, like the full model's, divides by n - rank). A model passes when
// Cp <= p + CPCRIT with the same p.
float mallowsCp(const ReportNumbers& r, float sigma2);

// What Cp needs of the fits, known before any model is screened.
struct CpScale {
    float sigma2 = 0;       // the full model's residual mean square, as read back from its report
    double s = 0;           // its residual error as fitted, before the report's 8 decimals
    int32_t n = 0;          // its observations
    double target = 0;      // its largest target value in size
    ReportNumbers largest;  // numbers of the model with the largest residual sum of squares
    std::string largestName;
};

// Why Cp cannot judge the models ("" when it can); the step is then refused and says that no model
// was chosen. Too large a target: a Cp term beyond the 32-bit range (the full model's residual
// variance, the largest residual sum of squares or its ratio to that variance). Too small a
// target: the 8 decimals of the reports' residual errors cannot carry Cp to the precision the
// selection needs. A full model that fits exactly (to the rounding of its target) is judged as
// ever. Without s and target (reports only) the residual error read back stands in for s, and a
// full model whose residual error reads 0 counts as exact.
std::string cpRefusal(const CpScale& scale);

// How "Selectie.txt" is written: its rows made on up to `threads` threads, a part at a time;
// goOn(rows written, rows) is asked on the calling thread between the parts, false stops (the
// file is left as it was, and the selection is stopped).
struct SelectieWriting {
    size_t threads = 1;
    std::function<bool(int64_t written, int64_t rows)> goOn;
};

// The selection from numbers already screened: rows holds the rows of the passing models in the
// order of their screening (made by selectionRow), sigma2 the full model's residual mean square
// (0: not screened). Then as SELECTBEST from its list on, with the reports written by
// writeReports (when set) once the model is chosen and before "Selectie.txt" is written; the
// status is left to the step that goes on (not set idle).
SelectionOutcome selectFromRows(RegressionState& model, SelectionRows rows, float sigma2, bool manual,
                                ui::Services& services, ui::Status& status,
                                const std::function<void(bool on)>& waitCursor = {},
                                const std::function<void(const std::string&)>& showReport = {},
                                const ReportWriter& writeReports = {}, const SelectieWriting& selectie = {});

// "bestfit.txt": observed and fitted values of the report's table of observations.
void writeBestFit(const std::string& report);

// The tolerance text as a number; false when the text is none.
bool cpcritValue(const std::string& text, float& value);

// The Cp tolerance of a text read once; a text that is no number gives the default tolerance, text and number.
CpTolerance cpTolerance(const std::string& text);

}  // namespace untmain
