// The reader of the archive "HXCtrlInfo": whatever the bytes, a load either is refused (reported) and leaves
// the call parameters as they were, or takes values that store and load back equal.
#include <cstdint>
#include <cstdlib>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"

namespace {

bool SameType(const W_WexlaHXHxCtrlErfParameter& a, const W_WexlaHXHxCtrlErfParameter& b) {
    return a.GetPreistabellenKennung() == b.GetPreistabellenKennung() && a.GetEntryTyp() == b.GetEntryTyp() &&
           a.GetTypKurzbezeichnung() == b.GetTypKurzbezeichnung() && a.GetEKennung() == b.GetEKennung();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    W_RecordingErrorHandler handler(4);
    IErrorHandler* previous = WSetActiveErrorHandler(&handler);
    {
        W_ArchiveContainer container;
        container.AddArchive(u"HXCtrlInfo", new W_Archive(data, size));
        W_WexlaHXHxCtrlErfParameter params;
        const W_WexlaHXHxCtrlErfParameter before(params);
        if (!params.LoadFromArchive(container)) std::abort();
        if (handler.HasErrors()) {
            if (!SameType(params, before)) std::abort();
        } else {
            W_ArchiveContainer stored;
            params.StoreToArchive(stored);
            W_WexlaHXHxCtrlErfParameter back;
            back.LoadFromArchive(stored);
            if (handler.HasErrors() || !SameType(back, params)) std::abort();
        }
    }
    WSetActiveErrorHandler(previous);
    return 0;
}
