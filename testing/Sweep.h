// Fault sweeps: a main road of the library is run again and again from a fresh fixture, with one platform
// operation failing at a time (the first, the second, ... until the road no longer reaches the failing one).
// At every failure point the road must either fail with a report, leaving what its caller sees as it was,
// or succeed with its whole result; and an unfailed run right after must give the whole result again. A
// report is an entry with non-blank text that the unfailed run does not bring, in the road's error object,
// at the active error handler or in a thrown exception. The kind of fault (heap, files) is an injector; the
// table of roads is shared by every kind.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/SettingsFixture.h"
#include "wrl/WError.h"

namespace hxtest {

// One kind of fault: once armed with k, the k-th operation of its kind from then on fails.
class FaultInjector {
  public:
    virtual ~FaultInjector() = default;
    virtual std::string Name() const = 0;
    // Counts the operations from now on without failing any (an unfailed run gives the road's points).
    virtual void Count() = 0;
    virtual long Counted() const = 0;
    virtual void Arm(long k) = 0;
    // Whether the armed fault has happened.
    virtual bool Reached() const = 0;
    virtual void Disarm() = 0;
    // Whether the sweep also checks what the road leaves in the environment's files.
    virtual bool WatchesFiles() const { return false; }
};

// The runtime heap answers null at the k-th allocation.
class HeapFaults final : public FaultInjector {
  public:
    std::string Name() const override { return "heap"; }
    void Count() override;
    long Counted() const override;
    void Arm(long k) override;
    bool Reached() const override;
    void Disarm() override;

  private:
    long base_ = 0;
};

// The platform's file layer fails its k-th operation (open, read, write, sync, rename, remove, folder
// creation) with an input/output error. The sweep then also checks every file the road leaves: each is as
// it was before the run or as an unfailed run leaves it, and nothing else (no temporary file) is left.
class FileFaults final : public FaultInjector {
  public:
    std::string Name() const override { return "file"; }
    void Count() override;
    long Counted() const override;
    void Arm(long k) override;
    bool Reached() const override;
    void Disarm() override;
    bool WatchesFiles() const override { return true; }
};

// One run of a road. The road object is made fresh for every run, inside a fresh environment.
class Road {
  public:
    virtual ~Road() = default;
    // What the road needs before it starts (settings, fakes, input files); runs without faults.
    virtual bool Prepare(W_Error& /*error*/) { return true; }
    // The road. Answers its success; on success `full` gets the whole result in a form that compares
    // (texts, bytes). The library reports its failures into `error` or to the active error handler; the
    // road passes on what the library gave and never adds a text of its own.
    virtual bool Run(std::string& full, W_Error& error) = 0;
    // Called after a successful run, with the faults off: adds to `full` what the road describes by means
    // that take the platform heap or files themselves (under the fault they would fail in the description).
    virtual void DescribeAfterRun(std::string& /*full*/) {}
    // What the road's caller sees that a failed run must leave as it was (the objects it handed over, in
    // a form that compares), taken after Prepare and again after a failed run. None when the caller hands
    // the road nothing a failure could change; the scenario then says why.
    virtual std::optional<std::string> CallerView() { return std::nullopt; }
    // The parts of the whole result that a reported failure may leave short, for a scenario that goes on
    // with a report; asked after a successful run. A run that brings a report compares `full` alone, any
    // other compares both.
    virtual std::string ExplainedByAReport() { return {}; }

    // A road of several calls marks where each begins: a failed run must leave the caller's view as it
    // was when the failing call began (the sweep marks the start of the run). A view taken inside the run
    // must touch neither the platform heap nor files.
    void StepBegins() { stepView_ = CallerView(); }
    const std::optional<std::string>& ViewAtStepStart() const { return stepView_; }

  private:
    std::optional<std::string> stepView_;
};

using RoadMaker = std::function<std::unique_ptr<Road>(Environment&)>;

struct Scenario {
    Scenario(std::string name_, RoadMaker make_, bool touchesFiles_ = false, std::string disabled_ = {})
        : name(std::move(name_)),
          make(std::move(make_)),
          touchesFiles(touchesFiles_),
          disabled(std::move(disabled_)) {}
    std::string name;  // the test's name: letters, digits and '_'
    RoadMaker make;
    bool touchesFiles;         // whether a file sweep runs it too
    std::string disabled;      // why the scenario is off; empty when it runs
    std::string fileSweepOff;  // why the file sweep alone leaves it out; empty when it runs there too
    // Why a failed file may leave the road succeeding without the parts of its result that the road's
    // ExplainedByAReport names, provided the failure was reported; empty when only the whole result
    // counts as success.
    std::string goesOnWithAReport;
    // Why memory the heap refuses may leave the road going on the same way (with its report); empty when
    // under heap faults only the whole result counts as success.
    std::string goesOnWithAReportUnderHeapFaults;
    // Why the road's caller holds nothing that a failure must leave as it was; empty when the road gives
    // a CallerView (the sweep fails a road that gives neither).
    std::string nothingToKeep;
    // By fault kind (FaultInjector::Name): why the road reaches no operation of that kind. A road that
    // reaches none without a reason fails the sweep, which would otherwise check nothing.
    std::map<std::string, std::string> noFailurePoint;
    // Why the road's answer alone tells its caller of a failure (its Part reports nothing); empty when a
    // failure must bring a report. What the caller sees and the files are checked all the same.
    std::string answerIsTheReport;

    Scenario& LeaveOutOfFileSweep(std::string reason) {
        fileSweepOff = std::move(reason);
        return *this;
    }
    Scenario& GoesOnWithAReport(std::string reason) {
        goesOnWithAReport = std::move(reason);
        return *this;
    }
    Scenario& GoesOnWithAReportUnderHeapFaults(std::string reason) {
        goesOnWithAReportUnderHeapFaults = std::move(reason);
        return *this;
    }
    Scenario& NothingToKeep(std::string reason) {
        nothingToKeep = std::move(reason);
        return *this;
    }
    Scenario& NoFailurePoint(std::string kind, std::string reason) {
        noFailurePoint[std::move(kind)] = std::move(reason);
        return *this;
    }
    Scenario& AnswerIsTheReport(std::string reason) {
        answerIsTheReport = std::move(reason);
        return *this;
    }
};

// How GoogleTest names a scenario in its messages.
inline void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Makes a road of type R from the environment.
template <class R>
RoadMaker MakeRoad() {
    return [](Environment& env) { return std::unique_ptr<Road>(std::make_unique<R>(env)); };
}

struct SweepOptions {
    bool everyPoint = false;  // every failure point, else at most `budget` of them spread over the road
    long budget = 48;
    long first = 12;   // a partial sweep always tries the first points of a road (and its last three)
    std::string seed;  // picks the spread between; the same seed picks the same points
};
// HX_SWEEP_FULL=1 sweeps every failure point; HX_SWEEP_BUDGET=n sets how many points a partial sweep
// covers; HX_SWEEP_SEED=text replays the spread of an earlier run (its test output names the seed). Without
// one the seed is `commit`, the commit the tests were configured at, so that successive commits cover
// other points.
SweepOptions SweepOptionsFromEnvironment(const std::string& commit);

struct SweepFigures {
    long points = 0;  // failure points of the road (operations of an unfailed run)
    long swept = 0;   // failure points tried
};

// The failure points a sweep tries: every one, or the first ones, the last three and a spread between them
// that `salt` (the road and fault kind) and the seed choose, one point from each of even stretches of the
// road; followed by the first one past the road (which must not be reached).
std::vector<long> SweepPoints(long points, const SweepOptions& options, const std::string& salt = {});

// Sweeps `scenario` with `faults`; every departure is a GoogleTest failure naming the failure point.
SweepFigures RunSweep(const Scenario& scenario, FaultInjector& faults, const SweepOptions& options);

// The scenario tables, one per subsystem.
std::vector<Scenario> SettingsScenarios();
std::vector<Scenario> CallParamsScenarios();
std::vector<Scenario> AgentScenarios();
std::vector<Scenario> CalcModeScenarios();
std::vector<Scenario> DocumentScenarios();
std::vector<Scenario> SkoScenarios();
std::vector<Scenario> LoggerScenarios();
std::vector<Scenario> AllScenarios();

// Helpers for the full result of a road.
std::string Utf8(const W_LStringW& text);
// Every entry of an error object, one a line (for roads whose result is a report).
std::string ErrorText(const W_Error& error);
// A text with the environment's scratch root replaced by "<root>", so runs in different roots compare.
std::string Rooted(const Environment& env, const std::string& text);

}  // namespace hxtest
