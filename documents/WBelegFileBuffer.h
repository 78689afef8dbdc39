// The in-memory form of a document file: named sets of raw records. The buffer is the only reader and
// writer of the document file format:
//
//   file:  total length (u32), version 1 (u32), set count (i32), sets
//   set:   key length L (u32), key (L UTF-16LE units, or L bytes of 8-bit text), set word (i32),
//          entry count (i32), entries
//   entry: index (i32), data length N (i32), N bytes
//
// all little-endian, without padding. Keys are UTF-16 when the installation is a Unicode one
// (W_V6Settings::IsTecUnicode), 8-bit otherwise; the file itself carries no mark of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <unordered_map>
#include <vector>

#include "wrl/WArchive.h"
#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WMemory.h"
#include "wrl/WString.h"

// Adds the report of an object the runtime heap could not give: "No memory for " and `what`.
void W_AddNoMemory(W_Error& error, const W_LStringW& what);

// Where the bytes of a read cursor come from when they are not all there at the start (a file read piece by
// piece while it is parsed): Fill makes the bytes up to `end` there and sets `available` to how far they are.
class W_BelegByteSource {
  public:
    virtual bool Fill(size_t end, size_t& available) = 0;

  protected:
    ~W_BelegByteSource() = default;
};

// A bounds-checked reader over a block of bytes. A read that does not fit answers false and leaves the
// offset where it was.
class W_BelegReadCursor {
  public:
    W_BelegReadCursor(const uint8_t* data, size_t size, size_t offset = 0)
        : data_(data), size_(size), available_(size), offset_(offset <= size ? offset : size) {}
    // Only the first `available` bytes are there; `source` gives the others as reads reach them.
    void SetSource(W_BelegByteSource* source, size_t available) {
        source_ = source;
        available_ = available < size_ ? available : size_;
    }

    size_t GetOffset() const { return offset_; }
    size_t Remaining() const { return size_ - offset_; }
    // Inline: a document's read calls these a few times per entry.
    bool ReadUInt32(uint32_t& value) {
        if (!Have(4)) return false;
        value = W_LE::U32(data_ + offset_);
        offset_ += 4;
        return true;
    }
    bool ReadInt32(int32_t& value) {
        uint32_t raw = 0;
        if (!ReadUInt32(raw)) return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    // Points `bytes` at the next `count` bytes and moves past them.
    bool Take(size_t count, const uint8_t*& bytes) {
        if (!Have(count)) return false;
        bytes = data_ + offset_;
        offset_ += count;
        return true;
    }
    // For a loop over many small fields that checks its bounds against what is there itself: the bytes,
    // how far they are there, and Reach, which makes them there up to `end` (false when they cannot be,
    // the bytes past the size included). SetOffset moves to an offset that is there.
    const uint8_t* Bytes() const { return data_; }
    size_t Available() const { return available_; }
    bool Reach(size_t end) {
        return end <= available_ || (end <= size_ && source_ != nullptr && source_->Fill(end, available_));
    }
    void SetOffset(size_t offset) { offset_ = offset <= available_ ? offset : available_; }

  private:
    bool Have(size_t count) { return count <= available_ - offset_ || More(count); }
    bool More(size_t count) {
        return count <= Remaining() && source_ != nullptr && source_->Fill(offset_ + count, available_);
    }

    const uint8_t* data_;
    size_t size_;
    size_t available_;
    size_t offset_;
    W_BelegByteSource* source_ = nullptr;
};

// What keeps the bytes of entries alive, counted: the block of the entries of a set read from a file (which
// keeps the file's image), a run of records inserted into a set, or the image an entry was read from. The
// last release frees it.
class W_BelegEntryStore {
  public:
    W_BelegEntryStore(const W_BelegEntryStore&) = delete;
    W_BelegEntryStore& operator=(const W_BelegEntryStore&) = delete;

    void Hold(size_t count = 1) noexcept { holds_ += count; }
    void Release(size_t count = 1) noexcept {
        holds_ -= count;
        if (holds_ == 0) Free();
    }
    // The key of the entries whose bytes it keeps (empty for entries read from a file).
    virtual const W_LStringW& Key() const;
    // An entry made in this store was given other bytes (its set then deletes its entries one by one).
    void NoteEntryChanged() noexcept { entryChanged_ = true; }
    bool EntryChanged() const noexcept { return entryChanged_; }

  protected:
    W_BelegEntryStore() = default;
    virtual ~W_BelegEntryStore() = default;
    // Destroys the store and gives its memory back.
    virtual void Free() noexcept = 0;

  private:
    // A buffer and its sets are used by one caller at a time, and entries never leave their set's caller,
    // so the count needs no atomics.
    size_t holds_ = 1;
    bool entryChanged_ = false;
};

class W_BelegEntryBlock;
class W_BelegRecordRun;

// Where the bytes of an entry made in a block are kept once it was given bytes of another store: that store
// (held for the entry, or null) and the block. The entry owns its note.
struct W_BelegEntryMove {
    W_BelegEntryStore* store;
    W_BelegEntryStore* home;
};

// One raw record of a set: its bytes and its index (-1 for the one record of a single kind, the record
// number for a multiple kind). The bytes are immutable and kept in the file's layout, right after the
// record's index and length, which the entry reads from there: a set is written from where its records are.
// Entries read from a file are made together in one block of their set (one allocation per set), their
// bytes in the file's image; inserted records are copied into runs of records that their set fills one
// after another.
class W_BelegFileBufferEntry {
  public:
    W_BelegFileBufferEntry() = default;
    // Copies `size` bytes of `data` (a negative size counts as none). Throws std::bad_alloc when the runtime
    // heap cannot give the copy.
    W_BelegFileBufferEntry(const W_LStringW& key, const void* data, int size, int index);
    // A copy shares the bytes.
    W_BelegFileBufferEntry(const W_BelegFileBufferEntry& other);
    // Takes the other's bytes, index and key. Throws std::bad_alloc, the entry unchanged, when an entry made
    // in a block of its set cannot have the note of where its new bytes are kept.
    W_BelegFileBufferEntry& operator=(const W_BelegFileBufferEntry& other);
    ~W_BelegFileBufferEntry() { LetGo(); }
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    // An entry made in its set's block gives its place back to the block; any other goes to the heap.
    static void operator delete(W_BelegFileBufferEntry* entry, std::destroying_delete_t) noexcept {
        W_BelegEntryStore* home = entry->Home();
        entry->~W_BelegFileBufferEntry();
        if (home)
            home->Release();
        else
            ::operator delete(entry);
    }
    // For a constructor that throws after the allocation.
    static void operator delete(void* memory) noexcept { ::operator delete(memory); }
    static void operator delete(void*, void*) noexcept {}

    // A new entry with the same key, size and index and its own copy of the bytes; null when the runtime
    // heap cannot give it.
    std::unique_ptr<W_BelegFileBufferEntry> CreateCopy() const;

    const W_LStringW& GetKey() const;
    const uint8_t* GetData() const { return GetDataSize() > 0 ? record_ + kHeadSize : nullptr; }
    int GetDataSize() const { return W_LE::I32(record_ + 4); }
    int GetIndex() const { return W_LE::I32(record_); }
    // The entry's length in the file.
    int64_t GetSize() const { return static_cast<int64_t>(GetDataSize()) + kHeadSize; }
    // The entry as the file holds it: index, length and bytes, GetSize() bytes.
    const uint8_t* GetRecord() const { return record_; }

    // Writes index, length and bytes at the cursor and moves it on.
    void Write(uint8_t*& cursor, int64_t& written) const;
    // Reads one entry out of the image that `owner` keeps alive; false when it does not fit. Throws
    // std::bad_alloc, the entry unchanged, when the heap cannot give what keeps the image.
    bool Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner);
    W_LStringW GetLogEntry() const;

    static constexpr int kHeadSize = 8;

    // Grows with every entry given other bytes (assigned or read into) anywhere: an index of a set by the
    // entries' indexes holds only while it has not grown.
    static uint64_t Reassignments() noexcept { return reassignments_.load(std::memory_order_relaxed); }

  private:
    friend class W_BelegFileBufferSet;
    static std::atomic<uint64_t> reassignments_;
    // An entry of `record` (its head and bytes) on the heap, kept by `store` (held for it).
    W_BelegFileBufferEntry(const uint8_t* record, W_BelegEntryStore* store)
        : record_(record), owner_(reinterpret_cast<uintptr_t>(store)) {}
    // An entry made in a block, which keeps its record: `inBlock` is InBlock(block).
    W_BelegFileBufferEntry(const uint8_t* record, uintptr_t inBlock) : record_(record), owner_(inBlock) {}
    static uintptr_t InBlock(W_BelegEntryStore* block) {
        return reinterpret_cast<uintptr_t>(block) | kInBlock;
    }

    bool Moved() const { return (owner_ & kMoved) != 0; }
    W_BelegEntryMove* Move() const { return reinterpret_cast<W_BelegEntryMove*>(owner_ & ~kFlags); }
    // What keeps the record (and the key), or null.
    W_BelegEntryStore* Store() const {
        return Moved() ? Move()->store : reinterpret_cast<W_BelegEntryStore*>(owner_ & ~kFlags);
    }
    // The block the entry was made in, or null.
    W_BelegEntryStore* Home() const {
        if ((owner_ & kInBlock) == 0) return nullptr;
        return Moved() ? Move()->home : reinterpret_cast<W_BelegEntryStore*>(owner_ & ~kFlags);
    }
    // Refers to `record`, kept by `store` (held for it already unless it is the entry's block), and drops
    // what the entry referred to. `move` is the note an entry made in a block needs for a store other than
    // its block (Prepare gives it), null otherwise.
    void Repoint(const uint8_t* record, W_BelegEntryStore* store, W_BelegEntryMove* move) noexcept;
    // The note Repoint needs to refer to bytes of `store`: the entry's own when it has one, a new one when
    // the entry was made in a block other than `store`, else null. Throws std::bad_alloc when it cannot be
    // had.
    W_BelegEntryMove* Prepare(W_BelegEntryStore* store) const;
    // Lets go of what keeps the record and of the note.
    void LetGo() noexcept;
    // Where the record (head and bytes) is; false when it does not fit.
    static bool ReadHead(W_BelegReadCursor& cursor, const uint8_t*& record) {
        const uint8_t* head = nullptr;
        if (!cursor.Take(kHeadSize, head)) return false;
        const int32_t size = W_LE::I32(head + 4);
        const uint8_t* bytes = nullptr;
        if (size < 0 || !cursor.Take(static_cast<size_t>(size), bytes)) return false;
        record = head;
        return true;
    }

    // The head of an entry without bytes and with the index -1.
    static const uint8_t kNoRecord[kHeadSize];
    // Flags in the low bits of owner_ (stores and notes are aligned): the entry was made in a block (which
    // owner_ names); it was, and was given bytes kept by another store since, so that owner_ names the note
    // of that store and the block (W_BelegEntryMove).
    static constexpr uintptr_t kInBlock = 1;
    static constexpr uintptr_t kMoved = 2;
    static constexpr uintptr_t kFlags = kInBlock | kMoved;

    // Two words, so that the entries of a set of small records cost little beside the records: the record
    // (head and bytes), and what keeps it with the flags.
    const uint8_t* record_ = kNoRecord;
    uintptr_t owner_ = 0;
};

// The entries of one record kind in the order they were added; owns them. Finding the first entry of an
// index takes constant time: a small set is searched, a larger one indexed at its first lookup (a set whose
// indexes run one by one up from the first needs no table for that).
class W_BelegFileBufferSet : public W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp> {
    using Base = W_PtrArray<W_BelegFileBufferEntry, W_ListGrundTyp>;

  public:
    W_BelegFileBufferSet() : spansReassignments_(W_BelegFileBufferEntry::Reassignments()) {
        SetMultiTyp(false);
    }
    W_BelegFileBufferSet(const W_BelegFileBufferSet& other);
    W_BelegFileBufferSet& operator=(const W_BelegFileBufferSet& other);
    ~W_BelegFileBufferSet() override;

    int32_t GetSetWord() const { return setWord_; }
    void SetSetWord(int32_t word) { setWord_ = word; }

    // Appends at the tail (the set takes the entry; null is refused).
    bool AddTail(W_BelegFileBufferEntry* entry) {
        const bool indexed = IndexHolds();
        if (!Base::AddTail(entry)) return false;
        if (indexed) Note(GetCount() - 1);
        return true;
    }
    bool Add(W_BelegFileBufferEntry* entry) { return AddTail(entry); }
    // Appends an entry of `key` with a copy of `size` bytes of `data`, kept with the set's other inserted
    // records. False, nothing appended, when the runtime heap cannot give it (reported in `error`).
    bool Append(const W_LStringW& key, const void* data, int size, int index, W_Error& error);
    void RemoveAll();

    // The first entry (in set order) of that index, or null.
    const W_BelegFileBufferEntry* FindFirst(int index) const;
    // The first entry of that index: `data` points at its bytes, the result is its size; 0 (data untouched)
    // when there is none.
    int GetSet(const void*& data, int index) const;

    // The records of the entries, in order, as the ranges of bytes they fill, while the entries are just
    // those the set made itself (appended, or read into it) and none was given other bytes since; null
    // otherwise. Valid while the set does not change.
    const std::vector<W_ByteRange>* RecordSpans() const { return SpansHold() ? &spans_ : nullptr; }
    // Length in the file without the key: set word, count, entries.
    int64_t GetSize() const;
    void Write(uint8_t*& cursor, int64_t& written) const;
    // Reads set word, count and entries; false when they do not fit the bytes left (nothing in `error`),
    // or when the heap cannot give the entries (reported in `error`).
    bool Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner, W_Error& error);
    W_LStringW GetLogEntry() const;

    // Sets of up to this many entries are searched instead of indexed.
    static constexpr int kSearchedEntries = 8;

  private:
    // The base's other ways of changing the list would bypass the set; a change made through the base
    // anyway is seen by its change count.
    using Base::AddHead;
    using Base::AddSortiert;
    using Base::AddSortiertV;
    using Base::AddTailV;
    using Base::DetachAt;
    using Base::InsertAt;
    using Base::LoadFromArchive;
    using Base::RemoveAt;
    using Base::RemoveHead;
    using Base::RemoveTail;

    bool SpansHold() const {
        return spansHold_ && spansChanges_ == GetChangeCount() &&
               spansReassignments_ == W_BelegFileBufferEntry::Reassignments();
    }
    // After a change that added the entries of the records in `bytes`, `held` telling whether the spans held
    // before it: they take the records, or no longer hold.
    void NoteSpan(bool held, const uint8_t* bytes, size_t count) noexcept;
    bool IndexHolds() const {
        return indexed_ && indexedChanges_ == GetChangeCount() &&
               indexedReassignments_ == W_BelegFileBufferEntry::Reassignments();
    }
    // The index holds from now on.
    void IndexNow() const {
        indexed_ = true;
        indexedChanges_ = GetChangeCount();
        indexedReassignments_ = W_BelegFileBufferEntry::Reassignments();
    }
    // What MakeEntries made: how many entries, and whether their indexes run one by one up from the first.
    struct MadeEntries {
        size_t count = 0;
        bool dense = true;
        int32_t firstIndex = 0;
    };
    // Makes the entries of up to `capacity` records from the cursor on, one after another from `first`
    // (`inBlock` names their block), and moves the cursor past them. False when a record does not fit the
    // bytes left.
    static bool MakeEntries(W_BelegReadCursor& cursor, W_BelegFileBufferEntry* first, uintptr_t inBlock,
                            size_t capacity, MadeEntries& made);
    // Deletes every entry: in one step when the list holds just the entries the last read made in its
    // block, as the read left it; one by one otherwise.
    void DeleteEntries();
    void Note(int position) const;
    void RebuildIndex() const;
    const W_BelegFileBufferEntry* Indexed(int index) const;

    int32_t setWord_ = 0;
    W_BelegRecordRun* run_ = nullptr;  // where the next inserted record goes (held)
    // The records of the entries (RecordSpans), with the change count and reassignments they are for.
    std::vector<W_ByteRange> spans_;
    bool spansHold_ = true;
    uint64_t spansChanges_ = 0;
    uint64_t spansReassignments_ = 0;
    // The block of the last read, with the change count and the entry count the read left.
    W_BelegEntryBlock* readBlock_ = nullptr;
    uint64_t readChanges_ = 0;
    int readCount_ = 0;
    // The index, made on the first lookup of a set larger than kSearchedEntries and kept up to date by
    // AddTail: either the indexes run one by one up from denseFirst_, or firstByIndex_ maps an index to
    // the position of its first entry.
    mutable std::unique_ptr<std::unordered_map<int32_t, int>> firstByIndex_;
    mutable uint64_t indexedChanges_ = 0;
    mutable uint64_t indexedReassignments_ = 0;
    mutable int32_t denseFirst_ = 0;
    mutable bool dense_ = false;
    mutable bool indexed_ = false;
};

// The sets of a document by key (compared exactly, case included); owns them.
class W_BelegFileBuffer : public W_KeyValueList_Map<W_LStringW, W_BelegFileBufferSet*> {
    using Base = W_KeyValueList_Map<W_LStringW, W_BelegFileBufferSet*>;

  public:
    static constexpr int32_t kFormatVersion = 1;
    static constexpr size_t kHeaderSize = 8;
    static constexpr size_t kMinimumFileSize = 12;

    W_BelegFileBuffer();
    W_BelegFileBuffer(const W_BelegFileBuffer& other);
    W_BelegFileBuffer& operator=(const W_BelegFileBuffer& other);
    ~W_BelegFileBuffer() override;

    // Appends a copy of `size` bytes under `key` (creating the set). False, nothing inserted, for a negative
    // size or missing bytes, and when the set cannot be had (reported to the active error handler, or into
    // `error` by the second form).
    bool Insert(const W_LStringW& key, const void* data, int size, int index);
    bool Insert(const W_LStringW& key, const void* data, int size, int index, W_Error& error);
    bool ContainsSet(const W_LStringW& key) const;
    const W_BelegFileBufferSet* FindSet(const W_LStringW& key) const;
    // The first entry of that index in the set of that key (see W_BelegFileBufferSet::GetSet).
    int GetSet(const W_LStringW& key, const void*& data, int index) const;
    // Copies the set of that key out of `other`, with a set word of 0. False when `other` lacks it or this
    // buffer has it already (nothing reported), and when the new set cannot be had (reported as by Insert).
    bool InsertSets(const W_BelegFileBuffer& other, const W_LStringW& key);
    bool InsertSets(const W_BelegFileBuffer& other, const W_LStringW& key, W_Error& error);
    // Deletes every set.
    void RemoveAll();

    // The total length of the file last written by Write (0 before).
    int GetFileSize() const { return fileSize_; }

    // Writes the whole file from where the records are (no image of it is made): into a temporary file beside
    // it, made durable and renamed over `path`. On any failure the old file stays as it was, the failure goes
    // to the active error handler and the remembered size does not change.
    bool Write(W_FileName& path) const;
    // Reads a file into one image, piece by piece as it is parsed, and adds its sets. Failures to open or
    // read, and damaged files, are reported to the active error handler; a set key that is already held
    // ends the read without a report. Sets read before damage or a held key stay; a failed read of the file
    // takes back the sets it added.
    bool Read(W_FileName& path);

    // The file image in memory, for the given key encoding. False (with a report in `error`) when it would
    // exceed the format's size or the memory cannot be had.
    bool WriteImage(W_ByteBlock& image, size_t& size, bool unicodeKeys, W_Error& error) const;
    // The file as ranges of bytes in order: its header and the heads of its sets in `heads`, the records
    // where their sets keep them (adjacent ones joined). Valid while the buffer does not change. False (with
    // a report in `error`) as WriteImage.
    bool GatherFile(std::vector<uint8_t>& heads, std::vector<W_ByteRange>& ranges, size_t& size,
                    bool unicodeKeys, W_Error& error) const;
    // Parses a whole file image (header included). `error` receives what was wrong with a damaged image;
    // a repeated key gives false with nothing in `error`.
    bool ReadImage(std::shared_ptr<const uint8_t[]> image, size_t size, bool unicodeKeys, W_Error& error);

  protected:
    // The file length without its 8-byte header.
    int64_t GetSize(bool unicodeKeys) const;
    // Writes set count and sets.
    void Write(uint8_t*& cursor, int64_t& written, bool unicodeKeys) const;
    // Parses set count and sets from the body of an image.
    bool Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner, bool unicodeKeys,
              W_Error& error) {
        return ReadSets(cursor, owner, unicodeKeys, error, nullptr);
    }
    void WriteLog(const W_LStringW&) const {}

  private:
    using Base::RemoveKey;
    using Base::SetAt;
    using Base::SetValueAt;

    W_BelegFileBufferSet* FindSetForChange(const W_LStringW& key);
    // Read, noting the keys of the sets it adds in `added` (when given).
    bool ReadSets(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner, bool unicodeKeys,
                  W_Error& error, std::vector<W_LStringW>* added);
    // A new empty set, or null with the report in `error` when the heap cannot give it.
    static std::unique_ptr<W_BelegFileBufferSet> NewSet(const W_LStringW& key, W_Error& error);
    // Throws std::bad_alloc, holding no set, when a copy cannot be had.
    void CopySetsFrom(const W_BelegFileBuffer& other);

    mutable int fileSize_ = 0;
};
