// Archives: a growable byte buffer with a cursor, its shared handle, and named sets of archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WObject.h"

class W_FileName;

// Little-endian field decoding from raw bytes (for fixed-layout records read out of a buffer).
namespace W_LE {
inline uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(U16(p));
}
inline uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(U32(p));
}
inline uint64_t U64(const uint8_t* p) {
    return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}
double F64(const uint8_t* p);
float F32(const uint8_t* p);
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void PutU64(uint8_t* p, uint64_t v);
void PutF64(uint8_t* p, double v);
void PutF32(uint8_t* p, float v);
}  // namespace W_LE

// The bytes of an archive: a growable run of bytes that either owns its memory or lies in a block that
// something else keeps for as long as the run lives (the archives of one unpacking lie in one block). A
// shared run is written in place; growing it past its length moves its bytes into memory of their own, and
// a copy of it, or a move out of it, owns its bytes. Grown room is zero-filled, as a vector's.
class W_ArchiveBytes {
  public:
    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    W_ArchiveBytes() noexcept = default;
    explicit W_ArchiveBytes(size_t size) { resize(size); }
    W_ArchiveBytes(const uint8_t* first, const uint8_t* last) { assign(first, last); }
    W_ArchiveBytes(const W_ArchiveBytes& other) { assign(other.begin(), other.end()); }
    W_ArchiveBytes(W_ArchiveBytes&& other) { *this = std::move(other); }
    W_ArchiveBytes& operator=(const W_ArchiveBytes& other);
    W_ArchiveBytes& operator=(W_ArchiveBytes&& other);
    ~W_ArchiveBytes();

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_t capacity() const noexcept { return capacity_; }
    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    uint8_t& operator[](size_t i) noexcept { return data_[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return data_[i]; }
    const uint8_t& at(size_t i) const;

    void clear() noexcept { size_ = 0; }
    void reserve(size_t capacity) {
        if (capacity > capacity_) Relocate(capacity);
    }
    void resize(size_t size);
    void assign(const uint8_t* first, const uint8_t* last);
    // The bytes appended at the end.
    void append(const uint8_t* bytes, size_t count) {
        if (count > capacity_ - size_) return AppendGrown(bytes, count);
        if (count) std::memcpy(data_ + size_, bytes, count);
        size_ += count;
    }
    // `count` more bytes at the end, left for the caller to write; where they go.
    uint8_t* extend(size_t count) {
        if (count > capacity_ - size_) Relocate(Grown(size_ + count));
        uint8_t* at = data_ + size_;
        size_ += count;
        return at;
    }
    // Makes the bytes the run of `size` bytes at `block`, which outlives this object; what it held goes.
    void Share(uint8_t* block, size_t size) noexcept;

    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }
    friend bool operator==(const W_ArchiveBytes& a, const W_ArchiveBytes& b) noexcept {
        return Same(a.data_, a.size_, b.data(), b.size());
    }
    friend bool operator==(const W_ArchiveBytes& a, const std::vector<uint8_t>& b) noexcept {
        return Same(a.data_, a.size_, b.data(), b.size());
    }

  private:
    static bool Same(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) noexcept;
    // Room of at least `capacity` bytes (set to what it holds). Large room is a kept byte block: runs that
    // large are freed and made again with every document, and freed at the top of the C library's heap they
    // would go back to the system and be cleared afresh the next time.
    static uint8_t* Take(size_t& capacity);
    static void Give(uint8_t* room, size_t capacity) noexcept;
    // Room for `capacity` bytes of its own, the bytes held moved there.
    void Relocate(size_t capacity);
    void AppendGrown(const uint8_t* bytes, size_t count);
    // The room to grow to for at least `size` bytes: the size held doubled, or `size` when that is more.
    size_t Grown(size_t size) const noexcept { return size > 2 * size_ ? size : 2 * size_; }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool owned_ = true;
};

// A growable little-endian byte buffer with one cursor for loading and storing. Bufsize() is the logical
// length (0 for an empty archive). Every load is bounds-checked: a load past the end fails, leaves the
// cursor where it was and sets the failure flag, which stays set until Reset/ClearFailure. While the flag is
// set every further load fails too, so a reader that ignores one result cannot go on at a wrong offset.
class W_Archive {
  public:
    W_DECLARE_HEAP
    W_Archive() = default;
    explicit W_Archive(size_t size) : data_(size) {}
    W_Archive(const void* bytes, size_t size);
    W_Archive(const W_Archive&) = default;
    W_Archive& operator=(const W_Archive&) = default;

    // Size and raw access.
    size_t Bufsize() const { return data_.size(); }
    bool IsEmpty() const { return data_.empty(); }
    uint8_t* pBuffer() { return data_.data(); }
    const uint8_t* pBuffer() const { return data_.data(); }
    const W_ArchiveBytes& Bytes() const { return data_; }
    W_ArchiveBytes& Bytes() { return data_; }
    void SetSize(size_t size) { data_.resize(size); }
    void Clear();

    // Cursor.
    size_t GetPosition() const { return pos_; }
    bool SetPosition(size_t position);
    size_t Remaining() const { return pos_ <= data_.size() ? data_.size() - pos_ : 0; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Cursor back to the start; clears the failure flag.
    void Reset();
    bool Failed() const { return failed_; }
    void ClearFailure() { failed_ = false; }
    // Where the first failing load stood and what it wanted (for reports).
    size_t FailurePosition() const { return failPos_; }

    // Stores at the cursor, growing the buffer as needed.
    void StoreInt8(int8_t v) { StoreBytes(&v, 1); }
    void StoreUInt8(uint8_t v) { StoreBytes(&v, 1); }
    void StoreUByte(uint8_t v) { StoreUInt8(v); }
    void StoreInt16(int16_t v);
    void StoreUInt16(uint16_t v) { StoreInt16(static_cast<int16_t>(v)); }
    void StoreInt32(int32_t v) { W_LE::PutU32(Room(4), static_cast<uint32_t>(v)); }
    void StoreUInt32(uint32_t v) { StoreInt32(static_cast<int32_t>(v)); }
    void StoreInt64(int64_t v);
    void StoreDouble(double v);
    void StoreFloat(float v);
    void StoreBool(bool v) { StoreUInt8(v ? 1 : 0); }
    void StoreBytes(const void* bytes, size_t count) {
        // At the end the bytes are appended as they are; room made first would be filled only to be
        // overwritten.
        if (pos_ < data_.size()) return StoreBytesInside(bytes, count);
        data_.append(static_cast<const uint8_t*>(bytes), count);
        pos_ = data_.size();
    }
    // Room for `count` bytes at the cursor, the buffer grown as needed, for a writer that puts all of them
    // down itself (fields put together in place); the cursor moves past them. Valid until the next store.
    uint8_t* StoreRoom(size_t count) { return Room(count); }
    // A string: 32-bit count of UTF-16 units, then the units (little-endian).
    void StoreString(const W_LStringW& text);
    void StoreStringUnits(const char16_t* units, size_t count);
    // An 8-bit string: 32-bit count of bytes, then the bytes.
    void StoreStringA(const W_LStringA& text);
    // A nested archive: 32-bit length, then its bytes.
    void StoreArchive(const W_Archive& archive);
    // Bytes that StoreString / StoreStringA / StoreArchive write.
    static size_t StringArchiveSize(const W_LStringW& text) {
        return 4 + 2 * static_cast<size_t>(text.GetLength());
    }
    static size_t StringAArchiveSize(const W_LStringA& text) {
        return 4 + static_cast<size_t>(text.GetLength());
    }
    static size_t ArchiveArchiveSize(const W_Archive& archive) { return 4 + archive.Bufsize(); }

    // Loads at the cursor. Each answers false (cursor unchanged, value unchanged) when the bytes are not
    // there.
    bool LoadInt8(int8_t& v);
    bool LoadUInt8(uint8_t& v);
    bool LoadUByte(uint8_t& v) { return LoadUInt8(v); }
    bool LoadInt16(int16_t& v);
    bool LoadUInt16(uint16_t& v);
    bool LoadInt32(int32_t& v);
    bool LoadUInt32(uint32_t& v);
    bool LoadInt64(int64_t& v);
    bool LoadDouble(double& v);
    bool LoadFloat(float& v);
    bool LoadBool(bool& v);
    bool LoadBytes(void* target, size_t count);
    bool SkipBytes(size_t count);
    bool LoadString(W_LStringW& text);
    bool LoadStringA(W_LStringA& text);
    bool LoadArchive(W_Archive& archive);

    // A format version stored by a writer; VersionError reports one outside [minVersion, maxVersion].
    void StoreVersion(int32_t version) { StoreInt32(version); }
    bool LoadVersion(int32_t& version, int32_t minVersion, int32_t maxVersion, W_Error& error);
    static void VersionError(W_Error& error, const W_LStringW& what, int32_t version, int32_t minVersion,
                             int32_t maxVersion);
    // A reader's version check failed: reports the class, source and line to the active error handler and
    // sets the failure flag, so the loads that follow fail and the read stops. Always answers false.
    bool VersionError(const W_LStringW& className, const W_LStringW& source, int line, int32_t found,
                      int32_t lowest, int32_t highest);

    // Whole-file transfer. Reading replaces the contents and puts the cursor at the start; a failure leaves
    // the archive unchanged. Writing goes to a temporary file renamed over the target, so a failed write
    // leaves the old file. A backslash in a path is taken as a separator.
    bool ReadFromFile(const W_FileName& file, W_Error& error);
    bool WriteToFile(const W_FileName& file, W_Error& error) const;
    bool ReadFromFile(const W_LStringW& path, W_Error& error);
    bool WriteToFile(const W_LStringW& path, W_Error& error) const;

    friend bool operator==(const W_Archive& a, const W_Archive& b) { return a.data_ == b.data_; }

  private:
    bool Need(size_t count);
    // Room for `count` bytes at the cursor, the buffer grown as needed; the cursor moves past them and the
    // answer is where they go. The caller writes all of them.
    uint8_t* Room(size_t count) {
        if (pos_ > data_.size()) pos_ = data_.size();
        if (count > data_.size() - pos_) data_.extend(pos_ + count - data_.size());
        uint8_t* at = data_.data() + pos_;
        pos_ += count;
        return at;
    }
    void StoreBytesInside(const void* bytes, size_t count);

    W_ArchiveBytes data_;
    size_t pos_ = 0;
    size_t failPos_ = 0;
    bool failed_ = false;
};

// A shared, reference-counted handle. Copies share the object; SetNull drops this handle's share.
template <class T>
class W_RefBasis_SC {
  public:
    W_RefBasis_SC() = default;
    // Takes ownership of a newly created object.
    explicit W_RefBasis_SC(T* object) : p_(object) {}
    W_RefBasis_SC(std::shared_ptr<T> object) : p_(std::move(object)) {}
    W_RefBasis_SC& operator=(T* object) {
        p_.reset(object);
        return *this;
    }

    bool IsNull() const { return !p_; }
    explicit operator bool() const { return static_cast<bool>(p_); }
    void SetNull() { p_.reset(); }
    T* Get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    long UseCount() const { return p_.use_count(); }
    const std::shared_ptr<T>& Shared() const { return p_; }
    friend bool operator==(const W_RefBasis_SC& a, const W_RefBasis_SC& b) { return a.p_ == b.p_; }

  private:
    std::shared_ptr<T> p_;
};

// A set of named archives. Names are compared exactly; lookup is constant time; iteration keeps the order
// in which the archives were added.
class W_ArchiveContainer {
  public:
    W_DECLARE_HEAP
    W_ArchiveContainer() = default;
    // Copies share the archives (as handles do).
    W_ArchiveContainer(const W_ArchiveContainer&) = default;
    W_ArchiveContainer& operator=(const W_ArchiveContainer&) = default;

    // Takes the archive under `name`, replacing an archive of that name (which keeps its place).
    void AddArchive(const W_LStringW& name, W_Archive* archive);
    void AddArchive(const W_LStringW& name, const W_RefBasis_SC<W_Archive>& archive);
    void AddArchive(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive);
    // The archive of that name, or a null handle.
    W_RefBasis_SC<W_Archive> GetArchive(const W_LStringW& name) const;
    bool HasArchive(const W_LStringW& name) const { return Find(name) != kNone; }
    bool RemoveArchive(const W_LStringW& name);
    void RemoveAll();

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // The name of the archive at that position, as a text of its own; or its units where the container keeps
    // them (valid while that archive stays in the container).
    W_LStringW GetName(int index) const { return W_LStringW(std::u16string(entries_.at(index).Name())); }
    std::u16string_view GetNameView(int index) const { return entries_.at(index).Name(); }
    const W_RefBasis_SC<W_Archive>& GetArchiveByIdx(int index) const { return entries_.at(index).archive; }
    bool IsEmpty() const { return entries_.empty(); }

    // Packs every archive (name, length, bytes) into one archive, and back. Unpacking replaces the contents;
    // a damaged pack gives false, a report in `error`, and an empty container. The unpacked archives are
    // made in one allocation that their handles share (each keeps its own bytes). ArchiveSize is the exact
    // number of bytes StoreToArchive writes.
    void StoreToArchive(W_Archive& target) const;
    size_t ArchiveSize() const;
    bool LoadFromArchive(W_Archive& source, W_Error& error);

  private:
    static constexpr size_t kNone = SIZE_MAX;
    // The position of the archive of that name in entries_, kNone when there is none.
    size_t Find(const W_LStringW& name) const;
    // Adds the archive under `name` (whose hash is `hash`) or replaces the one of that name in its place.
    void Put(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive);
    void Put(W_LStringW&& name, W_RefBasis_SC<W_Archive>&& archive, uint32_t hash);
    // The same for a name whose units lie in the block of the archive's unpacking.
    void PutUnpacked(std::u16string_view name, W_RefBasis_SC<W_Archive>&& archive, uint32_t hash);
    template <class Make>
    void Put(std::u16string_view name, uint32_t hash, W_RefBasis_SC<W_Archive>&& archive, Make make);
    // Makes the index anew for at least `count` archives.
    void Reindex(size_t count);
    // The index's size for `count` archives, and entering every archive into an empty index.
    static size_t SlotCount(size_t count);
    void IndexInto(std::vector<uint32_t>& slots) const noexcept;

    // An archive and its name: a text of its own, or (for an unpacked archive) units that lie in the block
    // of its unpacking, which the archive's handle keeps.
    struct Entry {
        Entry(W_LStringW&& n, W_RefBasis_SC<W_Archive>&& a, uint32_t h) noexcept
            : name(std::move(n)), archive(std::move(a)), hash(h) {}
        Entry(std::u16string_view n, W_RefBasis_SC<W_Archive>&& a, uint32_t h) noexcept
            : units(n.data()), count(n.size()), archive(std::move(a)), hash(h) {}
        std::u16string_view Name() const noexcept {
            return units ? std::u16string_view(units, count) : std::u16string_view(name.Str());
        }
        W_LStringW name;
        const char16_t* units = nullptr;
        size_t count = 0;
        W_RefBasis_SC<W_Archive> archive;
        uint32_t hash;
    };
    std::vector<Entry> entries_;
    // The index: an open-addressed table of positions in entries_ plus one (0: a free slot), its size a
    // power of two at least twice the number of archives; a name's probe starts at its hash.
    std::vector<uint32_t> slots_;
};

// Writes the packed form of a container piece by piece, for a writer that has the archives' bytes but not
// the archives themselves: the count first, then each name and its bytes in order. The bytes are those
// W_ArchiveContainer::StoreToArchive writes for the same names and archives.
class W_ArchivePackWriter {
  public:
    // Starts the pack at the target's cursor with room for `size` bytes in all (HeadSize plus the
    // EntrySize of each archive to follow), so that the pack's bytes are stored once, without a fill first.
    W_ArchivePackWriter(W_Archive& target, uint32_t count, size_t size);
    void Add(const W_LStringW& name, const void* bytes, size_t size);
    // The same with the name given as its UTF-16 units.
    void Add(const char16_t* name, size_t units, const void* bytes, size_t size);
    static constexpr size_t HeadSize() { return 8; }
    static size_t EntrySize(const W_LStringW& name, size_t size) {
        return EntrySize(static_cast<size_t>(name.GetLength()), size);
    }
    static constexpr size_t EntrySize(size_t nameUnits, size_t size) { return 4 + 2 * nameUnits + 4 + size; }

  private:
    W_Archive& target_;
};

// A new archive holding a copy of the bytes, the archive and its handle's count made in one allocation
// of the runtime heap; a null handle when the memory cannot be had.
W_RefBasis_SC<W_Archive> W_NewArchive(const void* bytes, size_t size) noexcept;
