/*
 * Runs a scenario once without a fault to learn its number of operations and its whole result,
 * then once for each chosen k with the k-th operation failing, and compares the outcomes. Each run
 * goes through RunOnce, which builds a fresh environment and road, prepares it, arms or counts,
 * runs and disarms, so preparation stays outside the fault. The injectors put one interface over
 * the platform's static fault switches. Departures are reported as GoogleTest failures that do not
 * end the test, and a sweep stops after three.
 */
#include "testing/Sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>

#include "wrl/WFileFaults.h"
#include "wrl/WObject.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HX_SWEEP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// The test is nested because a preprocessor without __has_feature could not parse the call in the
// same condition.
#define HX_SWEEP_LEAK_CHECK 1
#endif
#endif

namespace hxtest {

void HeapFaults::Count() {
    W_Heap::FailNextAllocations(0);
    // The heap's counter keeps running, so its present value is kept and Counted answers the
    // difference.
    base_ = W_Heap::AllocationCount();
}

long HeapFaults::Counted() const {
    return W_Heap::AllocationCount() - base_;
}

void HeapFaults::Arm(long k) {
    // k counts from 1: Arm(1) lets 0 allocations pass and fails the next one, Arm(5) lets 4 pass.
    W_Heap::FailAllocationsAfter(static_cast<int>(k - 1), 1);
}

bool HeapFaults::Reached() const {
    // No pending failure also describes a heap that was never armed, so the answer means something
    // only between Arm and Disarm.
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

SweepOptions SweepOptionsFromEnvironment() {
    SweepOptions options;
    if (const char* full = std::getenv("HX_SWEEP_FULL")) options.everyPoint = std::string(full) == "1";
    if (const char* budget = std::getenv("HX_SWEEP_BUDGET")) options.budget = std::max(4L, std::atol(budget));
    return options;
}

std::vector<long> SweepPoints(long points, const SweepOptions& options) {
    std::set<long> chosen;
    if (options.everyPoint || points <= options.budget) {
        for (long k = 1; k <= points; ++k)
            chosen.insert(k);
    } else {
        // The first point, the last three, and an even spread between them.
        const long spread = options.budget - 4;
        // With 100 points and a budget of 48, spread is 44: i = 0 gives 1, i = 22 gives 49 and i =
        // 44 gives 97. Points 98 to 100 follow, 48 in all. Multiplying before dividing keeps the
        // rounding from adding up.
        for (long i = 0; i <= spread; ++i)
            chosen.insert(1 + i * (points - 4) / spread);
        for (long k = points - 2; k <= points; ++k)
            chosen.insert(k);
    }
    // This extra point is a control and comes on top of the budget. A road without operations
    // still gets point 1.
    chosen.insert(points + 1);
    return {chosen.begin(), chosen.end()};
}

namespace {

// The regular files below a folder with their bytes, by path relative to it.
using FileSnapshot = std::map<std::string, std::string>;

// Paths are kept relative because each run has a scratch root of its own; absolute names would
// never match between runs. An error while walking ends the walk with what was found so far.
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

// When prepared is false, only detail has been filled in. A run can be both ok and reported: it
// succeeded but left an entry.
struct RunOutcome {
    bool prepared = false;
    bool ok = false;
    bool reported = false;
    bool reached = false;
    long operations = 0;
    std::string full;
    std::string detail;  // what was reported or thrown
    bool threwOther = false;
    FileSnapshot before, after;  // the files of the environment around the run (file faults only)
};

// One run from a fresh environment; `k` 0 runs without a fault.
RunOutcome RunOnce(const Scenario& scenario, FaultInjector& faults, long k) {
    RunOutcome out;
    Environment env;
    // Declared after the environment, so the road is destroyed first and can still use it then.
    std::unique_ptr<Road> road = scenario.make(env);
    W_Error prepareError;
    out.prepared = road->Prepare(prepareError);
    if (!out.prepared) {
        out.detail = ErrorText(prepareError);
        return out;
    }
    // Drops what preparation reported, which would otherwise pass for a report by the run.
    env.Handler().Clear();
    if (faults.WatchesFiles()) out.before = Snapshot(env.Root());
    W_Error error;
    if (k > 0) {
        faults.Arm(k);
    } else {
        faults.Count();
    }
    try {
        out.ok = road->Run(out.full, error);
    } catch (const W_InfoException& e) {
        // This exception is an accepted way to fail if its error has entries. Other standard
        // exceptions, such as std::bad_alloc, set threwOther and count as a departure.
        out.ok = false;
        out.reported = e.GetError().HasErrors();
        out.detail = "W_InfoException: " + ErrorText(e.GetError());
    } catch (const std::exception& e) {
        out.ok = false;
        out.threwOther = true;
        out.detail = std::string("exception: ") + e.what();
    }
    // Asked before Disarm, which clears the pending fault and would make it look reached.
    out.reached = k > 0 && faults.Reached();
    if (k == 0) out.operations = faults.Counted();
    faults.Disarm();
    if (faults.WatchesFiles()) {
        // The faults are already disarmed, so what the destructor does is neither failed nor
        // counted.
        road.reset();  // what the road still holds open or unsaved is part of what it leaves
        out.after = Snapshot(env.Root());
    }
    out.reported = out.reported || error.HasErrors() || env.Handler().HasErrors();
    if (out.detail.empty()) out.detail = ErrorText(error);
    return out;
}

// Where two results part, with a little of each around it.
std::string Difference(const std::string& expected, const std::string& got) {
    // Stops at the end of the shorter text, so if one is the start of the other, the position is
    // the shorter length. It never exceeds either size, which keeps both substr calls in range. A
    // difference at byte 100 shows up to 120 bytes from byte 60 on.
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
        // A file that only one of the runs leaves is not listed, since there are no two contents
        // to compare.
        if (other != b.after.end() && other->second != bytes) names.insert(name);
    }
    return names;
}

// A faulted run may leave each file as it was before the run or as the unfailed run leaves it, nothing in
// between, and no file that neither has.
std::string FileDeparture(const RunOutcome& reference, const RunOutcome& faulted,
                          const std::set<std::string>& volatileNames) {
    for (const auto& [name, bytes] : faulted.after) {
        auto old = faulted.before.find(name);
        auto whole = reference.after.find(name);
        if (old == faulted.before.end() && whole == reference.after.end())
            return "leaves " + name + " behind";
        if (volatileNames.count(name)) continue;
        // If a run replaces "old" by "new", either content passes, while "ne" from an interrupted
        // write matches neither and is a departure.
        bool asBefore = old != faulted.before.end() && old->second == bytes;
        bool asUnfailed = whole != reference.after.end() && whole->second == bytes;
        if (!asBefore && !asUnfailed)
            return name + " is neither as it was nor whole (" + std::to_string(bytes.size()) + " bytes)";
    }
    for (const auto& [name, bytes] : faulted.before) {
        // A missing file counts only if the unfailed run keeps it; one that the road removes
        // anyway may be gone. Volatile files are checked here too.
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
    figures.points = reference.operations;
    std::set<std::string> volatileNames;
    // Two unfailed runs are needed to see which files change by themselves. Heap sweeps do not
    // compare files and save this run.
    if (faults.WatchesFiles()) volatileNames = Volatile(reference, RunOnce(scenario, faults, 0));
    int departures = 0;
    for (long k : SweepPoints(figures.points, options)) {
        // The control point past the end is run but not counted as swept.
        if (k <= figures.points) ++figures.swept;
        const RunOutcome faulted = RunOnce(scenario, faults, k);
        std::string departure;
        // The first matching case names the departure, so the later ones can rely on a prepared
        // run without a stray exception.
        if (!faulted.prepared) {
            departure = "preparing the road fails: " + faulted.detail;
        } else if (faulted.threwOther) {
            departure = "the road throws: " + faulted.detail;
        } else if (faulted.ok && faulted.full != reference.full &&
                   !(faults.WatchesFiles() && !scenario.goesOnWithAReport.empty() && faulted.reported)) {
            // Less than the whole result is accepted only for a file fault that was reported, in a
            // scenario that gives a reason in goesOnWithAReport. Heap faults get no such
            // exception.
            departure = std::string(faulted.reported ? "succeeds" : "succeeds without a report") +
                        " without its whole result: " + Difference(reference.full, faulted.full);
        } else if (!faulted.ok && !faulted.reported) {
            departure = "fails without a report";
        } else if (k > figures.points && faulted.reached) {
            // The fault at points + 1 must stay pending. If it happens, this run made more
            // operations than the reference, whose count then does not cover the road.
            departure = "reaches a point past the unfailed run";
        } else if (faults.WatchesFiles()) {
            departure = FileDeparture(reference, faulted, volatileNames);
        }
        if (departure.empty()) {
            // The environment is new again, so a difference here points to state that outlived the
            // faulted run in the process. It is skipped after a departure, which is already being
            // reported.
            const RunOutcome again = RunOnce(scenario, faults, 0);
            if (!again.ok) {
                departure = "the unfailed run after it fails: " + again.detail;
            } else if (again.full != reference.full) {
                departure = "the unfailed run after it differs: " + Difference(reference.full, again.full);
            }
        }
        if (!departure.empty()) {
            ADD_FAILURE() << scenario.name << ", " << faults.Name() << " fault at operation " << k << " of "
                          << figures.points << ": " << departure;
            // Ending early leaves swept below the number of chosen points; the leak check below
            // still runs.
            if (++departures >= 3) break;
        }
    }
#ifdef HX_SWEEP_LEAK_CHECK
    // The recoverable check returns nonzero for leaks instead of ending the process. It runs once
    // per sweep and so names no failure point.
    if (__lsan_do_recoverable_leak_check() != 0) ADD_FAILURE() << scenario.name << ": the sweep leaks";
#endif
    return figures;
}

std::vector<Scenario> AllScenarios() {
    std::vector<Scenario> all;
    // A new table has to be added to this list to be swept; the order here is the order of the
    // scenarios.
    for (auto table : {SettingsScenarios, CallParamsScenarios, AgentScenarios, CalcModeScenarios,
                       DocumentScenarios, SkoScenarios, LoggerScenarios}) {
        std::vector<Scenario> part = table();
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace hxtest
