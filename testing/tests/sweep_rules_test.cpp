// The sweep's own rules, on toy roads whose operations fail through a fault kind of the test's own: what
// counts as a report, what a failure must leave, what a success must bring, and which points are swept.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/Sweep.h"

namespace {

using hxtest::Environment;
using hxtest::Road;
using hxtest::Scenario;

// Operations of the toy roads; once armed with k, the k-th fails.
class ToyFaults final : public hxtest::FaultInjector {
  public:
    // Toy roads are not handed the injector; they reach it through active_, which the newest
    // instance takes over. Only one may live at a time, since the destructor of a second would
    // leave the first unreachable.
    explicit ToyFaults(bool files = false) : files_(files) { active_ = this; }
    ~ToyFaults() override { active_ = nullptr; }
    std::string Name() const override { return "toy"; }
    // Armed with 0 nothing can fail, because Operation raises count_ to at least 1 before it
    // compares.
    void Count() override { Reset(0); }
    long Counted() const override { return count_; }
    void Arm(long k) override { Reset(k); }
    bool Reached() const override { return reached_; }
    // Clears armed_ alone, so count_ and reached_ still tell about the run afterwards.
    void Disarm() override { armed_ = 0; }
    bool WatchesFiles() const override { return files_; }

    // One operation of a toy road: false when it is the armed one.
    static bool Operation() {
        ToyFaults& faults = *active_;
        // Only the exact number fails: armed with 2, three calls answer true, false, true, and the
        // count still ends at 3.
        if (++faults.count_ != faults.armed_) return true;
        faults.reached_ = true;
        return false;
    }

  private:
    void Reset(long k) {
        count_ = 0;
        armed_ = k;
        reached_ = false;
    }
    static inline ToyFaults* active_ = nullptr;
    bool files_;
    long count_ = 0, armed_ = 0;
    bool reached_ = false;
};

// What a toy road's caller sees, and the part of its result that a report may explain.
struct ToyState {
    std::string view = "as handed over";
    std::string explained;
};

// A toy road: `operations` operations, then `finish` with the number of the one that failed (0: none).
struct Toy {
    int operations = 3;
    // Called once in each Run, after the last operation. It alone decides the answer, the result,
    // the reports and the change of state, and it may throw. It must be set, as ToyRoad calls it
    // without a check.
    std::function<bool(int failed, ToyState&, std::string& full, W_Error& error)> finish;
    bool givesView = true;
};

class ToyRoad : public Road {
  public:
    explicit ToyRoad(Toy toy) : toy_(std::move(toy)) {}
    bool Run(std::string& full, W_Error& error) override {
        int failed = 0;
        // The loop goes on after a failure, so the road has the same number of operations in every
        // run, and the first failed number is kept.
        for (int i = 1; i <= toy_.operations; ++i)
            if (!ToyFaults::Operation() && failed == 0) failed = i;
        return toy_.finish(failed, state_, full, error);
    }
    std::optional<std::string> CallerView() override {
        return toy_.givesView ? std::optional<std::string>(state_.view) : std::nullopt;
    }
    std::string ExplainedByAReport() override { return state_.explained; }

  private:
    Toy toy_;
    ToyState state_;
};

// The factory holds a copy of the toy, so the scenario may outlive the caller's Toy, and each road
// it makes starts with a fresh ToyState.
Scenario ToyScenario(const Toy& toy) {
    return Scenario("Toy",
                    [toy](Environment&) { return std::unique_ptr<Road>(std::make_unique<ToyRoad>(toy)); });
}

// A sound road: a failure reports what failed and leaves everything as it was.
bool Sound(int failed, ToyState&, std::string& full, W_Error& error) {
    if (failed != 0) {
        error.AddTailError(W_LStringW("operation failed"), failed);
        return false;
    }
    full = "whole";
    return true;
}

// The sound road, but the failure of operation 2 takes `fault` instead.
Toy FaultAtTwo(std::function<bool(ToyState&, std::string&, W_Error&)> fault) {
    // Failures of operations 1 and 3 and the unfailed run go to Sound, so a departure at operation
    // 2 can only come from `fault`.
    return {3, [fault](int failed, ToyState& state, std::string& full, W_Error& error) {
                return failed == 2 ? fault(state, full, error) : Sound(failed, state, full, error);
            }};
}

// The injector lives for this one call: active_ is set while the sweep runs and null again
// afterwards. With `files` the toy operations are judged as file operations.
hxtest::SweepFigures Sweep(const Scenario& scenario, bool files = false) {
    ToyFaults faults(files);
    return hxtest::RunSweep(scenario, faults, hxtest::SweepOptions());
}

TEST(SweepRules, ASoundRoadPassesAtEveryPoint) {
    const hxtest::SweepFigures figures = Sweep(ToyScenario({3, Sound}));
    // All three points are swept, and since Sound reports and leaves the view alone at each, the
    // sweep raises no failure.
    EXPECT_EQ(figures.points, 3);
    EXPECT_EQ(figures.swept, 3);
}

TEST(SweepRules, AFailureCountsAsReportedOnlyWithANewEntryOfText) {
    struct Case {
        const char* what;
        std::function<bool(ToyState&, std::string&, W_Error&)> fault;
    };
    const Case cases[] = {
        {"nothing", [](ToyState&, std::string&, W_Error&) { return false; }},
        {"an empty nested error",
         [](ToyState&, std::string&, W_Error& error) {
             error.AddTailError(W_Error());
             return false;
         }},
        {"an entry of blanks",
         [](ToyState&, std::string&, W_Error& error) {
             // The entry exists, but its text is just a blank and a tab; the number beside it does
             // not make it a report.
             error.AddTailDetailError(W_LStringW(" \t"), 7);
             return false;
         }},
        {"an empty error handed to the handler",
         [](ToyState&, std::string&, W_Error&) {
             WGetActiveErrorHandler().ReportError(W_Error());
             return false;
         }},
        {"what the unfailed run reports too",
         [](ToyState&, std::string&, W_Error&) {
             // The wrapper below reports the same text, so in the failing run it reaches the
             // handler twice. The repetition must still not count as new.
             W_Error always;
             always.AddTailError(W_LStringW("the log is long"));
             WGetActiveErrorHandler().ReportError(always);
             return false;
         }},
        {"an exception with an empty error",
         [](ToyState&, std::string&, W_Error&) -> bool {
             // The return type is written out because a lambda that only throws would deduce void,
             // which does not fit a function answering bool.
             throw W_InfoException(W_LStringW("Toy"), 1, W_Error());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Toy toy = FaultAtTwo(c.fault);
        // `inner` is a copy of the old finish, made before the assignment replaces it. The wrapper
        // reports on every run, the unfailed one included, which gives the sweep a report it must
        // not take for news of the failure.
        toy.finish = [inner = toy.finish](int failed, ToyState& state, std::string& full, W_Error& error) {
            W_Error always;
            always.AddTailError(W_LStringW("the log is long"));
            WGetActiveErrorHandler().ReportError(always);
            return inner(failed, state, full, error);
        };
        // EXPECT_NONFATAL_FAILURE wants exactly one failure holding this text, so the line also
        // shows that the points at operations 1 and 3 pass.
        EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(toy)), "operation 2 of 3 (seed ): fails without a report");
    }
}

TEST(SweepRules, AReportAtTheHandlerOrInAnExceptionCounts) {
    // The fault's error parameter stays untouched; the report goes to the active handler alone.
    // There is no expectation around the sweep, because a failure it raised would fail this test
    // directly.
    Sweep(ToyScenario(FaultAtTwo([](ToyState&, std::string&, W_Error&) {
        W_Error error;
        error.AddTailErrKey(W_LStringW("HXCTRL_ERR_NOMEM"), W_LStringW("record"));
        WGetActiveErrorHandler().ReportError(error);
        return false;
    })));
    // Here the report travels in the exception's own error, which differs from the empty one above
    // by its one entry of text.
    Sweep(ToyScenario(FaultAtTwo([](ToyState&, std::string&, W_Error&) -> bool {
        W_Error error;
        error.AddTailError(W_LStringW("no memory"));
        throw W_InfoException(W_LStringW("Toy"), 2, error);
    })));
}

TEST(SweepRules, AFailureMustLeaveWhatTheCallerSees) {
    EXPECT_NONFATAL_FAILURE(
        Sweep(ToyScenario(FaultAtTwo([](ToyState& state, std::string& full, W_Error& error) {
            state.view = "half moved";
            // Calling Sound with 2 reports and answers false as a proper failure does, which
            // leaves the changed view as the sole departure.
            return Sound(2, state, full, error);
        }))),
        "operation 2 of 3 (seed ): fails and leaves its caller's objects changed");
}

TEST(SweepRules, ASuccessMustBringTheWholeResult) {
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(FaultAtTwo([](ToyState&, std::string& full, W_Error&) {
                                full = "part";
                                return true;
                            }))),
                            "operation 2 of 3 (seed ): succeeds without a report without its whole result");
    // Reported or not: only a scenario that goes on with a report may leave out what the report explains.
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(FaultAtTwo([](ToyState&, std::string& full, W_Error& error) {
                                full = "part";
                                // The report changes the wording of the departure but does not
                                // lift it, since this scenario carries no mark that lets it go on.
                                error.AddTailError(W_LStringW("lost a part"));
                                return true;
                            }))),
                            "operation 2 of 3 (seed ): succeeds without its whole result");
}

// A road whose operation 2 failing leaves out a part: explained with a report, but not without one, never
// more than the part the road names, and only under the kind of fault the scenario names.
TEST(SweepRules, AFailureMayLeaveOutOnlyWhatItsReportExplains) {
    auto road = [](bool report, bool loseMore) {
        return Toy{3, [report, loseMore](int failed, ToyState& state, std::string& full, W_Error& error) {
                       // The unfailed run gives "whole", so only loseMore makes the result itself
                       // fall short; otherwise the loss shows in the explained part alone.
                       full = failed == 2 && loseMore ? "less" : "whole";
                       // The explained part is "messages" unless operation 2 fails, and then it is
                       // empty. It is kept outside `full`, so the two can be lost separately.
                       state.explained = failed == 2 ? "" : "messages";
                       if (failed == 2 && report) error.AddTailError(W_LStringW("messages lost"));
                       // A failed operation 2 answers true with or without its report, while 1 and
                       // 3 fail properly through Sound.
                       return failed != 1 && failed != 3 ? true : Sound(failed, state, full, error);
                   }};
    };
    for (const bool files : {true, false}) {
        SCOPED_TRACE(files ? "file faults" : "heap faults");
        auto marked = [files](const Toy& toy) {
            Scenario scenario = ToyScenario(toy);
            return files ? scenario.GoesOnWithAReport("the messages are optional")
                         : scenario.GoesOnWithAReportUnderHeapFaults("the messages are optional");
        };
        // Passes: the report is there, `full` is still "whole", and the mark fits the kind of
        // fault.
        Sweep(marked(road(true, false)), files);
        EXPECT_NONFATAL_FAILURE(
            Sweep(marked(road(false, false)), files),
            "operation 2 of 3 (seed ): succeeds without a report without its whole result");
        // Reported and marked, yet `full` is "less", which lies beyond the part the road names.
        EXPECT_NONFATAL_FAILURE(Sweep(marked(road(true, true)), files),
                                "operation 2 of 3 (seed ): succeeds without its whole result");
        // Without the mark, or with the other kind's, the explained part counts like the rest.
        EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(road(true, false)), files),
                                "operation 2 of 3 (seed ): succeeds without its whole result");
        Scenario other = files ? ToyScenario(road(true, false)).GoesOnWithAReportUnderHeapFaults("heap only")
                               : ToyScenario(road(true, false)).GoesOnWithAReport("files only");
        EXPECT_NONFATAL_FAILURE(Sweep(other, files),
                                "operation 2 of 3 (seed ): succeeds without its whole result");
    }
}

// A road whose Part reports nothing answers false alone; what its caller sees must still stay.
TEST(SweepRules, AnAnswerThatIsTheReportStillLeavesWhatTheCallerSees) {
    const Toy silent = FaultAtTwo([](ToyState&, std::string&, W_Error&) { return false; });
    // The mark waives the report and nothing else: the same toy without it departs in the next
    // line, and a changed view departs even with it.
    Sweep(ToyScenario(silent).AnswerIsTheReport("the Part answers false without a report"));
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(silent)), "operation 2 of 3 (seed ): fails without a report");
    const Toy halfDone = FaultAtTwo([](ToyState& state, std::string&, W_Error&) {
        state.view = "half written";
        return false;
    });
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(halfDone).AnswerIsTheReport("the Part answers false alone")),
                            "operation 2 of 3 (seed ): fails and leaves its caller's objects changed");
}

TEST(SweepRules, AFileFailurePassedOverInSilenceIsADeparture) {
    // Sound is told 0, so the road acts as if nothing had failed: whole result, true, no report.
    // For a file operation even the whole result does not excuse the silence.
    const Toy swallowed = FaultAtTwo(
        [](ToyState& state, std::string& full, W_Error& error) { return Sound(0, state, full, error); });
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(swallowed), true),
                            "operation 2 of 3 (seed ): passes over a failed file operation");
    Sweep(ToyScenario(swallowed));  // a heap failure may be met by other means
}

TEST(SweepRules, ARoadMustGiveItsCallersViewOrSayWhyNot) {
    Toy blind{3, Sound, false};
    // Exactly one failure is expected for the whole sweep, so the missing view must not be raised
    // again at each of the three points.
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(blind)), "gives no view of what its caller sees");
    Sweep(ToyScenario(blind).NothingToKeep("the toy takes nothing"));
}

TEST(SweepRules, ARoadWithoutFailurePointsMustSayWhy) {
    const Toy none{0, Sound};
    EXPECT_NONFATAL_FAILURE(Sweep(ToyScenario(none)),
                            "reaches no toy operation, so the sweep checks nothing");
    // The first argument names the kind of fault, here the text that ToyFaults::Name answers.
    Sweep(ToyScenario(none).NoFailurePoint("toy", "the toy does nothing"));
}

TEST(SweepPoints, KeepTheFirstAndLastPointsAndSpreadTheRestBySeed) {
    hxtest::SweepOptions options;
    options.seed = "1234abcd";
    const std::vector<long> points = hxtest::SweepPoints(2379, options, "Road|heap");
    // One point more than the budget, because the list ends one past the count: 2380 for 2379
    // operations.
    ASSERT_EQ(points.size(), static_cast<size_t>(options.budget + 1));
    for (long k = 1; k <= options.first; ++k)
        EXPECT_EQ(points[static_cast<size_t>(k - 1)], k);
    EXPECT_EQ(std::vector<long>(points.end() - 4, points.end()), (std::vector<long>{2377, 2378, 2379, 2380}));
    EXPECT_EQ(hxtest::SweepPoints(2379, options, "Road|heap"), points);
    // The name counts as well as the seed, so two sweeps with one seed spread their points
    // differently.
    EXPECT_NE(hxtest::SweepPoints(2379, options, "Road|file"), points);
    options.seed = "5678ef01";
    EXPECT_NE(hxtest::SweepPoints(2379, options, "Road|heap"), points);
}

TEST(SweepPoints, CoverEveryPointOfAShortRoadOrWhenAskedTo) {
    hxtest::SweepOptions options;
    // For 40 operations the list runs from 1 to 41, again ending one past the count.
    std::vector<long> every(41);
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<long>(i) + 1;
    EXPECT_EQ(hxtest::SweepPoints(40, options), every);
    options.everyPoint = true;
    // With everyPoint the budget no longer cuts the list: 2380 operations give all 2381 points.
    every.resize(2381);
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<long>(i) + 1;
    EXPECT_EQ(hxtest::SweepPoints(2380, options), every);
}

}  // namespace
