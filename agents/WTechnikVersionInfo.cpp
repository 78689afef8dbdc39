#include "agents/WTechnikVersionInfo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

const W_LStringW kArchiveName(u"Versioninfo");
constexpr uint8_t kFormat = 1;

const char16_t* const kSatzVersionKeys[W_TechnikVersionInfoListe::kSatzVersionCount] = {
    u"kd_satz_version", u"kf_satz_version", u"kx_satz_version", u"ks_satz_version", u"kv_satz_version",
    u"kt_satz_version", u"kb_satz_version", u"pl_satz_version", u"pa_satz_version", u"pr_satz_version",
    u"ph_satz_version", u"pk_satz_version", u"pb_satz_version", u"rb_satz_version", u"jb_satz_version",
    u"gb_satz_version", u"fm_satz_version", u"dt_satz_version", u"kj_satz_version", u"kw_satz_version",
    u"kh_satz_version", u"cb_satz_version", u"ze_satz_version"};
// Every default key is two letters and this.
constexpr std::u16string_view kKeySuffix = u"_satz_version";
constexpr size_t kKeyLength = 2 + kKeySuffix.size();
constexpr int kPaKey = 8;  // "pa_satz_version"

using KeyTable = std::array<W_LStringW, W_TechnikVersionInfoListe::kSatzVersionCount + 1>;

// The default keys and an empty text after them.
[[gnu::noinline]] KeyTable MakeKeys() {
    KeyTable made;
    for (int i = 0; i < W_TechnikVersionInfoListe::kSatzVersionCount; ++i)
        made[static_cast<size_t>(i)] = W_LStringW(kSatzVersionKeys[i]);
    return made;
}

// Made once (the making kept out of line, so that asking for them is a test and a load).
const KeyTable& Keys() {
    static const KeyTable keys = MakeKeys();
    return keys;
}

// The default key that a name of `count` units (unit(i) gives each) spells exactly, or null.
template <class Unit>
const W_LStringW* KeyOf(Unit unit, size_t count) {
    if (count != kKeyLength) return nullptr;
    for (size_t i = 0; i < kKeySuffix.size(); ++i)
        if (unit(2 + i) != kKeySuffix[i]) return nullptr;
    const char16_t first = unit(0), second = unit(1);
    for (int k = 0; k < W_TechnikVersionInfoListe::kSatzVersionCount; ++k)
        if (kSatzVersionKeys[k][0] == first && kSatzVersionKeys[k][1] == second)
            return &Keys()[static_cast<size_t>(k)];
    return nullptr;
}

// The same for a text: the keys themselves are known by their address.
const W_LStringW* KeyOf(const W_LStringW& name) {
    const auto& keys = Keys();
    const std::less<const W_LStringW*> before;
    if (!before(&name, keys.data()) &&
        before(&name, keys.data() + W_TechnikVersionInfoListe::kSatzVersionCount))
        return &name;
    const std::u16string& text = name.Str();
    return KeyOf([&text](size_t i) { return text[i]; }, text.size());
}

// The same for a name as the archive holds it: `count` little-endian UTF-16 units at `units`.
const W_LStringW* StoredKeyOf(const uint8_t* units, size_t count) {
    return KeyOf([units](size_t i) { return static_cast<char16_t>(W_LE::U16(units + 2 * i)); }, count);
}

// Reports that the versions could not be read or stored, with what was caught.
void ReportUnavailable(const char* operation, const W_Error* cause, const int* code) {
    // Both pointers are optional and stay null when a read merely came up short. With code 7 in a
    // load, the second entry ends in "GetKonstruktionsVersionInfo - Errorcode: 7".
    W_Error error;
    error.AddTailDetailError(u"Versioninfo of Technicdata is not available", 0);
    W_LStringW text = W_LStringW("caught exception: W_TechnikVersionInfoListe::") + operation;
    if (code) text += W_LStringW(" - Errorcode: ") + MakeString(*code);
    error.AddTailDetailError(text, 0);
    if (cause && cause->HasErrors()) error.AddTailDetailError(*cause);
    WGetActiveErrorHandler().ReportError(error);
}

// The stored form of the list, read where it lies: the format byte, the count, then each entry's name (a
// 32-bit count of units and the units) and version. Walks the entries, handing `visit` the units, their
// count and the offset of the version of each, and answers where the list ends; 0 when the list is not
// whole, exactly where the list's own load (format byte, then W_PtrArray::LoadFromArchive) would fail.
// Bytes after the list do not count, as they do not for the load.
template <class Visit>
size_t WalkStored(const uint8_t* bytes, size_t size, int32_t& count, Visit visit) {
    if (size < 5 || bytes[0] != kFormat) return 0;
    count = W_LE::I32(bytes + 1);
    if (count < 0 || static_cast<size_t>(count) > size - 5) return 0;
    size_t at = 5;
    for (int32_t i = 0; i < count; ++i) {
        if (size - at < 4) return 0;
        const size_t units = W_LE::U32(bytes + at);
        if (units > (size - at - 4) / 2 || size - at - 4 - 2 * units < 4) return 0;
        visit(bytes + at + 4, units, at + 4 + 2 * units);
        at += 4 + 2 * units + 4;
    }
    return at;
}

}  // namespace

// --- W_TechnikVersionInfo -------------------------------------------------------------------------------

// Entries a list makes together, one after another behind the block's head; each entry holds the block
// once, and the last one to go frees it. The block also knows whether one of its entries was given another
// name since, which tells the list whether the default keys still stand where it made them. Entries of one
// block may be freed or renamed on different threads (an entry may leave its list), so both are atomic.
class W_TechnikVersionInfo::Block {
  public:
    // A block with room for `count` (1 or more) entries, held once for each; throws std::bad_alloc.
    static Block* Make(size_t count) {
        void* memory = ::operator new(EntriesAt() + count * sizeof(W_TechnikVersionInfo));
        return new (memory) Block(count);
    }
    // Where the entries go.
    void* Place(size_t index) {
        return reinterpret_cast<unsigned char*>(this) + EntriesAt() + index * sizeof(W_TechnikVersionInfo);
    }
    void Release(size_t count = 1) noexcept {
        if (holds_.fetch_sub(count, std::memory_order_acq_rel) == count) {
            this->~Block();
            ::operator delete(this);
        }
    }
    void NoteRenamed() noexcept { renamed_.store(true, std::memory_order_relaxed); }
    bool Renamed() const noexcept { return renamed_.load(std::memory_order_relaxed); }

  private:
    explicit Block(size_t count) : holds_(count) {}
    ~Block() = default;

    // The entries follow the head, aligned for them.
    static constexpr size_t EntriesAt() {
        return (sizeof(Block) + alignof(W_TechnikVersionInfo) - 1) / alignof(W_TechnikVersionInfo) *
               alignof(W_TechnikVersionInfo);
    }

    std::atomic<size_t> holds_;
    std::atomic<bool> renamed_{false};
};

W_TechnikVersionInfo::W_TechnikVersionInfo(W_LStringW name, int32_t version) : version_(version) {
    key_ = KeyOf(name);
    if (!key_) name_ = std::move(name);
}

W_TechnikVersionInfo::W_TechnikVersionInfo(const W_TechnikVersionInfo& other)
    : IObject(other), name_(other.name_), key_(other.key_), version_(other.version_) {}

W_TechnikVersionInfo& W_TechnikVersionInfo::operator=(const W_TechnikVersionInfo& other) {
    if (this != &other) {
        name_ = other.name_;
        key_ = other.key_;
        version_ = other.version_;
        if (home_) home_->NoteRenamed();
    }
    return *this;
}

void* W_TechnikVersionInfo::operator new(std::size_t size) {
    return ::operator new(size);
}

void W_TechnikVersionInfo::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

void W_TechnikVersionInfo::operator delete(W_TechnikVersionInfo* entry, std::destroying_delete_t) noexcept {
    Block* const home = entry->home_;
    void* const memory = dynamic_cast<void*>(entry);  // a derived entry's own start
    entry->~W_TechnikVersionInfo();
    if (home)
        home->Release();
    else
        ::operator delete(memory);
}

size_t W_TechnikVersionInfo::ArchiveSize() const {
    return 4 + 2 * static_cast<size_t>(GetName().GetLength()) + 4;
}

bool W_TechnikVersionInfo::LoadFromArchive(W_Archive& archive) {
    const size_t start = archive.GetPosition();
    // A default key is taken by reference, without a text of its own.
    if (!archive.Failed() && archive.Remaining() >= 4) {
        const uint8_t* at = archive.pBuffer() + start;
        const size_t units = W_LE::U32(at);
        if (units == kKeyLength && archive.Remaining() - 4 >= 2 * units) {
            if (const W_LStringW* key = StoredKeyOf(at + 4, units)) {
                int32_t version = 0;
                if (!archive.SkipBytes(4 + 2 * units) || !archive.LoadInt32(version)) {
                    archive.SetPosition(start);
                    return false;
                }
                key_ = key;
                name_.Empty();
                version_ = version;
                if (home_) home_->NoteRenamed();
                return true;
            }
        }
    }
    W_LStringW name;
    int32_t version = 0;
    if (!archive.LoadString(name) || !archive.LoadInt32(version)) {
        archive.SetPosition(start);
        return false;
    }
    key_ = nullptr;
    name_ = std::move(name);
    version_ = version;
    if (home_) home_->NoteRenamed();
    return true;
}

void W_TechnikVersionInfo::StoreToArchive(W_Archive& archive) const {
    archive.StoreString(GetName());
    archive.StoreInt32(version_);
}

// --- W_TechnikVersionInfoListe --------------------------------------------------------------------------

W_TechnikVersionInfoListe::W_TechnikVersionInfoListe() {
    SetMultiTyp(false);
}

// The flag travels with the entries; without it a copy of a filled list would count as unloaded
// and get the defaults appended.
W_TechnikVersionInfoListe::W_TechnikVersionInfoListe(const W_TechnikVersionInfoListe& other)
    : W_PtrArray(other), loaded_(other.loaded_) {}

W_TechnikVersionInfoListe& W_TechnikVersionInfoListe::operator=(const W_TechnikVersionInfoListe& other) {
    W_PtrArray::operator=(other);
    loaded_ = other.loaded_;
    keysBlock_ = nullptr;
    return *this;
}

void W_TechnikVersionInfoListe::NoteKeysInPlace(W_TechnikVersionInfo::Block* block) {
    const auto& keys = Keys();
    size_t count = 0;
    while (count < static_cast<size_t>(kSatzVersionCount) && static_cast<int>(count) < GetCount() &&
           GetAt(static_cast<int>(count))->key_ == &keys[count])
        ++count;
    keysBlock_ = block;
    keysInPlace_ = count;
    keysChanges_ = GetChangeCount();
    blockEntries_ = static_cast<size_t>(GetCount());
}

bool W_TechnikVersionInfoListe::KeysInPlace() const {
    // Only while no entry came, went or moved (the count of changes) and none of the block's was renamed.
    return keysBlock_ && GetChangeCount() == keysChanges_ && !keysBlock_->Renamed();
}

const W_TechnikVersionInfo* W_TechnikVersionInfoListe::KeyInPlace(const W_LStringW* key) const {
    if (!KeysInPlace()) return nullptr;
    const size_t index = static_cast<size_t>(key - Keys().data());
    return index < keysInPlace_ ? GetAt(static_cast<int>(index)) : nullptr;
}

W_TechnikVersionInfoListe::~W_TechnikVersionInfoListe() {
    if (keysBlock_ && GetChangeCount() == keysChanges_ && GetCount() == static_cast<int>(blockEntries_)) {
        // The entries are the block's, none gone or added since: each holds the block once.
        for (int i = 0, count = GetCount(); i < count; ++i)
            GetAt(i)->W_TechnikVersionInfo::~W_TechnikVersionInfo();
        W_TechnikVersionInfo::Block* block = keysBlock_;
        ForgetAll();
        block->Release(blockEntries_);
        return;
    }
    RemoveAll();
}

const W_LStringW& W_TechnikVersionInfoListe::SatzVersionKey(int index) {
    // Made once: every call moves the versions by these keys, into the call block and back.
    const auto& keys = Keys();
    if (index < 0 || index >= kSatzVersionCount) return keys[kSatzVersionCount];  // empty
    return keys[static_cast<size_t>(index)];
}

bool W_TechnikVersionInfoListe::InitTechnikVersionInfo() {
    if (IsLoaded()) return true;
    // Room first: once the entries are made, adding them cannot fail.
    Reserve(GetCount() + kSatzVersionCount);
    W_TechnikVersionInfo::Block* block = W_TechnikVersionInfo::Block::Make(kSatzVersionCount);
    const auto& keys = Keys();
    W_TechnikVersionInfo* first = nullptr;
    for (size_t i = 0; i < kSatzVersionCount; ++i) {
        W_TechnikVersionInfo* made = new (block->Place(i)) W_TechnikVersionInfo(&keys[i], {}, 0, block);
        if (i == 0) first = made;
    }
    const bool alone = GetCount() == 0;
    AddTailMade(first, kSatzVersionCount);
    if (alone) NoteKeysInPlace(block);
    SetIsLoaded();
    return true;
}

namespace {

enum class Match { No, Yes, Undecided };

// Whether a name of `count` units (unit(i) gives each) equals `other` ignoring case, where that can be told
// without case folding: where both stay within ASCII up to their first difference only A-Z fold, and a
// letter beyond ASCII could fold onto ASCII only if it were met. Undecided from the first differing unit
// beyond ASCII on, and for names of different lengths that agree as far as the shorter goes.
template <class Unit>
Match MatchWithinAscii(Unit unit, size_t count, const std::u16string& other) {
    const size_t common = std::min(count, other.size());
    for (size_t i = 0; i < common; ++i) {
        char16_t p = unit(i), q = other[i];
        if (p == q) continue;
        if ((p | q) >= 0x80) return Match::Undecided;
        if (p >= u'A' && p <= u'Z') p = static_cast<char16_t>(p + 0x20);
        if (q >= u'A' && q <= u'Z') q = static_cast<char16_t>(q + 0x20);
        if (p != q) return Match::No;
    }
    return count == other.size() ? Match::Yes : Match::Undecided;
}

// Equal ignoring case, as CompareNoCase decides it.
bool SameNameIgnoringCase(const W_LStringW& a, const W_LStringW& b) {
    const std::u16string& x = a.Str();
    const Match m = MatchWithinAscii([&x](size_t i) { return x[i]; }, x.size(), b.Str());
    return m == Match::Undecided ? a.CompareNoCase(b) == 0 : m == Match::Yes;
}

// The same for a name as the archive holds it: `count` little-endian UTF-16 units at `units`.
bool StoredNameIs(const uint8_t* units, size_t count, const W_LStringW& name) {
    const Match m = MatchWithinAscii(
        [units](size_t i) { return static_cast<char16_t>(W_LE::U16(units + 2 * i)); }, count, name.Str());
    if (m != Match::Undecided) return m == Match::Yes;
    std::u16string text(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        text[i] = static_cast<char16_t>(W_LE::U16(units + 2 * i));
    return W_LStringW(std::move(text)).CompareNoCase(name) == 0;
}

}  // namespace

W_TechnikVersionInfo* W_TechnikVersionInfoListe::GetEntry(const W_LStringW& name) {
    if (GetCount() == 0) return nullptr;
    // Two default keys are equal ignoring case only when they are the same key: where the name and an entry
    // both are one, their addresses decide.
    const W_LStringW* key = KeyOf(name);
    if (key)
        if (const W_TechnikVersionInfo* entry = KeyInPlace(key))
            return const_cast<W_TechnikVersionInfo*>(entry);
    for (int i = 0, count = GetCount(); i < count; ++i) {
        W_TechnikVersionInfo* entry = GetAt(i);
        if (key && entry->key_) {
            if (entry->key_ == key) return entry;
        } else if (SameNameIgnoringCase(entry->GetName(), name)) {
            return entry;
        }
    }
    return nullptr;
}

const W_TechnikVersionInfo* W_TechnikVersionInfoListe::GetEntry(const W_LStringW& name) const {
    // The cast selects the non-const overload, which does the search and modifies nothing; without
    // it this method would call itself endlessly.
    return const_cast<W_TechnikVersionInfoListe*>(this)->GetEntry(name);
}

int W_TechnikVersionInfoListe::GetSatzVersion(const W_LStringW& name) const {
    const W_TechnikVersionInfo* entry = GetEntry(name);
    return entry ? entry->GetVersion() : 0;
}

int W_TechnikVersionInfoListe::GetSatzVersion(const W_ArchiveContainer& container, const W_LStringW& name) {
    // The container is consulted just while the list is unloaded; afterwards the answer comes from
    // the entries in memory, whichever container is passed.
    if (!IsLoaded() && !LoadFromContainer(container)) return 0;
    return GetSatzVersion(name);
}

void W_TechnikVersionInfoListe::SetSatzVersion(const W_LStringW& name, int version) {
    if (!IsLoaded()) InitTechnikVersionInfo();
    if (version < 0) version = 0;
    if (W_TechnikVersionInfo* entry = GetEntry(name)) {
        entry->SetVersion(version);
        return;
    }
    const bool inPlace = KeysInPlace();
    AddTail(new W_TechnikVersionInfo(name, version));
    if (inPlace) keysChanges_ = GetChangeCount();  // an entry behind them leaves the keys where they are
}

bool W_TechnikVersionInfoListe::IsUnicodeBeleg() const {
    return IsLoaded() && GetSatzVersion(SatzVersionKey(kPaKey)) >= 10;
}

bool W_TechnikVersionInfoListe::IsUnicodeBeleg(const W_ArchiveContainer& container) {
    W_RefBasis_SC<W_Archive> archive = container.GetArchive(kArchiveName);
    // Without "Versioninfo" a list takes the defaults: "pa_satz_version" 0.
    if (archive.IsNull()) return false;
    try {
        const uint8_t* bytes = archive->pBuffer();
        const W_LStringW& pa = Keys()[kPaKey];
        int32_t count = 0;
        const uint8_t* version = nullptr;  // of the first entry of that name
        auto find = [&](const uint8_t* units, size_t length, size_t versionAt) {
            if (!version && StoredNameIs(units, length, pa)) version = bytes + versionAt;
        };
        if (WalkStored(bytes, archive->Bufsize(), count, find) != 0)
            return version && W_LE::I32(version) >= 10;
    } catch (...) {
        // The list's own load below meets what this met, and reports it.
    }
    // Not whole: the list's load reports what it meets and answers false.
    W_TechnikVersionInfoListe versions;
    versions.LoadFromContainer(container);
    return versions.IsUnicodeBeleg();
}

bool W_TechnikVersionInfoListe::LoadStored(W_Archive& archive) {
    const uint8_t* bytes = archive.pBuffer();
    int32_t stored = 0;
    const size_t end = WalkStored(bytes, archive.Bufsize(), stored, [](const uint8_t*, size_t, size_t) {});
    if (end == 0) return false;
    const size_t count = static_cast<size_t>(stored);
    // Room first: once the entries are made, nothing can fail.
    Reserve(static_cast<int>(count));
    W_TechnikVersionInfo* first = nullptr;
    if (count > 0) {
        W_TechnikVersionInfo::Block* block = W_TechnikVersionInfo::Block::Make(count);
        size_t made = 0;
        try {
            for (size_t at = 5; made < count; ++made) {
                const size_t units = W_LE::U32(bytes + at);
                const uint8_t* text = bytes + at + 4;
                const W_LStringW* key = StoredKeyOf(text, units);
                W_LStringW name;
                if (!key) {
                    std::u16string& own = name.Str();
                    own.resize(units);
                    for (size_t i = 0; i < units; ++i)
                        own[i] = static_cast<char16_t>(W_LE::U16(text + 2 * i));
                }
                const int32_t version = W_LE::I32(text + 2 * units);
                W_TechnikVersionInfo* entry =
                    new (block->Place(made)) W_TechnikVersionInfo(key, std::move(name), version, block);
                if (made == 0) first = entry;
                at += 4 + 2 * units + 4;
            }
        } catch (...) {
            for (size_t i = made; i-- > 0;)
                first[i].~W_TechnikVersionInfo();
            block->Release(count);
            throw;
        }
    }
    RemoveAll();
    keysBlock_ = nullptr;
    if (count > 0) {
        AddTailMade(first, count);
        NoteKeysInPlace(first->home_);
    }
    archive.SetPosition(end);
    return true;
}

bool W_TechnikVersionInfoListe::LoadFromContainer(const W_ArchiveContainer& container) {
    try {
        W_RefBasis_SC<W_Archive> archive = container.GetArchive(kArchiveName);
        if (archive.IsNull()) return InitTechnikVersionInfo();

        archive->Reset();
        // A whole stored list replaces the entries at once; anything else is read step by step below, which
        // tells what is wrong with it.
        if (LoadStored(*archive)) {
            SetIsLoaded();
            return true;
        }
        uint8_t format = 0;
        if (!archive->LoadUInt8(format)) {
            ReportUnavailable("GetKonstruktionsVersionInfo", nullptr, nullptr);
            return false;
        }
        if (format != kFormat) {
            // A format we do not know: reported, and the list stays as it is.
            archive->VersionError(W_LStringW(u"W_TechnikVersionInfoListe"),
                                  W_LStringW(u"WTechnikVersionInfo"), 132, format, kFormat, kFormat);
            return false;
        }
        // Read into a fresh list so a damaged archive leaves this one untouched, and a good one replaces the
        // entries instead of adding to them.
        W_TechnikVersionInfoListe read;
        if (!read.W_PtrArray::LoadFromArchive(*archive)) {
            ReportUnavailable("GetKonstruktionsVersionInfo", nullptr, nullptr);
            return false;
        }
        W_PtrArray::operator=(std::move(read));
        SetIsLoaded();
        return true;
    } catch (int code) {
        ReportUnavailable("GetKonstruktionsVersionInfo", nullptr, &code);
    } catch (...) {
        ReportUnavailable("GetKonstruktionsVersionInfo", nullptr, nullptr);
    }
    return false;
}

bool W_TechnikVersionInfoListe::LoadFromContainer(const W_RefBasis_SC<W_Archive>& packed) {
    // Neither a null handle nor an empty archive is reported; an archive that cannot be unpacked
    // is, together with the container's own errors.
    if (packed.IsNull()) return false;
    packed->Reset();
    if (packed->IsEmpty()) return false;
    W_ArchiveContainer container;
    W_Error error;
    if (!container.LoadFromArchive(*packed, error)) {
        ReportUnavailable("GetKonstruktionsVersionInfo", &error, nullptr);
        return false;
    }
    return LoadFromContainer(container);
}

bool W_TechnikVersionInfoListe::StoreToContainer(W_ArchiveContainer& container) {
    try {
        W_RefBasis_SC<W_Archive> archive = W_NewArchive(nullptr, 0);
        if (archive.IsNull()) {
            ReportUnavailable("SetKonstruktionsVersionInfo", nullptr, nullptr);
            return false;
        }
        // The defaults first, so that the archive is made in its final size at once and the stores only
        // fill it (it ends where they end).
        if (!IsLoaded()) InitTechnikVersionInfo();
        archive->SetSize(ArchiveSize() + 1);
        archive->StoreUInt8(kFormat);
        StoreToArchive(*archive);
        archive->SetSize(archive->GetPosition());
        container.AddArchive(kArchiveName, archive);
        return true;
    } catch (int code) {
        ReportUnavailable("SetKonstruktionsVersionInfo", nullptr, &code);
    } catch (...) {
        ReportUnavailable("SetKonstruktionsVersionInfo", nullptr, nullptr);
    }
    return false;
}

bool W_TechnikVersionInfoListe::RaiseStoredSatzVersion(W_ArchiveContainer& container, const W_LStringW& name,
                                                       int lowest) {
    // The stored form is looked at where it lies. Where it is whole and nothing follows it, the archive is
    // replaced by a copy with the one version changed or the one entry appended, the bytes a list loaded
    // from it would store.
    W_RefBasis_SC<W_Archive> stored = container.GetArchive(kArchiveName);
    if (!stored.IsNull()) {
        const uint8_t* bytes = stored->pBuffer();
        const size_t size = stored->Bufsize();
        int32_t count = 0;
        size_t versionAt = 0;  // of the first entry of that name; 0 while none was met
        auto find = [&](const uint8_t* units, size_t length, size_t at) {
            if (versionAt == 0 && StoredNameIs(units, length, name)) versionAt = at;
        };
        const size_t end = WalkStored(bytes, size, count, find);
        if (end != 0 && end == size) {
            if (versionAt != 0 && W_LE::I32(bytes + versionAt) >= lowest) return true;
            W_RefBasis_SC<W_Archive> raised = W_NewArchive(bytes, size);
            if (raised.IsNull()) {
                ReportUnavailable("SetKonstruktionsVersionInfo", nullptr, nullptr);
                return false;
            }
            raised->SetPosition(size);
            if (versionAt != 0) {
                W_LE::PutU32(raised->pBuffer() + versionAt, static_cast<uint32_t>(lowest));
            } else {
                raised->StoreString(name);
                raised->StoreInt32(lowest);
                W_LE::PutU32(raised->pBuffer() + 1, static_cast<uint32_t>(count + 1));
            }
            container.AddArchive(kArchiveName, raised);
            return true;
        }
    }
    W_TechnikVersionInfoListe versions;
    if (!versions.LoadFromContainer(container) || versions.GetSatzVersion(name) >= lowest) return true;
    versions.SetSatzVersion(name, lowest);
    return versions.StoreToContainer(container);
}

size_t W_TechnikVersionInfoListe::ArchiveSizeElement(const W_TechnikVersionInfo& element) const {
    return element.ArchiveSize();
}

void W_TechnikVersionInfoListe::StoreElementToArchive(W_Archive& archive,
                                                      const W_TechnikVersionInfo& element) const {
    element.StoreToArchive(archive);
}

bool W_TechnikVersionInfoListe::LoadElementFromArchive(W_Archive& archive, W_TechnikVersionInfo& element) {
    return element.LoadFromArchive(archive);
}
