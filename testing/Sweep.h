// Fault sweeps: a main road of the library is run again and again from a fresh fixture, with one platform
// operation failing at a time (the first, the second, ... until the road no longer reaches the failing one).
// At every failure point the road must either fail and say so (an entry in its error object or at the active
// error handler) or succeed with its whole result, and an unfailed run right after must give the whole result
// again. The kind of fault (heap, files) is an injector; the table of roads is shared by every kind.
#pragma once

#include <functional>
#include <memory>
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
    // (texts, bytes). Failures are reported into `error` or to the active error handler.
    virtual bool Run(std::string& full, W_Error& error) = 0;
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
    // Why a failed file may leave the road succeeding with less than its whole result, provided the
    // failure was reported; empty when only the whole result counts as success.
    std::string goesOnWithAReport;

    Scenario& LeaveOutOfFileSweep(std::string reason) {
        fileSweepOff = std::move(reason);
        return *this;
    }
    Scenario& GoesOnWithAReport(std::string reason) {
        goesOnWithAReport = std::move(reason);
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
};
// HX_SWEEP_FULL=1 sweeps every failure point; HX_SWEEP_BUDGET=n sets how many points a partial sweep covers.
SweepOptions SweepOptionsFromEnvironment();

struct SweepFigures {
    long points = 0;  // failure points of the road (operations of an unfailed run)
    long swept = 0;   // failure points tried
};

// The failure points a sweep tries: every one, or the first, the last ones and an even spread between,
// followed by the first one past the road (which must not be reached).
std::vector<long> SweepPoints(long points, const SweepOptions& options);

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

}  // namespace hxtest
