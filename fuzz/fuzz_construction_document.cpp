// Construction data read from an arbitrary document image (keys in UTF-16): the read move with the join of
// the sketch pages, the sketch evaluator over what it gave, and the write move into a new document. A read
// that fails leaves the call parameters as they were; construction data that a write move accepted read
// back from the new document into the same records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "agents/W6erTechnikDatenAuswerter.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"
#include "fuzz/FuzzEnvironment.h"

namespace {

// A document whose image comes from memory and goes back there; it never writes a file.
class MemoryDocument : public W_6erBinBeleg {
  public:
    bool OpenImage(const uint8_t* data, size_t size) {
        std::shared_ptr<uint8_t[]> image(new uint8_t[size > 0 ? size : 1]);
        if (size > 0) std::memcpy(image.get(), data, size);
        W_Error error;
        return Open(false) && Buffer().ReadImage(image, size, true, error);
    }
    ~MemoryDocument() override { Open(false); }  // nothing to close into a file
};

W_ArchiveContainer Unpacked(const W_RefBasis_SC<W_Archive>& packed) {
    W_ArchiveContainer container;
    W_Archive copy(*packed);
    copy.Reset();
    if (!container.LoadFromArchive(copy, NoError())) std::abort();
    return container;
}

// The records the write move takes over: everything but the sketch and the parameters' own archives.
bool Moved(const W_LStringW& name) {
    for (const char16_t* kind : {u"KD|", u"KF|", u"KV|", u"Kb|", u"PH|", u"PK|", u"KJ|", u"KH|"})
        if (name.StartsWith(W_LStringW(kind))) return true;
    return false;
}

void SameMovedRecords(const W_ArchiveContainer& first, const W_ArchiveContainer& second) {
    for (int i = 0; i < first.GetCount(); ++i) {
        if (!Moved(first.GetName(i))) continue;
        W_RefBasis_SC<W_Archive> again = second.GetArchive(first.GetName(i));
        if (again.IsNull() || !(*again == *first.GetArchiveByIdx(i))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hxfuzz::World();
    MemoryDocument doc;
    if (!doc.OpenImage(data, size)) return 0;

    W_WexlaHXHxCtrlErfParameter params;
    if (!doc.ReadKonstruktionsdaten(params)) {
        if (!params.GetTechnikdaten().IsNull()) std::abort();
        return 0;
    }
    W_RefBasis_SC<W_Archive>& stored = params.GetTechnikdaten();
    if (stored.IsNull()) std::abort();
    const W_ArchiveContainer first = Unpacked(stored);
    if (first.GetArchive(u"KX").IsNull()) std::abort();

    W_6erAllgemeineDatenAuswerter sketch;
    if (sketch.SetTechnikData(stored)) sketch.DoWork();

    MemoryDocument copy;
    copy.Create();
    if (!copy.InsertKonstruktionsdaten(params)) return 0;
    W_ByteBlock image;
    size_t imageSize = 0;
    W_Error error;
    if (!copy.GetBuffer().WriteImage(image, imageSize, true, error)) return 0;
    MemoryDocument reread;
    if (!reread.OpenImage(image.get(), imageSize)) std::abort();
    W_WexlaHXHxCtrlErfParameter fresh;
    if (!reread.ReadKonstruktionsdaten(fresh)) std::abort();
    SameMovedRecords(first, Unpacked(fresh.GetTechnikdaten()));
    return 0;
}
