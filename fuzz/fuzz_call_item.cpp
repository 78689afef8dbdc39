// A call item read from arbitrary exchange XML, loaded into the call parameters in each of the 26 call
// modes. A failed load names what was missing in the caller's error object; a load leaves the host's item
// as it was, except for the class that modes 23 and 26 take out of it; what was loaded saves into a host's
// item.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "fuzz/FuzzEnvironment.h"
#include "wrl/WExchangeXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxfuzz::World();
    W_Error ignored;
    std::unique_ptr<W_ExchangeItem> tree =
        WExchangeItemFromXML(std::string(reinterpret_cast<const char*>(data), size), ignored);
    const W_ExchangeItemClass* item = tree ? tree->GetExchangeItemClass() : nullptr;
    if (!item) return 0;

    for (int mode = 1; mode <= 26; ++mode) {
        std::unique_ptr<W_ExchangeItemClass> host = item->CreateClassCopy();
        W_WexlaHXHxCtrlErfParameter params;
        W_Error error;
        const bool loaded = params.Load(mode, host.get(), error);
        if (!loaded && !error.HasErrors()) std::abort();
        if (mode != 23 && mode != 26 && !host->Equals(*item)) std::abort();
        if (!loaded) continue;
        W_ExchangeItemClass answer(u"host");
        if (!params.Save(mode, &answer, error, true)) std::abort();
    }
    return 0;
}
