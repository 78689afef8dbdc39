// The construction data of a document: record kinds as sets of the document and as archives of a
// construction-data container, and the moves between the two.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "agents/WTechnikVersionInfo.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"

namespace {
const W_LStringW kArchiveNumber(u"|1|");
const W_LStringW kSketchKind(u"KX");
const W_LStringW kSketchPagePrefix(u"KXO|1|");
const W_LStringW kZEKind(u"ZE"), kZEArchive(u"ZE|1|1"), kKJArchive(u"KJ|1|1"), kKHArchive(u"KH|1|1");
const W_LStringW kInfoArchive(u"HXCtrlInfo"), kVersionArchive(u"Versioninfo");

// Record numbers are 16-bit in the legacy technical data: no kind has a record beyond this one.
constexpr int kLastRecordNumber = std::numeric_limits<int16_t>::max();

// Sketch page: record head (24), item count (i16), first page to join (u16, page 1 only), items.
constexpr size_t kSketchCountOffset = 24;
constexpr size_t kSketchFirstPageOffset = 26;
constexpr size_t kSketchItemsOffset = 28;
constexpr size_t kSketchItemSize = 52;
// The first "pa_satz_version" of the Unicode sketch layout.
constexpr int kFirstUnicodeSketchVersion = 10;

// The prefix followed by the number in decimal, as MakeString writes it.
W_LStringW ArchiveName(const W_LStringW& prefix, int number) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::u16string name;
    name.reserve(prefix.Str().size() + static_cast<size_t>(end - digits));
    name.append(prefix.Str());
    for (const char* d = digits; d != end; ++d)
        name.push_back(static_cast<char16_t>(*d));
    return W_LStringW(std::move(name));
}

// A new archive holding a copy of the bytes, or a null handle when memory runs out.
W_RefBasis_SC<W_Archive> CopyToArchive(const uint8_t* data, int size) {
    return W_NewArchive(data, static_cast<size_t>(size));
}

// The whole items a sketch page holds: its item count, limited to what its bytes contain.
size_t SketchItemBytes(const W_BelegFileBufferEntry& page) {
    const size_t size = static_cast<size_t>(page.GetDataSize());
    if (size < kSketchItemsOffset) return 0;
    const int16_t count = W_LE::I16(page.GetData() + kSketchCountOffset);
    if (count <= 0) return 0;
    const size_t fit = (size - kSketchItemsOffset) / kSketchItemSize;
    return (static_cast<size_t>(count) < fit ? static_cast<size_t>(count) : fit) * kSketchItemSize;
}
// Records the Unicode sketch layout in the container's "Versioninfo" when the container holds sketch items.
// False (reported) when the new "Versioninfo" cannot be stored.
bool MarkSketchAsUnicode(W_ArchiveContainer& container) {
    W_RefBasis_SC<W_Archive> sketch = container.GetArchive(kSketchKind);
    if (sketch.IsNull() || sketch->IsEmpty()) return true;
    static const W_LStringW kSketchVersion(u"pa_satz_version");
    return W_TechnikVersionInfoListe::RaiseStoredSatzVersion(container, kSketchVersion,
                                                             kFirstUnicodeSketchVersion);
}
}  // namespace

bool W_6erBinBeleg::NoArchive(const W_LStringW& name) {
    W_AddNoMemory(GetError(), W_LStringW(u"the archive \"") + name + u"\"");
    return false;
}

bool W_6erBinBeleg::ReadOneSet(W_ArchiveContainer& container, const W_LStringW& kind) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kind);
    const W_BelegFileBufferEntry* entry = set ? set->FindFirst(-1) : nullptr;
    if (entry && entry->GetDataSize() > 0) {
        W_RefBasis_SC<W_Archive> archive = CopyToArchive(entry->GetData(), entry->GetDataSize());
        if (archive.IsNull()) return NoArchive(kind);
        W_LStringW name(kind);
        name.Str().append(u"|1|1");
        container.AddArchive(std::move(name), std::move(archive));
        return true;
    }
    GetError().AddTailDetailError(W_LStringW(u"Reading ") + kind + u"-Set failed", 0);
    return false;
}

bool W_6erBinBeleg::ReadMultipleSets(W_ArchiveContainer& container, const W_LStringW& kind, int first) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kind);
    if (!set) return true;
    const W_LStringW prefix = kind + kArchiveNumber;
    for (int n = first; n <= kLastRecordNumber; ++n) {
        const W_BelegFileBufferEntry* entry = set->FindFirst(n);
        if (!entry || entry->GetDataSize() <= 0) break;
        W_RefBasis_SC<W_Archive> archive = CopyToArchive(entry->GetData(), entry->GetDataSize());
        if (archive.IsNull()) return NoArchive(ArchiveName(prefix, n));
        container.AddArchive(ArchiveName(prefix, n), std::move(archive));
    }
    return true;
}

bool W_6erBinBeleg::WriteOneSet(W_ArchiveContainer& container, const W_LStringW& archiveName,
                                const W_LStringW& kind) {
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(archiveName);
    if (archive.IsNull()) return false;
    archive->Reset();
    if (archive->Bufsize() > static_cast<size_t>(INT32_MAX)) return false;
    return buffer_.Insert(kind, archive->pBuffer(), static_cast<int>(archive->Bufsize()), -1, GetError());
}

bool W_6erBinBeleg::WriteMultipleSets(W_ArchiveContainer& container, const W_LStringW& prefix,
                                      const W_LStringW& kind, int first) {
    if (!container.HasArchive(ArchiveName(prefix, first))) return false;
    // The container holds finitely many archives, so the run of numbers ends.
    for (int n = first; n < std::numeric_limits<int>::max(); ++n) {
        W_RefBasis_SC<W_Archive> archive = container.GetArchive(ArchiveName(prefix, n));
        if (archive.IsNull()) break;
        archive->Reset();
        if (archive->Bufsize() > static_cast<size_t>(INT32_MAX)) return false;
        if (!buffer_.Insert(kind, archive->pBuffer(), static_cast<int>(archive->Bufsize()), n, GetError()))
            return false;
    }
    return true;
}

// --- record kinds ---------------------------------------------------------------------------------------

#define W_SINGLE_KIND(Name, kind)                                       \
    bool W_6erBinBeleg::Read##Name(W_ArchiveContainer& container) {     \
        static const W_LStringW key(u##kind);                           \
        return ReadOneSet(container, key);                              \
    }                                                                   \
    bool W_6erBinBeleg::Write##Name(W_ArchiveContainer& container) {    \
        static const W_LStringW key(u##kind), archive(u##kind u"|1|1"); \
        return WriteOneSet(container, archive, key);                    \
    }
#define W_MULTIPLE_KIND(Name, kind, first)                            \
    bool W_6erBinBeleg::Read##Name(W_ArchiveContainer& container) {   \
        static const W_LStringW key(u##kind);                         \
        return ReadMultipleSets(container, key, first);               \
    }                                                                 \
    bool W_6erBinBeleg::Write##Name(W_ArchiveContainer& container) {  \
        static const W_LStringW key(u##kind), prefix(u##kind u"|1|"); \
        return WriteMultipleSets(container, prefix, key, first);      \
    }
#define W_OPTIONAL_MULTIPLE_KIND(Name, kind)                                                  \
    bool W_6erBinBeleg::Read##Name(W_ArchiveContainer& container) {                           \
        static const W_LStringW key(u##kind);                                                 \
        return ReadMultipleSets(container, key, 1);                                           \
    }                                                                                         \
    bool W_6erBinBeleg::Write##Name(W_ArchiveContainer& container) {                          \
        static const W_LStringW key(u##kind), prefix(u##kind u"|1|"), first(u##kind u"|1|1"); \
        if (!container.HasArchive(first)) return true;                                        \
        return WriteMultipleSets(container, prefix, key, 1);                                  \
    }
#define W_CONTAINS(Name, kind)                   \
    bool W_6erBinBeleg::Contains##Name() const { \
        static const W_LStringW key(u##kind);    \
        return ContainsSingleSet(key);           \
    }

W_SINGLE_KIND(DTSatz, "DT")
W_SINGLE_KIND(FMSatz, "FM")
W_SINGLE_KIND(GBSatz, "GB")
W_SINGLE_KIND(JBSatz, "JB")
W_SINGLE_KIND(KTSatz, "KT")
W_SINGLE_KIND(KbSatz, "Kb")
W_SINGLE_KIND(PBSatz, "PB")
W_SINGLE_KIND(PLSatz, "PL")
W_SINGLE_KIND(PrSatz, "Pr")
W_SINGLE_KIND(RBSatz, "RB")
W_SINGLE_KIND(ZESatz, "ZE")
W_MULTIPLE_KIND(KDSaetze, "KD", 1)
W_MULTIPLE_KIND(KFSaetze, "KF", 1)
W_MULTIPLE_KIND(KVSaetze, "KV", 0)
W_MULTIPLE_KIND(PaSatz, "Pa", 1)
W_OPTIONAL_MULTIPLE_KIND(KHSaetze, "KH")
W_OPTIONAL_MULTIPLE_KIND(KJSaetze, "KJ")
W_OPTIONAL_MULTIPLE_KIND(KWSaetze, "KW")
W_OPTIONAL_MULTIPLE_KIND(PHSatz, "PH")
W_OPTIONAL_MULTIPLE_KIND(PKSatz, "PK")
W_CONTAINS(CBSatz, "CB")
W_CONTAINS(DTSatz, "DT")
W_CONTAINS(FMSatz, "FM")
W_CONTAINS(GBSatz, "GB")
W_CONTAINS(JBSatz, "JB")
W_CONTAINS(KHSaetze, "KH")
W_CONTAINS(KJSaetze, "KJ")
W_CONTAINS(KTSatz, "KT")
W_CONTAINS(KWSaetze, "KW")
W_CONTAINS(PBSatz, "PB")
W_CONTAINS(PLSatz, "PL")
W_CONTAINS(PrSatz, "Pr")
W_CONTAINS(RBSatz, "RB")

#undef W_SINGLE_KIND
#undef W_MULTIPLE_KIND
#undef W_OPTIONAL_MULTIPLE_KIND
#undef W_CONTAINS

bool W_6erBinBeleg::ReadCBSatz(W_ArchiveContainer& container) {
    static const W_LStringW key(u"CB");
    return ReadOneSet(container, key);
}

bool W_6erBinBeleg::WriteCBSatz(W_ArchiveContainer& container) {
    static const W_LStringW key(u"CB"), archive(u"CB|1|1");
    if (!container.HasArchive(archive)) return true;
    return WriteOneSet(container, archive, key);
}

// --- sketch pages ---------------------------------------------------------------------------------------

bool W_6erBinBeleg::ReadKXSaetze(W_ArchiveContainer& container) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kSketchKind);
    const W_BelegFileBufferEntry* firstPage = set ? set->FindFirst(1) : nullptr;
    std::vector<const W_BelegFileBufferEntry*> pages;
    size_t total = 0;
    // Page 1 names the first page to join; one too short to name it leaves the sketch empty.
    if (firstPage && static_cast<size_t>(firstPage->GetDataSize()) >= kSketchItemsOffset) {
        const int start = static_cast<int16_t>(W_LE::U16(firstPage->GetData() + kSketchFirstPageOffset));
        for (int n = start; n <= kLastRecordNumber; ++n) {
            const W_BelegFileBufferEntry* page = set->FindFirst(n);
            if (!page || page->GetDataSize() <= 0) break;
            pages.push_back(page);
            total += SketchItemBytes(*page);
        }
    }
    W_RefBasis_SC<W_Archive> joined = W_NewArchive(nullptr, 0);
    if (joined.IsNull()) return NoArchive(kSketchKind);
    joined->SetSize(total);
    uint8_t* cursor = joined->pBuffer();
    for (const W_BelegFileBufferEntry* page : pages) {
        const size_t bytes = SketchItemBytes(*page);
        if (bytes == 0) continue;
        std::copy_n(page->GetData() + kSketchItemsOffset, bytes, cursor);
        cursor += bytes;
    }
    container.AddArchive(W_LStringW(kSketchKind), std::move(joined));
    return true;
}

bool W_6erBinBeleg::ReadKXSaetzeOriginal(W_ArchiveContainer& container) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kSketchKind);
    if (!set) return true;
    for (int n = 1; n <= kLastRecordNumber; ++n) {
        const W_BelegFileBufferEntry* page = set->FindFirst(n);
        if (!page || page->GetDataSize() <= 0) break;
        W_RefBasis_SC<W_Archive> archive = CopyToArchive(page->GetData(), page->GetDataSize());
        if (archive.IsNull()) return NoArchive(ArchiveName(kSketchPagePrefix, n));
        container.AddArchive(ArchiveName(kSketchPagePrefix, n), std::move(archive));
    }
    return true;
}

bool W_6erBinBeleg::WriteKXSaetze(W_ArchiveContainer& container) {
    if (!container.HasArchive(ArchiveName(kSketchPagePrefix, 1))) return true;
    return WriteMultipleSets(container, kSketchPagePrefix, kSketchKind, 1);
}

// --- moves between the call parameters and the document -------------------------------------------------

bool W_6erBinBeleg::InsertKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param) {
    if (mode_ != Mode::Write) return false;
    W_RefBasis_SC<W_Archive>& technikdaten = param.GetTechnikdaten();
    if (technikdaten.IsNull()) return false;
    technikdaten->Reset();
    if (technikdaten->IsEmpty()) return true;

    W_ArchiveContainer container;
    // A damaged pack is a failure, not an empty construction.
    if (!container.LoadFromArchive(*technikdaten, GetError())) return false;
    if (container.IsEmpty()) return true;

    if (!WriteKDSaetze(container)) return false;
    if (!WriteKFSaetze(container)) return false;
    // "ZE" may be missing; one that is there must be written.
    if (!WriteZESatz(container) && container.HasArchive(kZEArchive)) return false;
    if (!WriteKVSaetze(container)) return false;
    if (!WriteKbSatz(container)) return false;
    if (!WritePHSatz(container)) return false;
    if (!WritePKSatz(container)) return false;

    param.LoadFromArchive(container);

    if (container.HasArchive(kKJArchive) && !WriteKJSaetze(container)) return false;
    if (container.HasArchive(kKHArchive)) return WriteKHSaetze(container);
    return true;
}

bool W_6erBinBeleg::ReadKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param) {
    if (mode_ != Mode::Read) return false;

    W_ArchiveContainer container;
    if (!ReadKDSaetze(container) || !ReadKFSaetze(container) || !ReadKXSaetze(container)) return false;
    // "ZE" may be missing; its read still leaves its detail text. One that is there must be read.
    const void* ze = nullptr;
    if (!ReadZESatz(container) && buffer_.GetSet(kZEKind, ze, -1) > 0) return false;
    if (!ReadKVSaetze(container)) return false;
    if (ContainsKTSatz() && !ReadKTSatz(container)) return false;
    if (!ReadKbSatz(container)) return false;
    if (ContainsPLSatz() && !ReadPLSatz(container)) return false;
    if (!ReadPaSatz(container)) return false;
    if (ContainsDTSatz() && !ReadDTSatz(container)) return false;
    if (ContainsPrSatz() && !ReadPrSatz(container)) return false;
    if (!ReadPHSatz(container) || !ReadPKSatz(container)) return false;
    if (ContainsPBSatz() && !ReadPBSatz(container)) return false;
    if (ContainsRBSatz() && !ReadRBSatz(container)) return false;
    if (ContainsJBSatz() && !ReadJBSatz(container)) return false;
    if (ContainsGBSatz() && !ReadGBSatz(container)) return false;
    if (ContainsFMSatz() && !ReadFMSatz(container)) return false;
    if (ContainsKJSaetze() && !ReadKJSaetze(container)) return false;
    if (ContainsKWSaetze() && !ReadKWSaetze(container)) return false;
    if (ContainsKHSaetze() && !ReadKHSaetze(container)) return false;
    if (ContainsCBSatz() && !ReadCBSatz(container)) return false;

    // The join always gives 52-byte (Unicode) sketch items. Parameters that know no record versions of
    // their own would store the defaults, which call for the 8-bit layout and lose the sketch to the
    // wrong decoder; the stored versions then describe the sketch as it was joined.
    const bool knowsVersions = param.GetTechnikVersionInfo().GetCount() > 0;
    // Both archives of the call parameters are part of the result (a failure is reported by the store).
    param.StoreToArchive(container);
    if (!container.HasArchive(kInfoArchive) || !container.HasArchive(kVersionArchive)) return false;
    if (!knowsVersions && !MarkSketchAsUnicode(container)) return false;

    W_RefBasis_SC<W_Archive> packed = W_NewArchive(nullptr, 0);
    if (packed.IsNull()) return NoArchive(u"Technikdaten");
    packed->Bytes().reserve(container.ArchiveSize());
    container.StoreToArchive(*packed);
    param.GetTechnikdaten() = packed;
    return true;
}
