// Every main road that touches files with the platform's file layer failing at each operation in turn.
#include <gtest/gtest.h>

#include <iostream>

#include "testing/Sweep.h"

namespace {

// Runs one parameterized test for each scenario whose touchesFiles is set. FileRoads picks them,
// the instantiation names each test after its scenario, and the test hands the scenario to
// RunSweep together with a FileFaults injector. The body holds no expectations of its own, so a
// departure has to come out of RunSweep; what it adds are the figures and the seed, as test
// properties and as a printed line.
std::vector<hxtest::Scenario> FileRoads() {
    std::vector<hxtest::Scenario> roads;
    for (hxtest::Scenario& s : hxtest::AllScenarios())
        if (s.touchesFiles) roads.push_back(std::move(s));
    return roads;
}

class FileSweep : public ::testing::TestWithParam<hxtest::Scenario> {};

TEST_P(FileSweep, FailsWithAReportOrGivesTheWholeResultAndLeavesNoTornFile) {
    const hxtest::Scenario& scenario = GetParam();
    if (!scenario.disabled.empty()) GTEST_SKIP() << scenario.disabled;
    // A scenario can leave this sweep alone through fileSweepOff, while disabled takes it out of
    // the heap sweep as well.
    if (!scenario.fileSweepOff.empty()) GTEST_SKIP() << scenario.fileSweepOff;
    hxtest::FileFaults files;
    const hxtest::SweepOptions options = hxtest::SweepOptionsFromEnvironment(HX_SWEEP_COMMIT);
    const hxtest::SweepFigures figures = hxtest::RunSweep(scenario, files, options);
    RecordProperty("failure_points", static_cast<int>(figures.points));
    RecordProperty("swept", static_cast<int>(figures.swept));
    RecordProperty("seed", options.seed);
    std::cout << "[  sweep   ] " << scenario.name << ": " << figures.points << " file operations, "
              << figures.swept << " swept (HX_SWEEP_SEED=" << options.seed << " replays them)\n";
}

INSTANTIATE_TEST_SUITE_P(Roads, FileSweep, ::testing::ValuesIn(FileRoads()),
                         [](const ::testing::TestParamInfo<hxtest::Scenario>& info) {
                             return info.param.name;
                         });

}  // namespace
