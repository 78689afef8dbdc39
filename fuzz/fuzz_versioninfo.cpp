// The reader of the archive "Versioninfo": whatever the bytes, a load either fails and leaves the list as it
// was, or gives entries that store and load back equal.
#include <cstdint>
#include <cstdlib>

#include "agents/WTechnikVersionInfo.h"

namespace {

bool SameEntries(const W_TechnikVersionInfoListe& a, const W_TechnikVersionInfoListe& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a.GetAt(i)->GetName() != b.GetAt(i)->GetName() ||
            a.GetAt(i)->GetVersion() != b.GetAt(i)->GetVersion())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    W_RecordingErrorHandler handler(4);
    IErrorHandler* previous = WSetActiveErrorHandler(&handler);
    {
        W_ArchiveContainer container;
        container.AddArchive(u"Versioninfo", new W_Archive(data, size));
        W_TechnikVersionInfoListe list;
        list.SetSatzVersion(u"kd_satz_version", 7);
        const W_TechnikVersionInfoListe before(list);
        if (!list.LoadFromContainer(container)) {
            if (!SameEntries(list, before) || !handler.HasErrors()) std::abort();
        } else {
            W_ArchiveContainer stored;
            if (!list.StoreToContainer(stored)) std::abort();
            W_TechnikVersionInfoListe back;
            if (!back.LoadFromContainer(stored) || !SameEntries(back, list)) std::abort();
        }
    }
    WSetActiveErrorHandler(previous);
    return 0;
}
