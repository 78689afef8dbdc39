#include "agents/WTechnikVersionInfo.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace {

const W_LStringW kArchiveName(u"Versioninfo");
constexpr uint8_t kFormat = 1;

const char16_t* const kSatzVersionKeys[W_TechnikVersionInfoListe::kSatzVersionCount] = {
    u"kd_satz_version", u"kf_satz_version", u"kx_satz_version", u"ks_satz_version", u"kv_satz_version",
    u"kt_satz_version", u"kb_satz_version", u"pl_satz_version", u"pa_satz_version", u"pr_satz_version",
    u"ph_satz_version", u"pk_satz_version", u"pb_satz_version", u"rb_satz_version", u"jb_satz_version",
    u"gb_satz_version", u"fm_satz_version", u"dt_satz_version", u"kj_satz_version", u"kw_satz_version",
    u"kh_satz_version", u"cb_satz_version", u"ze_satz_version"};

// Reports that the versions could not be read or stored, with what was caught.
void ReportUnavailable(const char* operation, const W_Error* cause, const int* code) {
    W_Error error;
    error.AddTailDetailError(u"Versioninfo of Technicdata is not available", 0);
    W_LStringW text = W_LStringW("caught exception: W_TechnikVersionInfoListe::") + operation;
    if (code) text += W_LStringW(" - Errorcode: ") + MakeString(*code);
    error.AddTailDetailError(text, 0);
    if (cause && cause->HasErrors()) error.AddTailDetailError(*cause);
    WGetActiveErrorHandler().ReportError(error);
}

}  // namespace

// --- W_TechnikVersionInfo -------------------------------------------------------------------------------

size_t W_TechnikVersionInfo::ArchiveSize() const {
    return 4 + 2 * static_cast<size_t>(name_.GetLength()) + 4;
}

bool W_TechnikVersionInfo::LoadFromArchive(W_Archive& archive) {
    const size_t start = archive.GetPosition();
    W_LStringW name;
    int32_t version = 0;
    if (!archive.LoadString(name) || !archive.LoadInt32(version)) {
        archive.SetPosition(start);
        return false;
    }
    name_ = std::move(name);
    version_ = version;
    return true;
}

void W_TechnikVersionInfo::StoreToArchive(W_Archive& archive) const {
    archive.StoreString(name_);
    archive.StoreInt32(version_);
}

// --- W_TechnikVersionInfoListe --------------------------------------------------------------------------

W_TechnikVersionInfoListe::W_TechnikVersionInfoListe() {
    SetMultiTyp(false);
}

W_TechnikVersionInfoListe::W_TechnikVersionInfoListe(const W_TechnikVersionInfoListe& other)
    : W_PtrArray(other), loaded_(other.loaded_) {}

W_TechnikVersionInfoListe& W_TechnikVersionInfoListe::operator=(const W_TechnikVersionInfoListe& other) {
    W_PtrArray::operator=(other);
    loaded_ = other.loaded_;
    return *this;
}

W_TechnikVersionInfoListe::~W_TechnikVersionInfoListe() {
    RemoveAll();
}

const W_LStringW& W_TechnikVersionInfoListe::SatzVersionKey(int index) {
    // Made once: every call moves the versions by these keys, into the call block and back.
    static const std::array<W_LStringW, kSatzVersionCount + 1> keys = [] {
        std::array<W_LStringW, kSatzVersionCount + 1> made;
        for (int i = 0; i < kSatzVersionCount; ++i)
            made[static_cast<size_t>(i)] = W_LStringW(kSatzVersionKeys[i]);
        return made;
    }();
    if (index < 0 || index >= kSatzVersionCount) return keys[kSatzVersionCount];  // empty
    return keys[static_cast<size_t>(index)];
}

bool W_TechnikVersionInfoListe::InitTechnikVersionInfo() {
    if (IsLoaded()) return true;
    Reserve(GetCount() + kSatzVersionCount);
    for (int i = 0; i < kSatzVersionCount; ++i)
        AddTail(new W_TechnikVersionInfo(SatzVersionKey(i), 0));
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
    for (int i = 0, count = GetCount(); i < count; ++i) {
        W_TechnikVersionInfo* entry = GetAt(i);
        if (SameNameIgnoringCase(entry->GetName(), name)) return entry;
    }
    return nullptr;
}

const W_TechnikVersionInfo* W_TechnikVersionInfoListe::GetEntry(const W_LStringW& name) const {
    return const_cast<W_TechnikVersionInfoListe*>(this)->GetEntry(name);
}

int W_TechnikVersionInfoListe::GetSatzVersion(const W_LStringW& name) const {
    const W_TechnikVersionInfo* entry = GetEntry(name);
    return entry ? entry->GetVersion() : 0;
}

int W_TechnikVersionInfoListe::GetSatzVersion(const W_ArchiveContainer& container, const W_LStringW& name) {
    if (!IsLoaded() && !LoadFromContainer(container)) return 0;
    return GetSatzVersion(name);
}

void W_TechnikVersionInfoListe::SetSatzVersion(W_LStringW name, int version) {
    if (!IsLoaded()) InitTechnikVersionInfo();
    if (version < 0) version = 0;
    if (W_TechnikVersionInfo* entry = GetEntry(name)) {
        entry->SetVersion(version);
        return;
    }
    AddTail(new W_TechnikVersionInfo(std::move(name), version));
}

bool W_TechnikVersionInfoListe::IsUnicodeBeleg() const {
    constexpr int kPa = 8;  // "pa_satz_version"
    return IsLoaded() && GetSatzVersion(SatzVersionKey(kPa)) >= 10;
}

bool W_TechnikVersionInfoListe::LoadFromContainer(const W_ArchiveContainer& container) {
    try {
        W_RefBasis_SC<W_Archive> archive = container.GetArchive(kArchiveName);
        if (archive.IsNull()) return InitTechnikVersionInfo();

        archive->Reset();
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
    // The stored form is looked at where it lies: format byte, count, then each name and version. Where it
    // is whole and nothing follows it, the archive is replaced by a copy with the one version changed or the
    // one entry appended, the bytes a list loaded from it would store.
    W_RefBasis_SC<W_Archive> stored = container.GetArchive(kArchiveName);
    if (!stored.IsNull() && stored->Bufsize() >= 5 && stored->pBuffer()[0] == kFormat) {
        const uint8_t* bytes = stored->pBuffer();
        const size_t size = stored->Bufsize();
        const int32_t count = W_LE::I32(bytes + 1);
        size_t at = 5;
        size_t versionAt = 0;  // of the first entry of that name; 0 while none was met
        int32_t i = 0;
        for (; i < count; ++i) {
            if (size - at < 4) break;
            const size_t units = W_LE::U32(bytes + at);
            if (units > (size - at - 4) / 2 || size - at - 4 - 2 * units < 4) break;
            if (versionAt == 0 && StoredNameIs(bytes + at + 4, units, name)) versionAt = at + 4 + 2 * units;
            at += 4 + 2 * units + 4;
        }
        if (count >= 0 && i == count && at == size) {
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
