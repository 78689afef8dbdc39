// The road of the logger: records collected in a run and saved into the log folder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/WHxCtrlLogger.h"
#include "testing/sweep/Roads.h"

namespace hxtest {

namespace {

// Save answers false whatever it wrote, so the road judges it by what it leaves: the files of the log
// folder, each whole, and with `release` the logger emptied but for its universal entries. A file it could
// not write must show at the active error handler.
class LoggerSave : public Road {
  public:
    LoggerSave(Environment& env, bool release) : env_(env), release_(release) {}
    ~LoggerSave() override { W_HxCtrlLogger::ReleaseInstance(); }
    bool Prepare(W_Error&) override {
        std::filesystem::create_directories(Folder());
        // A time log of an earlier run: saving appends to it.
        env_.WriteFile(Folder() / "TimeLog.dat", "TimeLog: earlier - 1.000 ms;1.000\n");
        if (!W_HxCtrlLogger::InitInstance("Run")) return false;
        W_HxCtrlLogger& logger = *W_HxCtrlLogger::GetInstance();
        for (const char* text : {"first", "second"}) {
            W_ExchangeItemClass request("request");
            request.AddItem(std::make_unique<W_ExchangeValue>("text", X_String(W_LStringW(text))));
            request.AddItem(std::make_unique<W_ExchangeValue>("count", X_Int32(3)));
            if (!logger.Add("req", request)) return false;
        }
        return logger.AddTime("load", 12.5) && logger.AddTime("calculate", 3.25) &&
               logger.AddUniLog("calc", "width", "frame", 1200) &&
               logger.AddUniLog("calc", "ok", "sash", true) &&
               logger.AddUniLog("steps", "name", "value", W_LStringW("text")) &&
               logger.AddUniLog("steps", "ratio", "of", 0.5);
    }
    bool Run(std::string& full, W_Error&) override {
        W_HxCtrlLogger& logger = *W_HxCtrlLogger::GetInstance();
        logger.Save(release_);
        if (env_.Handler().HasErrors()) return false;
        full = "tree " + std::string(logger.GetTree() ? "kept" : "released") + ", name '" +
               Utf8(logger.GetName()) + "', " + std::to_string(logger.GetTimeLines().size()) +
               " time lines, " + std::to_string(logger.GetEntries().GetCount()) + " entries\n";
        for (const char* name : {"calc.dat", "steps.dat", "TimeLog.dat", "Run.xml"})
            full += std::string(name) + ":\n" + Environment::ReadFile(Folder() / name) + "\n";
        full += Listing(Folder());
        return true;
    }

  private:
    std::filesystem::path Folder() const { return env_.LogBaseDir() / "logs"; }
    Environment& env_;
    bool release_;
};

RoadMaker SaveRoad(bool release) {
    return [release](Environment& env) {
        return std::unique_ptr<Road>(std::make_unique<LoggerSave>(env, release));
    };
}

}  // namespace

std::vector<Scenario> LoggerScenarios() {
    return {
        Scenario("LoggerSave", SaveRoad(false), true)
            .NothingToKeep(
                "the logger is the road's own; what it saves is in the files the file sweep checks"),
        Scenario("LoggerSaveAndRelease", SaveRoad(true), true)
            .NothingToKeep(
                "the logger is the road's own; what it saves is in the files the file sweep checks"),
    };
}

}  // namespace hxtest
