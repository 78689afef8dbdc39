// Shared by the scenario tables: the usual starting points of a road and the pieces of a full result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"
#include "testing/FakeModules.h"
#include "testing/ItemBuilder.h"
#include "testing/Sweep.h"
#include "wrl/WArchive.h"
#include "wrl/WExchange.h"

namespace hxtest {

// A road that starts with the settings singleton set up and the dispatcher on the module-server bus.
class SettingsRoad : public Road {
  public:
    explicit SettingsRoad(Environment& env) : env_(env) {}
    ~SettingsRoad() override { W_V6Settings::ReleaseInstance(); }
    // The servers are started here: the start chain is a road of its own.
    bool Prepare(W_Error& error) override {
        return W_V6Settings::InitInstance(error) && dispatcher_.AttachToBus() &&
               W_V6Settings::Instance().PrefetchServer(error);
    }

  protected:
    W_V6Settings& Settings() { return W_V6Settings::Instance(); }
    Environment& env_;
    FakeDispatcher dispatcher_;
};

// Every call a fake received: the service and the argument as XML.
std::string CallLog(const FakeModule& module);
// An exchange item as XML text ("<null>" for none).
std::string Xml(const W_ExchangeItem* item);
// The bytes of an archive ("<none>" for none).
std::string Bytes(const W_Archive* archive);
std::string Bytes(const W_RefBasis_SC<W_Archive>& archive);
// A call item holding every key that some call mode reads.
ItemBuilder FullItem();
// What call parameters hold, key by key.
std::string DescribeCallParams(const W_WexlaHXHxCtrlErfParameter& params);
// The files below a folder with their sizes, sorted, relative to it.
std::string Listing(const std::filesystem::path& folder);

}  // namespace hxtest
