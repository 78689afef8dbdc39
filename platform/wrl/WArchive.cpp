// W_Archive, the little-endian helpers and W_ArchiveContainer.
#include "wrl/WArchive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "wrl/WFile.h"
#include "wrl/WMemory.h"

namespace {

// The format version of a packed archive container.
constexpr int32_t kContainerVersion = 1;

}  // namespace

// ---- little-endian helpers ----

namespace W_LE {

double F64(const uint8_t* p) {
    const uint64_t bits = U64(p);
    double v;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The reverse of F64. 1.0 has the bits 0x3FF0000000000000 and is written as six zero bytes, then
// F0 3F.
void PutF64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU64(p, bits);
}

void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, bits);
}

}  // namespace W_LE

// ---- W_ArchiveBytes ----

W_ArchiveBytes& W_ArchiveBytes::operator=(const W_ArchiveBytes& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
}

namespace {

// A kept byte block of at least `capacity` bytes (set to what it holds), or null.
uint8_t* TakeKept(size_t& capacity) noexcept {
    W_ByteBlock block = W_AllocateByteBlock(capacity);
    capacity = block ? block.get_deleter().capacity : 0;
    return block.release();
}

}  // namespace

uint8_t* W_ArchiveBytes::Take(size_t& capacity) {
    if (capacity < kW_KeptByteBlock) return static_cast<uint8_t*>(::operator new(capacity));
    uint8_t* room = TakeKept(capacity);
    if (!room) throw std::bad_alloc();
    return room;
}

void W_ArchiveBytes::Give(uint8_t* room, size_t capacity) noexcept {
    if (capacity < kW_KeptByteBlock)
        ::operator delete(room);
    else
        W_ByteBlockFree{capacity}(room);
}

W_ArchiveBytes::~W_ArchiveBytes() {
    if (owned_) Give(data_, capacity_);
}

W_ArchiveBytes& W_ArchiveBytes::operator=(W_ArchiveBytes&& other) {
    if (this == &other) return *this;
    if (!other.owned_) return *this = other;  // the block is not other's to hand on
    if (owned_) Give(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    owned_ = true;
    return *this;
}

const uint8_t& W_ArchiveBytes::at(size_t i) const {
    if (i >= size_) throw std::out_of_range("W_ArchiveBytes::at");
    return data_[i];
}

void W_ArchiveBytes::Relocate(size_t capacity) {
    uint8_t* room = Take(capacity);
    if (size_) std::memcpy(room, data_, size_);
    if (owned_) Give(data_, capacity_);
    data_ = room;
    capacity_ = capacity;
    owned_ = true;
}

void W_ArchiveBytes::resize(size_t size) {
    if (size > capacity_) Relocate(Grown(size));
    if (size > size_) std::memset(data_ + size_, 0, size - size_);
    size_ = size;
}

void W_ArchiveBytes::assign(const uint8_t* first, const uint8_t* last) {
    const size_t count = static_cast<size_t>(last - first);
    if (count > capacity_) {
        // Fresh room first: the bytes may lie in the room held now.
        size_t capacity = count;
        uint8_t* room = Take(capacity);
        std::memcpy(room, first, count);
        if (owned_) Give(data_, capacity_);
        data_ = room;
        capacity_ = capacity;
        owned_ = true;
    } else if (count) {
        std::memmove(data_, first, count);
    }
    size_ = count;
}

void W_ArchiveBytes::AppendGrown(const uint8_t* bytes, size_t count) {
    // The bytes may lie in the room held now: they are copied before it goes.
    size_t capacity = Grown(size_ + count);
    uint8_t* room = Take(capacity);
    if (size_) std::memcpy(room, data_, size_);
    std::memcpy(room + size_, bytes, count);
    if (owned_) Give(data_, capacity_);
    data_ = room;
    capacity_ = capacity;
    owned_ = true;
    size_ += count;
}

void W_ArchiveBytes::Share(uint8_t* block, size_t size) noexcept {
    if (owned_ && data_) Give(data_, capacity_);
    data_ = block;
    size_ = capacity_ = size;
    owned_ = false;
}

bool W_ArchiveBytes::Same(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) noexcept {
    return an == bn && (an == 0 || std::memcmp(a, b, an) == 0);
}

// ---- W_Archive ----

W_Archive::W_Archive(const void* bytes, size_t size) {
    // A null pointer or a size of zero gives an empty archive.
    if (bytes && size)
        data_.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

// Unlike Reset, this drops the bytes as well as the cursor and failure state.
void W_Archive::Clear() {
    data_.clear();
    pos_ = 0;
    failPos_ = 0;
    failed_ = false;
}

bool W_Archive::SetPosition(size_t position) {
    // The position just behind the last byte is allowed, as that is where stores append. The
    // failure flag is not touched, so moving the cursor after a failed load does not make loads
    // work again.
    if (position > data_.size()) return false;
    pos_ = position;
    return true;
}

void W_Archive::Reset() {
    pos_ = 0;
    failed_ = false;
    failPos_ = 0;
}

// The gate that loads pass before they touch the buffer. With 10 bytes and the cursor at 8, a
// request for 4 fails because only 2 remain, and failPos_ becomes 8. Later failures keep that
// first position.
bool W_Archive::Need(size_t count) {
    // The cursor is compared first because SetSize or Bytes can shrink the buffer below it, and
    // the subtraction would then wrap. Subtracting also avoids an overflow of pos_ + count for
    // huge counts.
    if (!failed_ && pos_ <= data_.size() && count <= data_.size() - pos_) return true;
    if (!failed_) {
        failed_ = true;
        failPos_ = pos_;
    }
    return false;
}

void W_Archive::StoreBytesInside(const void* bytes, size_t count) {
    if (count == 0) return;
    std::memcpy(Room(count), bytes, count);
}

void W_Archive::StoreInt16(int16_t v) {
    W_LE::PutU16(Room(2), static_cast<uint16_t>(v));
}

void W_Archive::StoreInt64(int64_t v) {
    W_LE::PutU64(Room(8), static_cast<uint64_t>(v));
}

void W_Archive::StoreDouble(double v) {
    W_LE::PutF64(Room(8), v);
}

void W_Archive::StoreFloat(float v) {
    W_LE::PutF32(Room(4), v);
}

// The count and the units in one piece of room, the units straight from the string, little-endian.
void W_Archive::StoreString(const W_LStringW& text) {
    StoreStringUnits(text.Str().data(), text.Str().size());
}

void W_Archive::StoreStringUnits(const char16_t* units, size_t count) {
    uint8_t* out = Room(4 + 2 * count);
    W_LE::PutU32(out, static_cast<uint32_t>(count));
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(out + 4, units, 2 * count);
    } else {
        for (size_t i = 0; i < count; ++i)
            W_LE::PutU16(out + 4 + 2 * i, static_cast<uint16_t>(units[i]));
    }
}

void W_Archive::StoreStringA(const W_LStringA& text) {
    StoreUInt32(static_cast<uint32_t>(text.Str().size()));
    StoreBytes(text.Str().data(), text.Str().size());
}

// Stores the whole buffer of the nested archive, wherever its cursor stands.
void W_Archive::StoreArchive(const W_Archive& archive) {
    StoreUInt32(static_cast<uint32_t>(archive.Bufsize()));
    StoreBytes(archive.pBuffer(), archive.Bufsize());
}

// A count of zero succeeds without using target, but still fails while the failure flag is set.
bool W_Archive::LoadBytes(void* target, size_t count) {
    if (!Need(count)) return false;
    if (count) std::memcpy(target, data_.data() + pos_, count);
    pos_ += count;
    return true;
}

bool W_Archive::SkipBytes(size_t count) {
    if (!Need(count)) return false;
    pos_ += count;
    return true;
}

bool W_Archive::LoadInt8(int8_t& v) {
    return LoadBytes(&v, 1);
}
bool W_Archive::LoadUInt8(uint8_t& v) {
    return LoadBytes(&v, 1);
}

// The fixed-size loads decode straight from the buffer and move the cursor last, so a failure
// changes neither value nor cursor.
bool W_Archive::LoadInt16(int16_t& v) {
    if (!Need(2)) return false;
    v = W_LE::I16(data_.data() + pos_);
    pos_ += 2;
    return true;
}

bool W_Archive::LoadUInt16(uint16_t& v) {
    if (!Need(2)) return false;
    v = W_LE::U16(data_.data() + pos_);
    pos_ += 2;
    return true;
}

bool W_Archive::LoadInt32(int32_t& v) {
    if (!Need(4)) return false;
    v = W_LE::I32(data_.data() + pos_);
    pos_ += 4;
    return true;
}

bool W_Archive::LoadUInt32(uint32_t& v) {
    if (!Need(4)) return false;
    v = W_LE::U32(data_.data() + pos_);
    pos_ += 4;
    return true;
}

bool W_Archive::LoadInt64(int64_t& v) {
    if (!Need(8)) return false;
    v = static_cast<int64_t>(W_LE::U64(data_.data() + pos_));
    pos_ += 8;
    return true;
}

bool W_Archive::LoadDouble(double& v) {
    if (!Need(8)) return false;
    v = W_LE::F64(data_.data() + pos_);
    pos_ += 8;
    return true;
}

bool W_Archive::LoadFloat(float& v) {
    if (!Need(4)) return false;
    v = W_LE::F32(data_.data() + pos_);
    pos_ += 4;
    return true;
}

bool W_Archive::LoadBool(bool& v) {
    uint8_t b;
    if (!LoadUInt8(b)) return false;
    // Any nonzero byte counts as true, although StoreBool writes only 0 or 1.
    v = b != 0;
    return true;
}

// The counted loads check the whole field (count and payload) before they move the cursor.
bool W_Archive::LoadString(W_LStringW& text) {
    if (!Need(4)) return false;
    const size_t count = W_LE::U32(data_.data() + pos_);
    if (count > (data_.size() - pos_ - 4) / 2) return Need(std::numeric_limits<size_t>::max());
    const uint8_t* p = data_.data() + pos_ + 4;
    // Into the string's own buffer: a text loaded again and again keeps its room.
    std::u16string& s = text.Str();
    s.clear();
    s.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(s.data(), p, 2 * count);
    } else {
        for (size_t i = 0; i < count; ++i)
            s[i] = static_cast<char16_t>(W_LE::U16(p + 2 * i));
    }
    pos_ += 4 + 2 * count;
    return true;
}

bool W_Archive::LoadStringA(W_LStringA& text) {
    if (!Need(4)) return false;
    const size_t count = W_LE::U32(data_.data() + pos_);
    // Need(4) has already passed, so subtracting the 4 count bytes cannot go below zero.
    if (count > data_.size() - pos_ - 4) return Need(std::numeric_limits<size_t>::max());
    text = W_LStringA(std::string(reinterpret_cast<const char*>(data_.data() + pos_ + 4), count));
    pos_ += 4 + count;
    return true;
}

bool W_Archive::LoadArchive(W_Archive& archive) {
    if (!Need(4)) return false;
    const size_t count = W_LE::U32(data_.data() + pos_);
    if (count > data_.size() - pos_ - 4) return Need(std::numeric_limits<size_t>::max());
    // The target becomes a fresh archive, with its cursor at the start and no failure flag.
    archive = W_Archive(data_.data() + pos_ + 4, count);
    pos_ += 4 + count;
    return true;
}

// Accepts versions from minVersion to maxVersion, both included, and leaves version unchanged on
// failure.
bool W_Archive::LoadVersion(int32_t& version, int32_t minVersion, int32_t maxVersion, W_Error& error) {
    int32_t found = 0;
    if (!LoadInt32(found)) {
        error.AddTailErrKey(u"WRL_ERR_ARCHIVE_DAMAGED", u"version");
        error.AddTailDetailError(u"The archive ends before its format version", static_cast<int>(pos_));
        return false;
    }
    if (found < minVersion || found > maxVersion) {
        // Steps back over the number just read before the failure is recorded, so both the cursor
        // and FailurePosition name the version field.
        pos_ -= 4;
        VersionError(error, u"archive", found, minVersion, maxVersion);
        Need(std::numeric_limits<size_t>::max());
        return false;
    }
    version = found;
    return true;
}

void W_Archive::VersionError(W_Error& error, const W_LStringW& what, int32_t version, int32_t minVersion,
                             int32_t maxVersion) {
    error.AddTailErrKey(u"WRL_ERR_ARCHIVE_VERSION", what);
    error.AddTailDetailError(W_LStringW::Formatted("Format version %d of %s is outside %d to %d", version,
                                                   what.ToUtf8().c_str(), minVersion, maxVersion),
                             version);
}

bool W_Archive::VersionError(const W_LStringW& className, const W_LStringW& source, int line, int32_t found,
                             int32_t lowest, int32_t highest) {
    W_Error error;
    // Picks the static overload, which only fills the error object; reporting and setting the flag
    // happen here.
    VersionError(error, className, found, lowest, highest);
    error.AddTailDetailError(source, line);
    WGetActiveErrorHandler().ReportError(error);
    Need(std::numeric_limits<size_t>::max());
    return false;
}

// The file layer's details follow the archive's error key.
bool W_Archive::ReadFromFile(const W_LStringW& path, W_Error& error) {
    W_BinaryFile file;
    W_Error details;
    if (file.Open(W_FSPathName(path), W_File::modeRead | W_File::modeOpenExisting, W_File::shareRead,
                  details) != W_SUCCESS) {
        error.AddTailErrKey(u"WRL_ERR_FILE_OPEN", path);
        error.Append(details);
        return false;
    }
    W_ArchiveBytes bytes(static_cast<size_t>(file.GetSize()));
    if (file.ReadDataExact(bytes.data(), bytes.size(), details) != W_SUCCESS) {
        error.AddTailErrKey(u"WRL_ERR_FILE_READ", path);
        error.Append(details);
        return false;
    }
    data_ = std::move(bytes);
    Reset();
    return true;
}

bool W_Archive::ReadFromFile(const W_FileName& file, W_Error& error) {
    return ReadFromFile(file.GetFileName(), error);
}

bool W_Archive::WriteToFile(const W_LStringW& path, W_Error& error) const {
    return WriteToFile(W_FileName(path), error);
}

// Written beside the target and renamed over it, so a failed write leaves the old file as it was.
bool W_Archive::WriteToFile(const W_FileName& file, W_Error& error) const {
    W_Error details;
    if (W_WriteFileAtomically(file, data_.data(), data_.size(), details) == W_SUCCESS) return true;
    error.AddTailErrKey(u"WRL_ERR_FILE_WRITE", file.GetFileName());
    error.Append(details);
    return false;
}

// ---- W_ArchiveContainer ----

// Packed form: version (int32), count (uint32), then per archive its name (string) and its bytes (nested
// archive: uint32 length, bytes).

namespace {

// FNV-1a over the name's UTF-16 units.
constexpr uint32_t kNameHashBasis = 2166136261u;
constexpr uint32_t NameHashStep(uint32_t hash, char16_t unit) {
    return (hash ^ static_cast<uint32_t>(unit)) * 16777619u;
}
uint32_t NameHash(const W_LStringW& name) {
    uint32_t h = kNameHashBasis;
    for (char16_t c : name.Str())
        h = NameHashStep(h, c);
    return h;
}

// Exact equality of two names, their units compared as bytes.
bool SameName(std::u16string_view x, std::u16string_view y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), 2 * x.size()) == 0);
}

// The runtime heap as an allocator; a refusal becomes std::bad_alloc.
template <class T>
struct HeapAllocator {
    using value_type = T;
    HeapAllocator() = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* block = W_Heap::Allocate(count * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { W_Heap::Free(block); }
    template <class U>
    bool operator==(const HeapAllocator<U>&) const noexcept {
        return true;
    }
};

// The archives of one unpacking and the bytes they share, in one block: this head, the archives, then the
// bytes. A large block is a kept byte block: freed at the top of the C library's heap, it would be given back
// to the system and cleared afresh by the next unpacking of the same size.
class ArchiveRun {
  public:
    // Null when the heap refuses the block.
    static ArchiveRun* Create(size_t count, size_t units, size_t bytes) noexcept {
        const size_t size = ArchivesAt() + count * sizeof(W_Archive) + 2 * units + bytes;
        size_t kept = 0;  // the capacity of a kept block
        void* block = nullptr;
        if (size >= kW_KeptByteBlock) {
            kept = size;
            block = TakeKept(kept);
        } else {
            block = W_Heap::Allocate(size);
        }
        if (!block) return nullptr;
        ArchiveRun* run = ::new (block) ArchiveRun(count, units, kept);
        for (size_t i = 0; i < count; ++i)
            ::new (static_cast<void*>(run->Place(i))) W_Archive();
        return run;
    }
    static void Destroy(ArchiveRun* run) noexcept {
        for (size_t i = 0; i < run->count_; ++i)
            run->Archive(i).~W_Archive();
        const size_t kept = run->kept_;
        run->~ArchiveRun();
        if (kept)
            W_ByteBlockFree{kept}(reinterpret_cast<uint8_t*>(run));
        else
            W_Heap::Free(run);
    }
    W_Archive& Archive(size_t i) noexcept { return *std::launder(Place(i)); }
    // The archives' names, one after another, then their bytes.
    char16_t* Names() noexcept {
        return reinterpret_cast<char16_t*>(Start() + ArchivesAt() + count_ * sizeof(W_Archive));
    }
    uint8_t* Bytes() noexcept { return reinterpret_cast<uint8_t*>(Names() + units_); }

  private:
    ArchiveRun(size_t count, size_t units, size_t kept) noexcept
        : count_(count), units_(units), kept_(kept) {}
    static constexpr size_t ArchivesAt() {
        return (sizeof(ArchiveRun) + alignof(W_Archive) - 1) / alignof(W_Archive) * alignof(W_Archive);
    }
    uint8_t* Start() noexcept { return reinterpret_cast<uint8_t*>(this); }
    W_Archive* Place(size_t i) noexcept { return reinterpret_cast<W_Archive*>(Start() + ArchivesAt()) + i; }

    size_t count_;
    size_t units_;
    size_t kept_;  // the capacity of a kept byte block; 0 for a block of the runtime heap
};

}  // namespace

W_RefBasis_SC<W_Archive> W_NewArchive(const void* bytes, size_t size) noexcept {
    try {
        return W_RefBasis_SC<W_Archive>(
            std::allocate_shared<W_Archive>(HeapAllocator<W_Archive>(), bytes, size));
    } catch (const std::bad_alloc&) {
        return W_RefBasis_SC<W_Archive>();
    }
}

void W_ArchiveContainer::AddArchive(const W_LStringW& name, W_Archive* archive) {
    // From here the handle owns the archive and will delete it, so the pointer must not belong to
    // another handle already.
    if (!archive) return;
    AddArchive(name, W_RefBasis_SC<W_Archive>(archive));
}

void W_ArchiveContainer::AddArchive(const W_LStringW& name, const W_RefBasis_SC<W_Archive>& archive) {
    if (archive.IsNull()) return;
    Put(W_LStringW(name), W_RefBasis_SC<W_Archive>(archive));
}

void W_ArchiveContainer::AddArchive(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive) {
    if (archive.IsNull()) return;
    Put(std::move(name), std::move(archive));
}

size_t W_ArchiveContainer::Find(const W_LStringW& name) const {
    if (slots_.empty()) return kNone;
    const uint32_t hash = NameHash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const uint32_t slot = slots_[at];
        if (slot == 0) return kNone;
        const Entry& e = entries_[slot - 1];
        if (e.hash == hash && SameName(e.Name(), name.Str())) return slot - 1;
    }
}

size_t W_ArchiveContainer::SlotCount(size_t count) {
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    return size;
}

void W_ArchiveContainer::IndexInto(std::vector<uint32_t>& slots) const noexcept {
    const size_t mask = slots.size() - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t at = entries_[i].hash & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = static_cast<uint32_t>(i + 1);
    }
}

void W_ArchiveContainer::Reindex(size_t count) {
    std::vector<uint32_t> slots(SlotCount(count), 0);
    IndexInto(slots);
    slots_ = std::move(slots);
}

void W_ArchiveContainer::Put(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive) {
    const uint32_t hash = NameHash(name);
    Put(std::move(name), std::move(archive), hash);
}

void W_ArchiveContainer::Put(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive, uint32_t hash) {
    const std::u16string_view units(name.Str());
    Put(units, hash, std::move(archive),
        [&](W_RefBasis_SC<W_Archive>&& a) { entries_.emplace_back(std::move(name), std::move(a), hash); });
}

void W_ArchiveContainer::PutUnpacked(std::u16string_view name, W_RefBasis_SC<W_Archive>&& archive,
                                     uint32_t hash) {
    Put(name, hash, std::move(archive),
        [&](W_RefBasis_SC<W_Archive>&& a) { entries_.emplace_back(name, std::move(a), hash); });
}

template <class Make>
void W_ArchiveContainer::Put(std::u16string_view name, uint32_t hash, W_RefBasis_SC<W_Archive>&& archive,
                             Make make) {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    if (!slots_.empty()) {
        for (;; at = (at + 1) & mask) {
            const uint32_t slot = slots_[at];
            if (slot == 0) break;
            Entry& e = entries_[slot - 1];
            if (e.hash == hash && SameName(e.Name(), name)) {
                // The name's units may lie in the block the old archive keeps: it takes a text of its own
                // first (which may throw before anything changed).
                if (e.units) {
                    e.name = W_LStringW(std::u16string(e.Name()));
                    e.units = nullptr;
                    e.count = 0;
                }
                e.archive = std::move(archive);
                return;
            }
        }
    }
    // Room for the entry and its slot first, so that nothing can fail once either has changed.
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<size_t>(8, 2 * entries_.size()));
    if (2 * (entries_.size() + 1) > slots_.size()) {
        Reindex(entries_.size() + 1);
        at = hash & (slots_.size() - 1);
        while (slots_[at] != 0)
            at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = static_cast<uint32_t>(entries_.size() + 1);
    make(std::move(archive));
}

W_RefBasis_SC<W_Archive> W_ArchiveContainer::GetArchive(const W_LStringW& name) const {
    const size_t at = Find(name);
    return at == kNone ? W_RefBasis_SC<W_Archive>() : entries_[at].archive;
}

bool W_ArchiveContainer::RemoveArchive(const W_LStringW& name) {
    const size_t at = Find(name);
    if (at == kNone) return false;
    // The new index's room first: once the entry is gone nothing can fail.
    std::vector<uint32_t> slots(SlotCount(entries_.size() - 1), 0);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    IndexInto(slots);
    slots_ = std::move(slots);
    return true;
}

void W_ArchiveContainer::RemoveAll() {
    entries_.clear();
    slots_.clear();
}

W_ArchivePackWriter::W_ArchivePackWriter(W_Archive& target, uint32_t count, size_t size) : target_(target) {
    // The pack's room is reserved once; the stores then put each byte down once.
    const size_t end = std::min(target.GetPosition(), target.Bufsize()) + size;
    if (end > target.Bytes().capacity()) target.Bytes().reserve(end);
    target.StoreVersion(kContainerVersion);
    target.StoreUInt32(count);
}

void W_ArchivePackWriter::Add(const W_LStringW& name, const void* bytes, size_t size) {
    Add(name.Str().data(), name.Str().size(), bytes, size);
}

// The entry's name, length and bytes go into one piece of room.
void W_ArchivePackWriter::Add(const char16_t* name, size_t units, const void* bytes, size_t size) {
    uint8_t* out = target_.StoreRoom(EntrySize(units, size));
    W_LE::PutU32(out, static_cast<uint32_t>(units));
    out += 4;
    if constexpr (std::endian::native == std::endian::little) {
        if (units) std::memcpy(out, name, 2 * units);
    } else {
        for (size_t i = 0; i < units; ++i)
            W_LE::PutU16(out + 2 * i, static_cast<uint16_t>(name[i]));
    }
    out += 2 * units;
    W_LE::PutU32(out, static_cast<uint32_t>(size));
    if (size) std::memcpy(out + 4, bytes, size);
}

size_t W_ArchiveContainer::ArchiveSize() const {
    size_t size = W_ArchivePackWriter::HeadSize();
    for (const Entry& e : entries_)
        size += W_ArchivePackWriter::EntrySize(e.Name().size(), e.archive->Bufsize());
    return size;
}

void W_ArchiveContainer::StoreToArchive(W_Archive& target) const {
    W_ArchivePackWriter pack(target, static_cast<uint32_t>(entries_.size()), ArchiveSize());
    for (const Entry& e : entries_)
        pack.Add(e.Name().data(), e.Name().size(), e.archive->pBuffer(), e.archive->Bufsize());
}

bool W_ArchiveContainer::LoadFromArchive(W_Archive& source, W_Error& error) {
    RemoveAll();
    const size_t start = source.GetPosition();
    auto fail = [&](const char* what) {
        RemoveAll();
        error.AddTailErrKey(u"WRL_ERR_ARCHIVE_DAMAGED", u"W_ArchiveContainer");
        error.AddTailDetailError(W_LStringW(what), static_cast<int>(source.GetPosition()));
        source.SetPosition(start);
        return false;
    };
    int32_t version = 0;
    if (!source.LoadVersion(version, kContainerVersion, kContainerVersion, error))
        return fail("format version");
    uint32_t count = 0;
    if (!source.LoadUInt32(count)) return fail("archive count");
    // Each archive takes at least 8 bytes (two lengths), so a count beyond that is damage, not a reason to
    // reserve memory.
    if (count > source.Remaining() / 8) return fail("archive count larger than the pack");
    entries_.reserve(count);
    Reindex(count);
    if (count == 0) return true;

    // Every archive's name and length are checked before anything is made. A field that does not fit is
    // loaded through the archive, which leaves it in the state of that failed load.
    const uint8_t* const data = source.pBuffer();
    const size_t first = source.GetPosition();
    const size_t end = source.Bufsize();
    size_t at = first;
    size_t units = 0, bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t left = end - at;
        const size_t unitsHere = left < 4 ? 0 : W_LE::U32(data + at);
        if (left < 4 || unitsHere > (left - 4) / 2) {
            source.SetPosition(at);
            W_LStringW unused;
            source.LoadString(unused);
            return fail("archive name");
        }
        const size_t lengthAt = at + 4 + 2 * unitsHere;
        const size_t rest = left - 4 - 2 * unitsHere;
        const size_t length = rest < 4 ? 0 : W_LE::U32(data + lengthAt);
        if (rest < 4 || length > rest - 4) {
            source.SetPosition(lengthAt);
            uint32_t claimed = 0;
            if (source.LoadUInt32(claimed)) source.SkipBytes(claimed);
            source.SetPosition(lengthAt);
            return fail("archive bytes");
        }
        units += unitsHere;
        bytes += length;
        at = lengthAt + 4 + length;
    }

    // The archives, their names and their bytes, one after another, are made in one block of the runtime
    // heap, which their handles share; the block goes when the last of the archives does.
    ArchiveRun* run = ArchiveRun::Create(count, units, bytes);
    if (!run) return fail("out of memory");
    std::shared_ptr<ArchiveRun> owner;
    try {
        owner = std::shared_ptr<ArchiveRun>(run, ArchiveRun::Destroy, HeapAllocator<ArchiveRun>());
    } catch (const std::bad_alloc&) {  // the run is destroyed already
        return fail("out of memory");
    }
    uint8_t* room = run->Bytes();
    char16_t* names = run->Names();
    try {
        for (size_t i = 0, from = first; i < count; ++i) {
            const size_t nameUnits = W_LE::U32(data + from);
            const size_t lengthAt = from + 4 + 2 * nameUnits;
            const size_t length = W_LE::U32(data + lengthAt);
            // The units are taken and hashed in one pass.
            uint32_t hash = kNameHashBasis;
            for (size_t u = 0; u < nameUnits; ++u) {
                const char16_t unit = static_cast<char16_t>(W_LE::U16(data + from + 4 + 2 * u));
                names[u] = unit;
                hash = NameHashStep(hash, unit);
            }
            W_Archive& archive = run->Archive(i);
            if (length) {
                std::memcpy(room, data + lengthAt + 4, length);
                archive.Bytes().Share(room, length);
                room += length;
            }
            // A repeated name replaces the earlier archive in its place.
            PutUnpacked(std::u16string_view(names, nameUnits),
                        W_RefBasis_SC<W_Archive>(std::shared_ptr<W_Archive>(owner, &archive)), hash);
            names += nameUnits;
            from = lengthAt + 4 + length;
        }
    } catch (const std::bad_alloc&) {  // a repeated name could not take a text of its own
        return fail("out of memory");
    }
    source.SetPosition(at);
    return true;
}
