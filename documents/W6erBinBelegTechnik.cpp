// The construction data of a document: record kinds as sets of the document and as archives of a
// construction-data container, and the moves between the two.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "agents/WTechnikVersionInfo.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"
#include "wrl/WMemory.h"

namespace {
const W_LStringW kArchiveNumber(u"|1|");
const W_LStringW kSketchKind(u"KX");
const W_LStringW kSketchPagePrefix(u"KXO|1|");
const W_LStringW kZEKind(u"ZE"), kZEArchive(u"ZE|1|1");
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

// Makes `name` its first `prefixLength` units followed by the number in decimal, as MakeString writes it.
// The digits are written into the name's own room.
void SetArchiveNumber(std::u16string& name, size_t prefixLength, int number) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const size_t count = static_cast<size_t>(end - digits);
    name.resize(prefixLength + count);
    char16_t* out = name.data() + prefixLength;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(digits[i]);
}

// The prefix followed by the number.
W_LStringW ArchiveName(const W_LStringW& prefix, int number) {
    std::u16string name(prefix.Str());
    SetArchiveNumber(name, name.size(), number);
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
// Records the Unicode sketch layout in the container's "Versioninfo". False (reported) when the new
// "Versioninfo" cannot be stored.
bool MarkSketchAsUnicode(W_ArchiveContainer& container) {
    static const W_LStringW kSketchVersion(u"pa_satz_version");
    return W_TechnikVersionInfoListe::RaiseStoredSatzVersion(container, kSketchVersion,
                                                             kFirstUnicodeSketchVersion);
}

// The archive name of record `number` of `kind`: kind + "|1|" + number; the kind alone for a number below 0.
void MakeRecordName(W_LStringW& name, const W_LStringW& kind, int number) {
    name.Str().assign(kind.Str());
    if (number < 0) return;
    name.Str().append(kArchiveNumber.Str());
    SetArchiveNumber(name.Str(), name.Str().size(), number);
}

// The archive name of record `number` of `kind` (as MakeRecordName makes it), put together on the stack
// for a writer that takes the name's units: no text is made for it. Kinds are a few units long.
class RecordName {
  public:
    RecordName(const W_LStringW& kind, int number) {
        const std::u16string& k = kind.Str();
        if (k.size() > kLongestKind) {
            long_ = k;  // not a record kind of the construction data; made the plain way
            if (number >= 0) SetArchiveNumber(long_.Str(), long_.Str().size(), number);
            units_ = long_.Str().data();
            count_ = long_.Str().size();
            return;
        }
        std::copy(k.begin(), k.end(), buffer_);
        count_ = k.size();
        if (number >= 0) {
            std::copy(kArchiveNumber.Str().begin(), kArchiveNumber.Str().end(), buffer_ + count_);
            count_ += kArchiveNumber.Str().size();
            char digits[16];
            const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
            for (const char* d = digits; d != end; ++d)
                buffer_[count_++] = static_cast<char16_t>(*d);
        }
        units_ = buffer_;
    }
    RecordName(const RecordName&) = delete;
    RecordName& operator=(const RecordName&) = delete;
    const char16_t* Units() const { return units_; }
    size_t Count() const { return count_; }
    // The name's length in units, without putting it together.
    static size_t Length(const W_LStringW& kind, int number) {
        if (number < 0) return kind.Str().size();
        size_t digits = 1;
        for (unsigned n = static_cast<unsigned>(number); n >= 10; n /= 10)
            ++digits;
        return kind.Str().size() + kArchiveNumber.Str().size() + digits;
    }

  private:
    static constexpr size_t kLongestKind = 16;
    char16_t buffer_[kLongestKind + 3 + 10];  // kind, "|1|", the digits of an int
    W_LStringW long_;
    const char16_t* units_ = nullptr;
    size_t count_ = 0;
};

// Takes the records found into a container, each as an archive of its own.
class ContainerSink {
  public:
    explicit ContainerSink(W_ArchiveContainer& container) : container_(container) {}
    // Record `number` of `kind` (see MakeRecordName). False when memory runs out.
    bool Add(const W_LStringW& kind, int number, const uint8_t* bytes, size_t size) {
        W_RefBasis_SC<W_Archive> archive = W_NewArchive(bytes, size);
        if (archive.IsNull()) return false;
        W_LStringW name;
        MakeRecordName(name, kind, number);
        container_.AddArchive(std::move(name), std::move(archive));
        return true;
    }
    // Room for `size` bytes under the name, filled by the caller; null when memory runs out.
    uint8_t* AddRoom(const W_LStringW& name, size_t size) {
        W_RefBasis_SC<W_Archive> archive = W_NewArchive(nullptr, 0);
        if (archive.IsNull()) return nullptr;
        archive->SetSize(size);
        uint8_t* room = archive->pBuffer();
        container_.AddArchive(name, archive);
        return room ? room : &empty_;
    }

  private:
    W_ArchiveContainer& container_;
    uint8_t empty_ = 0;
};

// Takes the records found as the places of their bytes in the document (which stay where they are while
// the pack is made), and the joined sketch as bytes of its own: the pack is then written from them at once,
// without an archive per record. A record keeps its kind and number; its name is made when it is packed.
// The kinds handed in outlive the sink.
class PackSink {
  public:
    struct Record {
        const W_LStringW* kind;
        int number;  // below 0: the kind is the whole name
        const uint8_t* bytes;
        size_t size;
    };
    // Room for the records of an ordinary construction at once (under 1 KiB).
    PackSink() noexcept {
        try {
            records_.reserve(kUsualRecords);
        } catch (const std::bad_alloc&) {
        }
    }
    bool Add(const W_LStringW& kind, int number, const uint8_t* bytes, size_t size) {
        try {
            records_.push_back(Record{&kind, number, bytes, size});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    uint8_t* AddRoom(const W_LStringW& name, size_t size) {
        sketch_ = W_AllocateByteBlock(size);
        if (!sketch_ || !Add(name, -1, sketch_.get(), size)) return nullptr;
        sketchSize_ = size;
        return sketch_.get();
    }
    const std::vector<Record>& Records() const { return records_; }
    size_t SketchSize() const { return sketchSize_; }

  private:
    static constexpr size_t kUsualRecords = 16;
    std::vector<Record> records_;
    W_ByteBlock sketch_;
    size_t sketchSize_ = 0;
};

// Gives the records of a container by archive name.
class ContainerSource {
  public:
    explicit ContainerSource(W_ArchiveContainer& container) : container_(container) {}
    bool Find(const W_LStringW& name, const uint8_t*& bytes, size_t& size) {
        W_RefBasis_SC<W_Archive> archive = container_.GetArchive(name);
        if (archive.IsNull()) return false;
        archive->Reset();
        bytes = archive->pBuffer();
        size = archive->Bufsize();
        return true;
    }
    bool Has(const W_LStringW& name) const { return container_.HasArchive(name); }

  private:
    W_ArchiveContainer& container_;
};

// Gives the records of a packed container where they lie in the pack, without an archive each: format
// version 1, the record count, then each record's name (its count of UTF-16 units and the units) and its
// length and bytes, all little-endian. The view takes only a pack that the container's reader reads whole
// in the same way; anything else is left to that reader, which says what is wrong.
class PackSource {
  public:
    // False when the bytes are not such a pack. `end` is where the container's reader would stop. Throws
    // std::bad_alloc when memory runs out.
    bool Read(const uint8_t* bytes, size_t size, size_t& end) {
        size_t at = 0;
        auto word = [&](uint32_t& value) {
            if (size - at < 4) return false;
            value = W_LE::U32(bytes + at);
            at += 4;
            return true;
        };
        uint32_t version = 0, count = 0;
        if (!word(version) || version != kPackVersion || !word(count) || count > (size - at) / 8)
            return false;
        records_.reserve(count);
        size_t slots = 8;
        while (slots < 2 * static_cast<size_t>(count))
            slots *= 2;
        slots_.assign(slots, 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t units = 0, length = 0;
            if (!word(units) || units > (size - at) / 2) return false;
            const uint8_t* name = bytes + at;
            at += 2 * static_cast<size_t>(units);
            if (!word(length) || length > size - at) return false;
            Put(Record{name, units, Hash(name, units), bytes + at, length});
            at += length;
        }
        end = at;
        return true;
    }
    bool IsEmpty() const { return records_.empty(); }
    // The record of that name (of several, the last, as a container keeps it).
    bool Find(const W_LStringW& name, const uint8_t*& bytes, size_t& size) const {
        const Record* record = Lookup(name.Str());
        if (!record) return false;
        bytes = record->bytes;
        size = record->size;
        return true;
    }
    bool Has(const W_LStringW& name) const { return Lookup(name.Str()) != nullptr; }

  private:
    static constexpr uint32_t kPackVersion = 1;
    struct Record {
        const uint8_t* name;  // UTF-16LE units
        uint32_t units;
        uint32_t hash;
        const uint8_t* bytes;
        size_t size;
    };
    // FNV-1a over the units.
    template <class Unit>
    static uint32_t Hash(size_t count, Unit unit) {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ unit(i)) * 16777619u;
        return hash;
    }
    static uint32_t Hash(const uint8_t* units, size_t count) {
        return Hash(count, [units](size_t i) { return W_LE::U16(units + 2 * i); });
    }
    static bool Same(const Record& record, const std::u16string& name) {
        if (record.units != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (W_LE::U16(record.name + 2 * i) != name[i]) return false;
        return true;
    }
    void Put(const Record& record) {
        const size_t mask = slots_.size() - 1;
        for (size_t slot = record.hash & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0) {
                records_.push_back(record);
                slots_[slot] = static_cast<uint32_t>(records_.size());
                return;
            }
            Record& held = records_[slots_[slot] - 1];
            if (held.hash == record.hash && held.units == record.units &&
                std::equal(record.name, record.name + 2 * static_cast<size_t>(record.units), held.name)) {
                held.bytes = record.bytes;
                held.size = record.size;
                return;
            }
        }
    }
    const Record* Lookup(const std::u16string& name) const {
        const uint32_t hash = Hash(name.size(), [&name](size_t i) { return name[i]; });
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask; !slots_.empty() && slots_[slot] != 0; slot = (slot + 1) & mask) {
            const Record& record = records_[slots_[slot] - 1];
            if (record.hash == hash && Same(record, name)) return &record;
        }
        return nullptr;
    }

    std::vector<Record> records_;
    std::vector<uint32_t> slots_;  // positions in records_ plus one; 0: free. At least twice the records.
};

}  // namespace

bool W_6erBinBeleg::NoArchive(const W_LStringW& name) {
    W_AddNoMemory(GetError(), W_LStringW(u"the archive \"") + name + u"\"");
    return false;
}

template <class Sink>
bool W_6erBinBeleg::ReadOneSetInto(Sink& sink, const W_LStringW& kind) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kind);
    const W_BelegFileBufferEntry* entry = set ? set->FindFirst(-1) : nullptr;
    if (entry && entry->GetDataSize() > 0) {
        if (!sink.Add(kind, 1, entry->GetData(), static_cast<size_t>(entry->GetDataSize())))
            return NoArchive(kind);
        return true;
    }
    GetError().AddTailDetailError(W_LStringW(u"Reading ") + kind + u"-Set failed", 0);
    return false;
}

template <class Sink>
bool W_6erBinBeleg::ReadMultipleSetsInto(Sink& sink, const W_LStringW& kind, int first) {
    const W_BelegFileBufferSet* set = buffer_.FindSet(kind);
    if (!set) return true;
    for (int n = first; n <= kLastRecordNumber; ++n) {
        const W_BelegFileBufferEntry* entry = set->FindFirst(n);
        if (!entry || entry->GetDataSize() <= 0) break;
        if (!sink.Add(kind, n, entry->GetData(), static_cast<size_t>(entry->GetDataSize())))
            return NoArchive(ArchiveName(kind + kArchiveNumber, n));
    }
    return true;
}

bool W_6erBinBeleg::ReadOneSet(W_ArchiveContainer& container, const W_LStringW& kind) {
    ContainerSink sink(container);
    return ReadOneSetInto(sink, kind);
}

bool W_6erBinBeleg::ReadMultipleSets(W_ArchiveContainer& container, const W_LStringW& kind, int first) {
    ContainerSink sink(container);
    return ReadMultipleSetsInto(sink, kind, first);
}

template <class Source>
bool W_6erBinBeleg::WriteOneSetFrom(Source& source, const W_LStringW& archiveName, const W_LStringW& kind) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!source.Find(archiveName, bytes, size)) return false;
    if (size > static_cast<size_t>(INT32_MAX)) return false;
    return buffer_.Insert(kind, bytes, static_cast<int>(size), -1, GetError());
}

template <class Source>
bool W_6erBinBeleg::WriteMultipleSetsFrom(Source& source, const W_LStringW& prefix, const W_LStringW& kind,
                                          int first) {
    // One name, its number changed from record to record. The source holds finitely many records, so the
    // run of numbers ends.
    W_LStringW name(prefix);
    const size_t prefixLength = prefix.Str().size();
    for (int n = first; n < std::numeric_limits<int>::max(); ++n) {
        SetArchiveNumber(name.Str(), prefixLength, n);
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        // Without the first record the kind is missing.
        if (!source.Find(name, bytes, size)) return n != first;
        if (size > static_cast<size_t>(INT32_MAX)) return false;
        if (!buffer_.Insert(kind, bytes, static_cast<int>(size), n, GetError())) return false;
    }
    return true;
}

bool W_6erBinBeleg::WriteOneSet(W_ArchiveContainer& container, const W_LStringW& archiveName,
                                const W_LStringW& kind) {
    ContainerSource source(container);
    return WriteOneSetFrom(source, archiveName, kind);
}

bool W_6erBinBeleg::WriteMultipleSets(W_ArchiveContainer& container, const W_LStringW& prefix,
                                      const W_LStringW& kind, int first) {
    ContainerSource source(container);
    return WriteMultipleSetsFrom(source, prefix, kind, first);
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

template <class Sink>
bool W_6erBinBeleg::ReadKXSaetzeInto(Sink& sink) {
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
    uint8_t* cursor = sink.AddRoom(kSketchKind, total);
    if (!cursor) return NoArchive(kSketchKind);
    for (const W_BelegFileBufferEntry* page : pages) {
        const size_t bytes = SketchItemBytes(*page);
        if (bytes == 0) continue;
        std::copy_n(page->GetData() + kSketchItemsOffset, bytes, cursor);
        cursor += bytes;
    }
    return true;
}

bool W_6erBinBeleg::ReadKXSaetze(W_ArchiveContainer& container) {
    ContainerSink sink(container);
    return ReadKXSaetzeInto(sink);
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

template <class Source>
bool W_6erBinBeleg::MoveConstruction(Source& source, W_ArchiveContainer& own,
                                     W_WexlaHXHxCtrlErfParameter& param) {
    static const W_LStringW kd(u"KD"), kdPrefix(u"KD|1|"), kf(u"KF"), kfPrefix(u"KF|1|"), kv(u"KV"),
        kvPrefix(u"KV|1|"), kb(u"Kb"), kbArchive(u"Kb|1|1"), ph(u"PH"), phPrefix(u"PH|1|"),
        phFirst(u"PH|1|1"), pk(u"PK"), pkPrefix(u"PK|1|"), pkFirst(u"PK|1|1"), kj(u"KJ"), kjPrefix(u"KJ|1|"),
        kjFirst(u"KJ|1|1"), kh(u"KH"), khPrefix(u"KH|1|"), khFirst(u"KH|1|1");
    if (!WriteMultipleSetsFrom(source, kdPrefix, kd, 1)) return false;
    if (!WriteMultipleSetsFrom(source, kfPrefix, kf, 1)) return false;
    // "ZE" may be missing; one that is there must be written.
    if (!WriteOneSetFrom(source, kZEArchive, kZEKind) && source.Has(kZEArchive)) return false;
    if (!WriteMultipleSetsFrom(source, kvPrefix, kv, 0)) return false;
    if (!WriteOneSetFrom(source, kbArchive, kb)) return false;
    // The optional kinds are written only when their first record is there.
    if (source.Has(phFirst) && !WriteMultipleSetsFrom(source, phPrefix, ph, 1)) return false;
    if (source.Has(pkFirst) && !WriteMultipleSetsFrom(source, pkPrefix, pk, 1)) return false;

    param.LoadFromArchive(own);

    if (source.Has(kjFirst) && !WriteMultipleSetsFrom(source, kjPrefix, kj, 1)) return false;
    return !source.Has(khFirst) || WriteMultipleSetsFrom(source, khPrefix, kh, 1);
}

bool W_6erBinBeleg::InsertKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param) {
    if (mode_ != Mode::Write) return false;
    // The handle keeps the pack, and with it the records' bytes, while they are moved.
    const W_RefBasis_SC<W_Archive> technikdaten = param.GetTechnikdaten();
    if (technikdaten.IsNull()) return false;
    technikdaten->Reset();
    if (technikdaten->IsEmpty()) return true;

    // The records are written from where they lie in the pack. A pack the view does not take whole goes
    // the container's way, whose reader reports what is wrong (a damaged pack is a failure, not an empty
    // construction).
    PackSource pack;
    size_t end = 0;
    bool viewed = false;
    try {
        viewed = pack.Read(technikdaten->pBuffer(), technikdaten->Bufsize(), end);
    } catch (const std::bad_alloc&) {
        return NoArchive(u"Technikdaten");
    }
    if (!viewed) {
        W_ArchiveContainer container;
        if (!container.LoadFromArchive(*technikdaten, GetError())) return false;
        if (container.IsEmpty()) return true;
        ContainerSource source(container);
        return MoveConstruction(source, container, param);
    }
    technikdaten->SetPosition(end);
    if (pack.IsEmpty()) return true;
    // The call parameters read their own archives from a container of just those.
    W_ArchiveContainer own;
    for (const W_LStringW* name : {&kInfoArchive, &kVersionArchive}) {
        const uint8_t* bytes = nullptr;
        size_t size = 0;
        if (!pack.Find(*name, bytes, size)) continue;
        W_RefBasis_SC<W_Archive> archive = W_NewArchive(bytes, size);
        if (archive.IsNull()) return NoArchive(*name);
        own.AddArchive(*name, archive);
    }
    return MoveConstruction(pack, own, param);
}

template <class Sink>
bool W_6erBinBeleg::ReadConstructionSets(Sink& sink) {
    static const W_LStringW kd(u"KD"), kf(u"KF"), kv(u"KV"), kt(u"KT"), kb(u"Kb"), pl(u"PL"), pa(u"Pa"),
        dt(u"DT"), pr(u"Pr"), ph(u"PH"), pk(u"PK"), pb(u"PB"), rb(u"RB"), jb(u"JB"), gb(u"GB"), fm(u"FM"),
        kj(u"KJ"), kw(u"KW"), kh(u"KH"), cb(u"CB");
    if (!ReadMultipleSetsInto(sink, kd, 1) || !ReadMultipleSetsInto(sink, kf, 1) || !ReadKXSaetzeInto(sink))
        return false;
    // "ZE" may be missing; its read still leaves its detail text. One that is there must be read.
    const void* ze = nullptr;
    if (!ReadOneSetInto(sink, kZEKind) && buffer_.GetSet(kZEKind, ze, -1) > 0) return false;
    if (!ReadMultipleSetsInto(sink, kv, 0)) return false;
    if (ContainsKTSatz() && !ReadOneSetInto(sink, kt)) return false;
    if (!ReadOneSetInto(sink, kb)) return false;
    if (ContainsPLSatz() && !ReadOneSetInto(sink, pl)) return false;
    if (!ReadMultipleSetsInto(sink, pa, 1)) return false;
    if (ContainsDTSatz() && !ReadOneSetInto(sink, dt)) return false;
    if (ContainsPrSatz() && !ReadOneSetInto(sink, pr)) return false;
    if (!ReadMultipleSetsInto(sink, ph, 1) || !ReadMultipleSetsInto(sink, pk, 1)) return false;
    if (ContainsPBSatz() && !ReadOneSetInto(sink, pb)) return false;
    if (ContainsRBSatz() && !ReadOneSetInto(sink, rb)) return false;
    if (ContainsJBSatz() && !ReadOneSetInto(sink, jb)) return false;
    if (ContainsGBSatz() && !ReadOneSetInto(sink, gb)) return false;
    if (ContainsFMSatz() && !ReadOneSetInto(sink, fm)) return false;
    if (ContainsKJSaetze() && !ReadMultipleSetsInto(sink, kj, 1)) return false;
    if (ContainsKWSaetze() && !ReadMultipleSetsInto(sink, kw, 1)) return false;
    if (ContainsKHSaetze() && !ReadMultipleSetsInto(sink, kh, 1)) return false;
    if (ContainsCBSatz() && !ReadOneSetInto(sink, cb)) return false;
    return true;
}

bool W_6erBinBeleg::ReadKonstruktionsdaten(W_WexlaHXHxCtrlErfParameter& param) {
    if (mode_ != Mode::Read) return false;

    // The records are packed straight from the document's bytes; the call parameters' own archives follow
    // them, as they would follow the records in one container.
    PackSink records;
    if (!ReadConstructionSets(records)) return false;

    // The join always gives 52-byte (Unicode) sketch items. Parameters that know no record versions of
    // their own would store the defaults, which call for the 8-bit layout and lose the sketch to the
    // wrong decoder; the stored versions then describe the sketch as it was joined.
    const bool knowsVersions = param.GetTechnikVersionInfo().GetCount() > 0;
    // Both archives of the call parameters are part of the result (a failure is reported by the store).
    W_ArchiveContainer own;
    param.StoreToArchive(own);
    if (!own.HasArchive(kInfoArchive) || !own.HasArchive(kVersionArchive)) return false;
    if (!knowsVersions && records.SketchSize() > 0 && !MarkSketchAsUnicode(own)) return false;

    size_t size = own.ArchiveSize();  // the pack's head and the call parameters' archives
    for (const PackSink::Record& r : records.Records())
        size += W_ArchivePackWriter::EntrySize(RecordName::Length(*r.kind, r.number), r.size);
    W_RefBasis_SC<W_Archive> packed = W_NewArchive(nullptr, 0);
    if (packed.IsNull()) return NoArchive(u"Technikdaten");
    W_ArchivePackWriter pack(*packed, static_cast<uint32_t>(records.Records().size() + own.GetCount()), size);
    for (const PackSink::Record& r : records.Records()) {
        const RecordName name(*r.kind, r.number);
        pack.Add(name.Units(), name.Count(), r.bytes, r.size);
    }
    for (int i = 0; i < own.GetCount(); ++i)
        pack.Add(own.GetNameView(i).data(), own.GetNameView(i).size(), own.GetArchiveByIdx(i)->pBuffer(),
                 own.GetArchiveByIdx(i)->Bufsize());
    param.GetTechnikdaten() = packed;
    return true;
}
