// One technical call along the main road, for the benchmark and the soak that repeat it: a host's agent
// calls the construction module (a server on the module-server bus, reached through the dispatcher's start
// chain and the IPC provider), the answer goes into the call parameters and through Save into the host's
// item, the construction data go into a position document and back out of it, and the sketch evaluator
// draws the stored sketch.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agents/W6erTecAgent.h"
#include "agents/W6erTechnikDatenAuswerter.h"
#include "documents/W6erBinBeleg.h"
#include "testing/FakeModules.h"
#include "testing/ItemBuilder.h"
#include "testing/SettingsFixture.h"
#include "testing/SkoRecordBuilder.h"

namespace hxtest {

// The host's own agent: an ordinary construction call in mode 1.
class HostAgent : public W_6erTecAgent {
  public:
    W_LStringW ClassName() const override { return u"HostAgent"; }
    using W_6erTecAgent::CallKonstruktion;
    using W_6erTecAgent::CallParams;
    using W_6erTecAgent::Init;

  protected:
    int GetAgentMode() override { return 1; }
};

// The host's position document: besides the construction data it stores the sketch pages, which the
// construction-data move leaves to the writer of the document.
class PositionDocument : public W_6erBinBeleg {
  public:
    using W_6erBinBeleg::W_6erBinBeleg;
    bool InsertSketchPages(const W_RefBasis_SC<W_Archive>& technikdaten);
};

// A sketch page as the construction module stores it: record head, item count, first page, items.
W_Archive* SketchPage(const SkoRecordBuilder& items, uint16_t firstPage);

// The construction data of the position, packed: records of the kinds KD, KF, ZE, KV and Kb, and the two
// sketch pages. `extraKDRecords` further KD records of `recordBytes` bytes each follow the first two.
W_RefBasis_SC<W_Archive> ConstructionData(const SkoRecordBuilder& firstPage,
                                          const SkoRecordBuilder& secondPage, int extraKDRecords = 0,
                                          int recordBytes = 0);

// How big the position's construction is: the small one has two KD records and a sketch of a line and two
// texts; a large one adds KD records and sketch lines.
struct ConstructionSize {
    int extraKDRecords = 0;
    int recordBytes = 0;
    int sketchLines = 1;
};

class MainRoad {
  public:
    // The environment, the settings singleton, and the dispatcher and the construction module on the bus.
    // With `defaultHandler` the library's own active error handler takes the reports, not the
    // environment's recording one.
    explicit MainRoad(bool defaultHandler = false, ConstructionSize size = {});
    ~MainRoad();
    MainRoad(const MainRoad&) = delete;
    MainRoad& operator=(const MainRoad&) = delete;

    // Whether the settings singleton and both modules were set up.
    bool Ready() const { return ready_; }
    // One call end to end: Prepare, Call and Check. False, with the step that failed in `failure`, when any
    // step failed or gave less than the full result.
    bool Run(std::string& failure);

    // The three steps of Run, for a benchmark that times the library's part alone. Prepare builds the
    // host's call item; Call is what the host asks of the library (the agent's Init and construction call,
    // Save, the document written and read, the sketch evaluated); Check verifies the whole result, keeps
    // the bus trees when asked to, and empties the fakes' logs.
    void Prepare();
    bool Call(std::string& failure);
    bool Check(std::string& failure);
    // Ends what Call made (the agent, the parameters read back, the evaluator): the library's frees. The
    // host's item lives until the next Prepare.
    void Release();

    // The position document's file and the module's temporary folder.
    std::filesystem::path DocumentFile() const { return env_.Root() / "pos1.ang"; }
    std::filesystem::path TempFolder() const { return env_.TempDir(); }

    // The trees the bus copied in the last Run before the logs were emptied: each call's argument and the
    // answer it got, in call order.
    const std::vector<std::unique_ptr<W_ExchangeItemClass>>& BusTrees() const { return busTrees_; }
    // Keep the bus trees of the following runs (off by default, so that a long run keeps nothing).
    void KeepBusTrees(bool keep) { keepBusTrees_ = keep; }

    Environment& Env() { return env_; }

  private:
    template <class Fake>
    class Recording;
    void ClearLogs();

    Environment env_;
    std::unique_ptr<Recording<FakeDispatcher>> dispatcher_;
    std::unique_ptr<Recording<FakeModule>> capture_;
    std::unique_ptr<W_ExchangeItemClass> answer_;  // the construction module's answer
    ConstructionSize size_;
    SkoRecordBuilder firstPage_{true};
    SkoRecordBuilder secondPage_{true};
    // The state between the steps: the host's item and what Call made, which Check looks at.
    std::unique_ptr<ItemBuilder> item_;
    std::unique_ptr<HostAgent> agent_;
    std::unique_ptr<W_WexlaHXHxCtrlErfParameter> readBack_;
    std::unique_ptr<W_6erAllgemeineDatenAuswerter> sketch_;
    std::vector<std::unique_ptr<W_ExchangeItemClass>> busTrees_;
    bool keepBusTrees_ = false;
    bool ready_ = false;
};

}  // namespace hxtest
