/*
 * Runs a road once without a fault as the reference, then with one operation failing at each
 * chosen point, and turns outcomes the scenario does not allow into test failures. RunSweep drives
 * this: SweepPoints picks the points, RunOnce makes a fresh environment and road and fills a
 * RunOutcome, and the helpers between them compare that outcome with the reference. The injectors
 * act through static calls on W_Heap and W_FileFaults, so runs must follow one another, and an
 * injector must be read before it is disarmed.
 */
#include "testing/Sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "wrl/WFileFaults.h"
#include "wrl/WObject.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HX_SWEEP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// The feature test needs an #if of its own: where __has_feature is not defined, a condition that
// calls it would not parse, even behind a defined() check.
#define HX_SWEEP_LEAK_CHECK 1
#endif
#endif

namespace hxtest {

// Counted subtracts the base taken here, so allocations made earlier, by the fixture or by
// Prepare, are not points of the road.
void HeapFaults::Count() {
    W_Heap::FailNextAllocations(0);
    base_ = W_Heap::AllocationCount();
}

long HeapFaults::Counted() const {
    return W_Heap::AllocationCount() - base_;
}

// k counts from 1, the platform from the allocations to let through: k = 1 fails the first one, k
// = 5 lets four pass. Only one allocation fails, so the road can allocate again while it handles
// the failure.
void HeapFaults::Arm(long k) {
    W_Heap::FailAllocationsAfter(static_cast<int>(k - 1), 1);
}

// The single armed failure is used up when it strikes. None is pending either when nothing was
// armed, so RunOnce asks only for k above 0 and before Disarm.
bool HeapFaults::Reached() const {
    return W_Heap::FailuresPending() == 0;
}

void HeapFaults::Disarm() {
    W_Heap::FailNextAllocations(0);
}

void FileFaults::Count() {
    // Armed past any road's end, the gate counts without failing.
    W_FileFaults::FailAt(INT_MAX);
}

long FileFaults::Counted() const {
    return W_FileFaults::Counted();
}

void FileFaults::Arm(long k) {
    W_FileFaults::FailAt(static_cast<int>(k), EIO);
}

bool FileFaults::Reached() const {
    return !W_FileFaults::Pending();
}

void FileFaults::Disarm() {
    W_FileFaults::Disarm();
}

std::string Utf8(const W_LStringW& text) {
    return text.ToUtf8();
}

std::string ErrorText(const W_Error& error) {
    return Utf8(error.ToText());
}

std::string Rooted(const Environment& env, const std::string& text) {
    const std::string root = env.Root().string();
    std::string out = text;
    for (size_t at = out.find(root); at != std::string::npos; at = out.find(root, at))
        out.replace(at, root.size(), "<root>");
    return out;
}

SweepOptions SweepOptionsFromEnvironment(const std::string& commit) {
    SweepOptions options;
    if (const char* full = std::getenv("HX_SWEEP_FULL")) options.everyPoint = std::string(full) == "1";
    // Four is the least a partial sweep works with: one first point and the last three. atol
    // answers 0 for text that is no number, which also ends up as 4.
    if (const char* budget = std::getenv("HX_SWEEP_BUDGET")) options.budget = std::max(4L, std::atol(budget));
    const char* seed = std::getenv("HX_SWEEP_SEED");
    options.seed = seed != nullptr && *seed != '\0' ? std::string(seed) : commit;
    return options;
}

std::vector<long> SweepPoints(long points, const SweepOptions& options, const std::string& salt) {
    std::set<long> chosen;
    // A road of 0 points takes this branch too and gets only point 1, the one past its end.
    if (options.everyPoint || points <= options.budget) {
        for (long k = 1; k <= points; ++k)
            chosen.insert(k);
    } else {
        // The first points and the last three always; between them the road is cut into even stretches
        // and the seed picks one point of each.
        const long first = std::clamp(options.first, 1L, std::max(1L, options.budget - 4));
        // The defaults, budget 48 and first 12, leave 33 stretches. At a budget of 4, `first` is
        // clamped to 1 and no stretch remains; the loop below then does not run and nothing is
        // divided by 0.
        const long stretches = options.budget - first - 3;
        for (long k = 1; k <= first; ++k)
            chosen.insert(k);
        for (long k = points - 2; k <= points; ++k)
            chosen.insert(k);
        uint64_t hash = 14695981039346656037ull;  // FNV-1a over seed and salt
        for (unsigned char c : options.seed + '|' + salt)
            hash = (hash ^ c) * 1099511628211ull;
        // The standard fixes this generator's sequence but not that of its distributions, hence
        // the plain modulo below: a seed picks the same points with any standard library, as long
        // as the road has the same number of points.
        std::mt19937_64 pick(hash);
        const long from = first + 1, span = points - 3 - first;  // points from .. points - 3
        for (long i = 0; i < stretches; ++i) {
            // Multiplying before dividing spreads the remainder over the stretches. For 100 points
            // with the defaults, `from` is 13 and `span` 85: the first stretch is 13 to 14, the
            // second 15 to 17, and the last ends at 97.
            const long lo = from + i * span / stretches, hi = from + (i + 1) * span / stretches;
            if (hi > lo) chosen.insert(lo + static_cast<long>(pick() % static_cast<uint64_t>(hi - lo)));
        }
    }
    chosen.insert(points + 1);
    return {chosen.begin(), chosen.end()};
}

namespace {

// The regular files below a folder with their bytes, by path relative to it.
using FileSnapshot = std::map<std::string, std::string>;

// A folder that cannot be opened gives an empty map. Names are relative so that snapshots from
// different scratch roots compare.
FileSnapshot Snapshot(const std::filesystem::path& folder) {
    FileSnapshot files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[std::filesystem::relative(it->path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The entries a run brought, each as one line with the scratch root replaced, so runs in different
// roots compare. Entries whose text is blank say nothing and are left out.
using Reports = std::set<std::string>;

// Walks nested errors with its own list instead of recursion. Text, parameter and number become
// one line, such as "cannot open: <root>/a.txt (5)". The set keeps no count, so a message that
// comes twice appears once.
void Collect(const W_Error& error, const Environment& env, Reports& reports) {
    std::vector<const W_Error*> pending{&error};
    while (!pending.empty()) {
        const W_Error* current = pending.back();
        pending.pop_back();
        for (const W_ErrorEntry& entry : current->Entries()) {
            // Queued before the blank check, so an entry without text still brings in what is
            // nested under it.
            if (entry.nested) pending.push_back(entry.nested.get());
            const std::string text = Utf8(entry.text);
            if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            std::string line = text;
            if (!entry.parameter.IsEmpty()) line += ": " + Utf8(entry.parameter);
            if (entry.number != 0) line += " (" + std::to_string(entry.number) + ")";
            reports.insert(Rooted(env, line));
        }
    }
}

// What one run leaves for comparison, kept as copies because its environment and road are gone
// when RunSweep judges it.
struct RunOutcome {
    bool prepared = false;
    bool ok = false;
    bool reached = false;
    long operations = 0;
    std::string full;
    std::string explained;  // what a report may explain (successful runs)
    std::string detail;     // what was reported or thrown
    bool threwOther = false;
    Reports reports;
    bool givesView = false;
    // After a failure: the caller's view when the failing step began, and after the run.
    std::optional<std::string> viewBefore, viewAfter;
    FileSnapshot before, after;  // the files of the environment around the run (file faults only)
};

// One run from a fresh environment; `k` 0 runs without a fault.
RunOutcome RunOnce(const Scenario& scenario, FaultInjector& faults, long k) {
    RunOutcome out;
    // Declared before the road, and so destroyed after it, because the road may hold on to the
    // environment it was made with.
    Environment env;
    std::unique_ptr<Road> road = scenario.make(env);
    W_Error prepareError;
    out.prepared = road->Prepare(prepareError);
    if (!out.prepared) {
        out.detail = ErrorText(prepareError);
        return out;
    }
    env.Handler().Clear();
    // The view and the snapshot are taken before arming, so that point 1 is the road's first
    // operation and not one of the sweep's own.
    road->StepBegins();
    out.givesView = road->ViewAtStepStart().has_value();
    if (faults.WatchesFiles()) out.before = Snapshot(env.Root());
    W_Error error, thrown;
    if (k > 0) {
        faults.Arm(k);
    } else {
        faults.Count();
    }
    // A W_InfoException is an accepted way to fail, and its error counts towards the report.
    // Another std::exception sets threwOther, which RunSweep treats as a departure.
    try {
        out.ok = road->Run(out.full, error);
    } catch (const W_InfoException& e) {
        out.ok = false;
        thrown = e.GetError();
    } catch (const std::exception& e) {
        out.ok = false;
        out.threwOther = true;
        out.detail = std::string("exception: ") + e.what();
    }
    // Read before Disarm resets the injector. The descriptions, views and snapshots that follow
    // then run without faults.
    out.reached = k > 0 && faults.Reached();
    if (k == 0) out.operations = faults.Counted();
    faults.Disarm();
    if (out.ok) {
        road->DescribeAfterRun(out.full);
        out.explained = road->ExplainedByAReport();
    } else {
        // The road may have called StepBegins again during Run, so this can be the view at a later
        // call than the first. CallerView needs the road and must come before the reset below.
        out.viewBefore = road->ViewAtStepStart();
        out.viewAfter = road->CallerView();
    }
    if (faults.WatchesFiles()) {
        road.reset();  // what the road still holds open or unsaved is part of what it leaves
        out.after = Snapshot(env.Root());
    }
    if (thrown.HasErrors()) out.detail = "W_InfoException: " + ErrorText(thrown);
    Collect(thrown, env, out.reports);
    Collect(error, env, out.reports);
    for (const W_Error& reported : env.Handler().Errors())
        Collect(reported, env, out.reports);
    for (const W_LStringW& text : env.Handler().Texts()) {
        W_Error wrapped;
        wrapped.AddTailError(text);
        Collect(wrapped, env, out.reports);
    }
    if (out.detail.empty()) out.detail = ErrorText(error);
    return out;
}

// The entries of a faulted run that the unfailed run does not bring: its report.
Reports NewReports(const RunOutcome& reference, const RunOutcome& faulted) {
    // Both sets are sorted, as set_difference needs. If the unfailed run brings "a" and the
    // faulted one "a" and "b", only "b" is new; a failure that merely repeats "a" counts as
    // unreported.
    Reports fresh;
    std::set_difference(faulted.reports.begin(), faulted.reports.end(), reference.reports.begin(),
                        reference.reports.end(), std::inserter(fresh, fresh.end()));
    return fresh;
}

// Where two results part, with a little of each around it.
std::string Difference(const std::string& expected, const std::string& got) {
    // This form of mismatch stops at the end of the shorter text: a result cut off after 100 bytes
    // parts at byte 100, and both excerpts start at byte 60. `from` never lies past the end of
    // either text, where substr would throw.
    const auto split = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const size_t at = static_cast<size_t>(split.first - expected.begin());
    const size_t from = at > 40 ? at - 40 : 0;
    return "results part at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
           "\n  whole:  ..." + expected.substr(from, 120) + "\n  result: ..." + got.substr(from, 120);
}

// Files whose bytes differ between two unfailed runs (times, process numbers): only their presence counts.
std::set<std::string> Volatile(const RunOutcome& a, const RunOutcome& b) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : a.after) {
        auto other = b.after.find(name);
        if (other != b.after.end() && other->second != bytes) names.insert(name);
    }
    return names;
}

// A faulted run may leave each file as it was before the run or as the unfailed run leaves it, nothing in
// between, and no file that neither has.
std::string FileDeparture(const RunOutcome& reference, const RunOutcome& faulted,
                          const std::set<std::string>& volatileNames) {
    for (const auto& [name, bytes] : faulted.after) {
        // The old state comes from the faulted run itself, the whole state from the reference. A
        // file that the road changes from A to B may thus hold A or B, but not half of B.
        auto old = faulted.before.find(name);
        auto whole = reference.after.find(name);
        if (old == faulted.before.end() && whole == reference.after.end())
            return "leaves " + name + " behind";
        if (volatileNames.count(name)) continue;
        bool asBefore = old != faulted.before.end() && old->second == bytes;
        bool asUnfailed = whole != reference.after.end() && whole->second == bytes;
        if (!asBefore && !asUnfailed)
            return name + " is neither as it was nor whole (" + std::to_string(bytes.size()) + " bytes)";
    }
    // A file that the unfailed run removes as well may be gone or still there.
    for (const auto& [name, bytes] : faulted.before) {
        if (faulted.after.count(name) == 0 && reference.after.count(name) != 0)
            return name + " was lost: an unfailed run keeps it";
    }
    return {};
}

}  // namespace

SweepFigures RunSweep(const Scenario& scenario, FaultInjector& faults, const SweepOptions& options) {
    SweepFigures figures;
    const RunOutcome reference = RunOnce(scenario, faults, 0);
    if (!reference.prepared) {
        ADD_FAILURE() << scenario.name << ": preparing the road fails: " << reference.detail;
        return figures;
    }
    if (!reference.ok) {
        ADD_FAILURE() << scenario.name << ": the road fails without a fault: " << reference.detail;
        return figures;
    }
    if (!reference.givesView && scenario.nothingToKeep.empty())
        ADD_FAILURE() << scenario.name
                      << ": the road gives no view of what its caller sees, and the scenario says not why";
    figures.points = reference.operations;
    const auto noPoint = scenario.noFailurePoint.find(faults.Name());
    if (figures.points == 0 && noPoint == scenario.noFailurePoint.end())
        ADD_FAILURE() << scenario.name << ": the road reaches no " << faults.Name()
                      << " operation, so the sweep checks nothing, and the scenario says not why";
    if (figures.points > 0 && noPoint != scenario.noFailurePoint.end())
        std::cout << "[  sweep   ] " << scenario.name << " is marked to reach no " << faults.Name()
                  << " operation (" << noPoint->second << ") but reaches " << figures.points
                  << ": the mark is out of date\n";
    const std::string whole = reference.full + "\n" + reference.explained;
    std::set<std::string> volatileNames;
    // A second unfailed run shows which files differ by themselves; otherwise a file holding a
    // time could count as a departure though the fault did no harm.
    if (faults.WatchesFiles()) volatileNames = Volatile(reference, RunOnce(scenario, faults, 0));
    int departures = 0;
    for (long k : SweepPoints(figures.points, options, scenario.name + '|' + faults.Name())) {
        if (k <= figures.points) ++figures.swept;
        const RunOutcome faulted = RunOnce(scenario, faults, k);
        const bool reported = !NewReports(reference, faulted).empty();
        std::string departure;
        if (!faulted.prepared) {
            departure = "preparing the road fails: " + faulted.detail;
        } else if (faulted.threwOther) {
            departure = "the road throws: " + faulted.detail;
        } else if (faulted.ok) {
            // A reported failure may leave short what the report explains, where the scenario says so for
            // this kind of fault; nothing else.
            const bool goesOn = faults.WatchesFiles() ? !scenario.goesOnWithAReport.empty()
                                                      : !scenario.goesOnWithAReportUnderHeapFaults.empty();
            // Only a scenario that may go on and a new report together excuse a short explained
            // part; `full` must match in either case.
            const bool explained = goesOn && reported;
            const std::string& expected = explained ? reference.full : whole;
            const std::string got = explained ? faulted.full : faulted.full + "\n" + faulted.explained;
            if (got != expected) {
                departure = std::string(reported ? "succeeds" : "succeeds without a report") +
                            " without its whole result: " + Difference(expected, got);
            } else if (faults.WatchesFiles() && faulted.reached && !reported) {
                // Applies to files only: a road may make good a refused allocation silently, as
                // long as its result is whole.
                departure = "passes over a failed file operation: succeeds without a report";
            }
        } else if (!reported && scenario.answerIsTheReport.empty()) {
            departure =
                "fails without a report" +
                (faulted.detail.empty() ? std::string() : " (it brings only: " + faulted.detail + ")");
        } else if (faulted.viewBefore != faulted.viewAfter) {
            // Also reached when the answer alone is the report. Without a CallerView both views
            // are empty and compare equal.
            departure =
                "fails and leaves its caller's objects changed: " +
                Difference(faulted.viewBefore.value_or("<none>"), faulted.viewAfter.value_or("<none>"));
        }
        // The faulted run made more operations than the reference, so the count on which the
        // points rest does not hold for it.
        if (departure.empty() && k > figures.points && faulted.reached)
            departure = "reaches a point past the unfailed run";
        if (departure.empty() && faults.WatchesFiles())
            departure = FileDeparture(reference, faulted, volatileNames);
        if (departure.empty()) {
            // This run has a new environment and road, so a difference points to something the
            // fault left behind in the process, such as static state.
            const RunOutcome again = RunOnce(scenario, faults, 0);
            if (!again.ok) {
                departure = "the unfailed run after it fails: " + again.detail;
            } else if (again.full + "\n" + again.explained != whole) {
                departure = "the unfailed run after it differs: " +
                            Difference(whole, again.full + "\n" + again.explained);
            }
        }
        if (!departure.empty()) {
            ADD_FAILURE() << scenario.name << ", " << faults.Name() << " fault at operation " << k << " of "
                          << figures.points << " (seed " << options.seed << "): " << departure;
            // The third departure ends the sweep, so `swept` can then be lower than the number of
            // points chosen.
            if (++departures >= 3) break;
        }
    }
#ifdef HX_SWEEP_LEAK_CHECK
    // Asked once, after the last run. The check covers the whole process and not this sweep alone;
    // outcomes still held here are reachable and do not count as leaks.
    if (__lsan_do_recoverable_leak_check() != 0) ADD_FAILURE() << scenario.name << ": the sweep leaks";
#endif
    return figures;
}

std::vector<Scenario> AllScenarios() {
    std::vector<Scenario> all;
    // The order of this list is the order of the scenarios, and a table has to be named here to be
    // part of the result.
    for (auto table : {SettingsScenarios, CallParamsScenarios, AgentScenarios, CalcModeScenarios,
                       DocumentScenarios, SkoScenarios, LoggerScenarios}) {
        std::vector<Scenario> part = table();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace hxtest
