/*
 * Collects the sets of a document in a memory buffer and writes them to its file, or reads that
 * file back for lookup by key. Open and Create choose the mode, which decides whether Close
 * writes. Base data and fittings are accepted only after Create, and each insert changes just the
 * buffer until Close adds the product version and writes the file. The written flag is shared by
 * Close and the destructor, so a finished document is not written again.
 */
#include "documents/W6erBinBeleg.h"

#include <cstdint>
#include <exception>

#include "documents/WV6PDSatzTyp.h"
#include "waf/WSettings.h"
#include "wrl/WMemory.h"

namespace {
const W_LStringW kPDSet(u"PD");
const W_LStringW kGrunddatenSet(u"GD");
const W_LStringW kBeschlagSet(u"BS");
const W_LStringW kVersionSet(u"hxversion");

// Inserts an archive's whole buffer; an archive beyond the format's 32-bit sizes is refused.
bool InsertArchive(W_BelegFileBuffer& buffer, const W_LStringW& key, const W_Archive& archive,
                   W_Error& error) {
    // The buffer takes sizes as int, so 2147483647 bytes still pass and one more is refused before
    // the cast could wrap.
    if (archive.Bufsize() > static_cast<size_t>(INT32_MAX)) return false;
    return buffer.Insert(key, archive.pBuffer(), static_cast<int>(archive.Bufsize()), -1, error);
}
}  // namespace

W_6erBinBeleg::W_6erBinBeleg(const W_FileName& path)
    : fileName_(path), productVersion_(WGetSettings().GetVersionManager().GetProductVersion()) {
    fileName_.ChangeExtension(u"ang");
}

W_6erBinBeleg::W_6erBinBeleg() = default;

W_6erBinBeleg::W_6erBinBeleg(const W_6erBinBeleg& other) : W_6erAgent(other) {}

W_6erBinBeleg::~W_6erBinBeleg() {
    if (mode_ != Mode::Write || written_) return;
    // Nothing may leave a destructor: a close that cannot run (no settings) is reported instead.
    W_Error error;
    try {
        // During destruction this virtual call resolves to this class's own Close, not to an
        // override in a derived class.
        Close();
        return;
    } catch (const W_InfoException& exception) {
        WRL_ReportInfoException(error, exception, u"W6erBinBeleg", __LINE__);
    } catch (const std::exception& exception) {
        WRL_ReportUncaughtException(error, W_LStringW(exception.what()), u"W6erBinBeleg", __LINE__);
    }
    WGetActiveErrorHandler().ReportError(error);
}

bool W_6erBinBeleg::Open(bool read) {
    // The mode is set before the file is read, so the document stays in read mode even when
    // reading fails.
    mode_ = Mode::Read;
    if (!read) return true;
    return buffer_.Read(fileName_);
}

bool W_6erBinBeleg::Create() {
    mode_ = Mode::Write;
    buffer_.RemoveAll();
    return true;
}

bool W_6erBinBeleg::Close() {
    if (mode_ != Mode::Write || written_) return true;
    // A version set already in the buffer is kept, so a Close repeated after a failed write does
    // not add a second one.
    if (!buffer_.ContainsSet(kVersionSet)) {
        // The version's UTF-16 units, on the stack for a version of ordinary length.
        const std::u16string& version = productVersion_.Str();
        const size_t size = 2 * version.size();
        uint8_t local[128];
        W_ByteBlock large;
        uint8_t* units = local;
        // Each unit takes two bytes: 64 units fill the 128-byte array exactly, while 65 need 130
        // bytes and go to the heap. No terminator is stored.
        if (size > sizeof local) {
            large = W_AllocateByteBlock(size);
            if (!large) {
                W_Error error;
                W_AddNoMemory(error, W_LStringW(u"the product version of ") + fileName_.GetFileName());
                WGetActiveErrorHandler().ReportError(error);
                return false;
            }
            units = large.get();
        }
        for (size_t i = 0; i < version.size(); ++i)
            W_LE::PutU16(units + 2 * i, static_cast<uint16_t>(version[i]));
        // Without its version the document is not written (the failure is reported by the buffer).
        if (size > static_cast<size_t>(INT32_MAX) ||
            !buffer_.Insert(kVersionSet, units, static_cast<int>(size), -1))
            return false;
    }
    if (!buffer_.Write(fileName_)) return false;
    // Set only after a successful write, so that a later Close, or the destructor, tries again
    // after a failure.
    written_ = true;
    return true;
}

bool W_6erBinBeleg::Close(int& fileSize) {
    if (!Close()) return false;
    fileSize = buffer_.GetFileSize();
    return true;
}

bool W_6erBinBeleg::InsertGrunddaten(W_RefBasis_SC<W_Archive>& baseData, double width, double height) {
    if (mode_ != Mode::Write || baseData.IsNull()) return false;
    W_V6PDSatzTyp record;
    if (!record.SetPosBreite(width) || !record.SetPosHoehe(height)) return false;
    // Checked before "PD" goes in, because InsertArchive would refuse oversized base data only
    // afterwards and leave a position record without its "GD".
    if (baseData->Bufsize() > static_cast<size_t>(INT32_MAX)) return false;
    if (!buffer_.Insert(kPDSet, record.Bytes(), static_cast<int>(record.Size()), -1, GetError()))
        return false;
    return InsertArchive(buffer_, kGrunddatenSet, *baseData, GetError());
}

bool W_6erBinBeleg::InsertGrunddaten(W_RefBasis_SC<W_Archive>& baseData) {
    return InsertGrunddaten(baseData, 0.0, 0.0);
}

bool W_6erBinBeleg::InsertBeschlagdaten(W_RefBasis_SC<W_Archive>& fittingsData) {
    if (mode_ != Mode::Write || fittingsData.IsNull()) return false;
    return InsertArchive(buffer_, kBeschlagSet, *fittingsData, GetError());
}

bool W_6erBinBeleg::InsertSets(const W_BelegFileBuffer& source, const W_LStringW& key) {
    // A separate error object shows whether this call ran out of memory; GetError() may already
    // hold older errors, which would hide a missing set.
    W_Error noMemory;
    if (buffer_.InsertSets(source, key, noMemory)) return true;
    if (noMemory.HasErrors())
        GetError().Append(noMemory);
    else
        GetError().AddTailDetailError(W_LStringW(u"Set \"") + key + u"\" not found", 0);
    return false;
}

bool W_6erBinBeleg::InsertSet(const W_LStringW& key, const void* data, int size, int index) {
    return buffer_.Insert(key, data, size, index, GetError());
}

// Position i and the returned index are different things: where record numbers start at 1,
// position 0 can return index 1. On failure the output arguments stay unchanged.
bool W_6erBinBeleg::GetSet(const W_LStringW& key, int i, const void*& data, int& size, int& index) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(key);
    if (!set) return false;
    const W_BelegFileBufferEntry* entry = set->GetAt(i);
    if (!entry) return false;
    data = entry->GetData();
    size = entry->GetDataSize();
    index = entry->GetIndex();
    return true;
}

int W_6erBinBeleg::GetSetCount(const W_LStringW& key) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(key);
    return set ? set->GetCount() : 0;
}

bool W_6erBinBeleg::ContainsSingleSet(const W_LStringW& key) const {
    return buffer_.ContainsSet(key);
}

bool W_6erBinBeleg::ContainsMultipleSets(const W_LStringW& key) const {
    return buffer_.ContainsSet(key + u"|1|1");
}

// Has an effect on the file only until Close has put the version set into the buffer.
void W_6erBinBeleg::SetProductVersion(const W_LStringW& version) {
    productVersion_ = version;
}
