// The call parameters' own archives in the construction data ("HXCtrlInfo" and "Versioninfo") and the
// base-data change file for the capture module.
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"
#include "settings/WFileNameCheck.h"
#include "waf/WSettings.h"
#include "wrl/WFile.h"

namespace {

const char16_t kHXCtrlInfo[] = u"HXCtrlInfo";
// Version 2 data ends after the short type name; version 3 adds the E-Kennung. Writing uses 3 and
// reading accepts both, so a further stored field needs a higher number and its own version test
// in GetFensterTypInfo.
constexpr uint8_t kVersionOhneEKennung = 2;
constexpr uint8_t kVersion = 3;

void ReportHXCtrlInfo(const char16_t* what) {
    W_Error error;
    error.AddTailError(W_LStringW(u"W_WexlaHXHxCtrlErfParameter - HXCtrlInfo: ") + what, 0);
    WGetActiveErrorHandler().ReportError(error);
}

}  // namespace

// The two archives are independent: a failure in the first does not keep the second from being
// written, and the result is true either way.
bool W_WexlaHXHxCtrlErfParameter::StoreToArchive(W_ArchiveContainer& container) {
    SetFenstertypInfo(container);
    SetKonstruktionsVersionInfo(container);
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::LoadFromArchive(W_ArchiveContainer& container) {
    GetFensterTypInfo(container);
    GetKonstruktionsVersionInfo(container);
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::SetFenstertypInfo(W_ArchiveContainer& container) {
    try {
        // The 9 is the fixed part of the layout: one version byte and two 32-bit numbers, 1 + 4 +
        // 4. The total is used to reserve the buffer once before the values are stored.
        const size_t size =
            W_Archive::StringArchiveSize(typKurz_) + W_Archive::StringArchiveSize(eKennung_) + 9;
        std::unique_ptr<W_Archive> archive(new W_Archive());
        if (!archive) {
            ReportHXCtrlInfo(u"no memory for the archive");
            return false;
        }
        archive->Bytes().reserve(size);
        archive->StoreUByte(kVersion);
        archive->StoreInt32(preistabKennung_);
        archive->StoreInt32(entryTyp_);
        archive->StoreString(typKurz_);
        archive->StoreString(eKennung_);
        // The smart pointer gives up the archive here, so nothing in this method may use or delete
        // it afterwards.
        container.AddArchive(kHXCtrlInfo, archive.release());
        return true;
    } catch (...) {
        ReportHXCtrlInfo(u"the archive could not be written");
    }
    return false;
}

bool W_WexlaHXHxCtrlErfParameter::GetFensterTypInfo(W_ArchiveContainer& container) {
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(kHXCtrlInfo);
    // Construction data without this archive is no failure: the call parameters simply stay as
    // they are.
    if (archive.IsNull()) return true;

    archive->Reset();
    uint8_t version = 0;
    if (!archive->LoadUByte(version)) {
        ReportHXCtrlInfo(u"the archive is empty");
        return false;
    }
    if (version < kVersionOhneEKennung || version > kVersion) {
        // A format we do not know: reported, and nothing of it is taken.
        archive->VersionError(StaticClassName(), W_LStringW(u"WWexlaHXHxCtrlErfParameter"), 555, version,
                              kVersionOhneEKennung, kVersion);
        return false;
    }

    // Everything is read before anything is taken, so a damaged archive changes nothing.
    int32_t preistabKennung = 0;
    int32_t entryTyp = aEntryTyp_None;
    W_LStringW typKurz;
    W_LStringW eKennung;
    // The reads must keep the order in which SetFenstertypInfo stores the values, since the
    // archive is read sequentially.
    bool complete =
        archive->LoadInt32(preistabKennung) && archive->LoadInt32(entryTyp) && archive->LoadString(typKurz);
    if (complete && version == kVersion) complete = archive->LoadString(eKennung);
    if (!complete) {
        ReportHXCtrlInfo(u"the archive ends before its data");
        return false;
    }

    // The stored type fills in only what the call item left open.
    preistabKennung_ = preistabKennung;
    // The price-table id above is taken over in every case, but the type and short name only when
    // no entry type is set. With web-shop data the short name is kept even then.
    if (entryTyp_ == aEntryTyp_None) {
        entryTyp_ = entryTyp;
        if (!webShop_) typKurz_ = typKurz;
    } else if (entryTyp_ == aEntryTyp_Fenstertyp && typKurz_.CompareNoCase(W_LStringW(u"typintern")) == 0) {
        // A window type called "typintern" keeps its entry type and receives just the stored short
        // name.
        if (!webShop_) typKurz_ = typKurz;
    }
    // Only the general "Fenster" is replaced, and never by an empty text; a more specific
    // E-Kennung from the call survives.
    if (version == kVersion && eKennung_.CompareNoCase(W_LStringW(u"Fenster")) == 0 && !eKennung.IsEmpty())
        eKennung_ = eKennung;
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::SetKonstruktionsVersionInfo(W_ArchiveContainer& container) {
    return versionInfo_.StoreToContainer(container);
}

bool W_WexlaHXHxCtrlErfParameter::GetKonstruktionsVersionInfo(W_ArchiveContainer& container) {
    return versionInfo_.LoadFromContainer(container);
}

bool W_WexlaHXHxCtrlErfParameter::SetGDChangeList(const W_Archive* changes) {
    if (!changes || !W_V6Settings::HasInstance()) return false;
    // The user's short name becomes a file name: it must stay one name inside the temporary folder.
    const W_LStringW user = WGetSettings().GetUser().GetShortName();
    if (!WCheckFileNameComponent(user, "W_WexlaHXHxCtrlErfParameter - user short name of the KGI file"))
        return false;
    W_FileName file = W_V6Settings::Instance().GetHxCtrlTempPath();
    file.ChangeName(user);
    file.ChangeExtension(u"KGI");

    // Written beside the old list and renamed over it, so that a failed write leaves the old list whole.
    // What failed stays here: the answer alone tells the caller.
    W_Error local;
    return W_WriteFileAtomically(file, changes->pBuffer(), changes->Bufsize(), local) == W_SUCCESS;
}
