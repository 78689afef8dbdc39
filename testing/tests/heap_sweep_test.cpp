// Every main road with the runtime heap failing at each allocation in turn.
#include <gtest/gtest.h>

#include <iostream>

#include "testing/Sweep.h"

namespace {

// Takes what AllScenarios answers as test parameters, whether or not a scenario touches files, and
// has RunSweep drive each one with a HeapFaults injector. A scenario with a disabled text is
// skipped with that text as the reason.
class HeapSweep : public ::testing::TestWithParam<hxtest::Scenario> {};

TEST_P(HeapSweep, FailsWithAReportOrGivesTheWholeResult) {
    const hxtest::Scenario& scenario = GetParam();
    if (!scenario.disabled.empty()) GTEST_SKIP() << scenario.disabled;
    hxtest::HeapFaults heap;
    const hxtest::SweepOptions options = hxtest::SweepOptionsFromEnvironment(HX_SWEEP_COMMIT);
    const hxtest::SweepFigures figures = hxtest::RunSweep(scenario, heap, options);
    RecordProperty("failure_points", static_cast<int>(figures.points));
    RecordProperty("swept", static_cast<int>(figures.swept));
    RecordProperty("seed", options.seed);
    std::cout << "[  sweep   ] " << scenario.name << ": " << figures.points << " failure points, "
              << figures.swept << " swept (HX_SWEEP_SEED=" << options.seed << " replays them)\n";
}

INSTANTIATE_TEST_SUITE_P(Roads, HeapSweep, ::testing::ValuesIn(hxtest::AllScenarios()),
                         [](const ::testing::TestParamInfo<hxtest::Scenario>& info) {
                             // This becomes part of the test's name, so scenario names must be
                             // unique and hold only letters, digits and underscores.
                             return info.param.name;
                         });

}  // namespace
