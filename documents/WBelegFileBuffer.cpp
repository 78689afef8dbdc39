#include "documents/WBelegFileBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "settings/W6erSettings.h"
#include "wrl/WArchive.h"

namespace {

// Advances the write position and the byte count together, so that WriteImage can compare the
// count with the planned size. It does not check for room; the caller's block must be large
// enough.
void PutI32(uint8_t*& cursor, int64_t& written, int32_t value) {
    W_LE::PutU32(cursor, static_cast<uint32_t>(value));
    cursor += 4;
    written += 4;
}

// The bytes a key takes in the file.
std::string EightBitKey(const W_LStringW& key) {
    return W_LStringA(key).Str();
}

// Must give exactly the bytes that Write puts out for the key, so both convert through
// EightBitKey: "KD" takes 2 bytes, or 4 with Unicode keys.
int64_t KeySize(const W_LStringW& key, bool unicodeKeys) {
    return unicodeKeys ? 2 * static_cast<int64_t>(key.GetLength())
                       : static_cast<int64_t>(EightBitKey(key).size());
}

// For a defective set the offset passed in is where that set begins, not where reading stopped.
void Damaged(W_Error& error, const char* what, size_t offset) {
    error.AddTailErrKey(u"HXCTRL_ERR_DATAMISMATCH");
    error.AddTailDetailError(
        W_LStringW(what) + u" (Offset " + MakeString(static_cast<unsigned long long>(offset)) + u")", 0);
}

// Hands a report that has entries to the active error handler.
void ReportIfAny(const W_Error& error) {
    if (error.HasErrors()) WGetActiveErrorHandler().ReportError(error);
}

}  // namespace

void W_AddNoMemory(W_Error& error, const W_LStringW& what) {
    error.AddTailDetailError(W_LStringW(u"No memory for ") + what, 0);
}

// ---- stores ---------------------------------------------------------------------------------------------

const W_LStringW& W_BelegEntryStore::Key() const {
    static const W_LStringW kNoKey;
    return kNoKey;
}

// The entries of one set read from a file, made in one allocation after this head; it keeps the file's image
// for their bytes. Each entry made in it holds it, and so does the reader until it has made its entries.
class W_BelegEntryBlock final : public W_BelegEntryStore {
  public:
    // Null when the memory cannot be had. Blocks of a size the platform keeps for reuse are platform byte
    // blocks; smaller ones come from the runtime heap.
    static W_BelegEntryBlock* Make(std::shared_ptr<const uint8_t[]> image, size_t capacity) {
        static_assert(sizeof(W_BelegEntryBlock) <= kEntriesOffset &&
                      kEntriesOffset % alignof(W_BelegFileBufferEntry) == 0);
        const size_t bytes = kEntriesOffset + capacity * sizeof(W_BelegFileBufferEntry);
        void* memory = nullptr;
        const bool byteBlock = bytes >= kW_KeptByteBlock;
        W_ByteBlockFree free;
        if (!byteBlock) {
            memory = W_Heap::Allocate(bytes);
        } else {
            W_ByteBlock block = W_AllocateByteBlock(bytes);
            free = block.get_deleter();
            memory = block.release();
        }
        return memory ? new (memory) W_BelegEntryBlock(std::move(image), byteBlock, free) : nullptr;
    }
    void* Slot(size_t i) {
        return reinterpret_cast<uint8_t*>(this) + kEntriesOffset + i * sizeof(W_BelegFileBufferEntry);
    }

  private:
    static constexpr size_t kEntriesOffset = 64;
    W_BelegEntryBlock(std::shared_ptr<const uint8_t[]> image, bool byteBlock, W_ByteBlockFree free)
        : image_(std::move(image)), free_(free), byteBlock_(byteBlock) {}
    void Free() noexcept override {
        const W_ByteBlockFree free = free_;
        const bool byteBlock = byteBlock_;
        this->~W_BelegEntryBlock();
        if (byteBlock)
            free(reinterpret_cast<uint8_t*>(this));
        else
            W_Heap::Free(this);
    }

    std::shared_ptr<const uint8_t[]> image_;
    W_ByteBlockFree free_;  // a byte block's
    bool byteBlock_;        // else the runtime heap's
};

// Records inserted into a set, in the file's layout one after another (index, length, bytes), after this
// head, in one allocation of the runtime heap. Each entry of a record holds the run; so does its set while
// it appends to it.
class W_BelegRecordRun final : public W_BelegEntryStore {
  public:
    // A run with room for `capacity` bytes of records, or null when the heap cannot give it.
    static W_BelegRecordRun* Make(const W_LStringW& key, size_t capacity) noexcept {
        void* memory = W_Heap::Allocate(sizeof(W_BelegRecordRun) + capacity);
        if (!memory) return nullptr;
        auto* run = new (memory) W_BelegRecordRun(capacity);
        if (!key.IsEmpty()) {
            try {
                run->key_ = key;
            } catch (const std::bad_alloc&) {
                run->Release();
                return nullptr;
            }
        }
        return run;
    }
    const W_LStringW& Key() const override { return key_; }
    size_t Room() const { return capacity_ - used_; }
    size_t Capacity() const { return capacity_; }
    // Writes the record into the room left and answers where it is.
    const uint8_t* Put(const void* data, int size, int index) {
        uint8_t* record = Records() + used_;
        W_LE::PutU32(record, static_cast<uint32_t>(index));
        W_LE::PutU32(record + 4, static_cast<uint32_t>(size));
        if (size > 0)
            std::memcpy(record + W_BelegFileBufferEntry::kHeadSize, data, static_cast<size_t>(size));
        used_ += W_BelegFileBufferEntry::kHeadSize + static_cast<size_t>(size);
        return record;
    }

  private:
    explicit W_BelegRecordRun(size_t capacity) : capacity_(capacity) {}
    uint8_t* Records() { return reinterpret_cast<uint8_t*>(this + 1); }
    void Free() noexcept override {
        this->~W_BelegRecordRun();
        W_Heap::Free(this);
    }

    W_LStringW key_;
    size_t capacity_;
    size_t used_ = 0;
};

namespace {

// An image an entry was read from, kept for that entry.
class ImageShare final : public W_BelegEntryStore {
  public:
    W_DECLARE_HEAP
    explicit ImageShare(std::shared_ptr<const uint8_t[]> image) : image_(std::move(image)) {}

  private:
    void Free() noexcept override { delete this; }
    std::shared_ptr<const uint8_t[]> image_;
};

// Runs grow with their set from a first one that the heap serves from its caches up to the largest; a larger
// record has a run of its own.
constexpr size_t kFirstRun = kW_SmallHeapRequest - sizeof(W_BelegRecordRun);
constexpr size_t kLargestRun = size_t{1} << 20;

}  // namespace

// ---- W_BelegFileBufferEntry ------------------------------------------------------------------------------

const uint8_t W_BelegFileBufferEntry::kNoRecord[kHeadSize] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
std::atomic<uint64_t> W_BelegFileBufferEntry::reassignments_{0};

W_BelegFileBufferEntry::W_BelegFileBufferEntry(const W_LStringW& key, const void* data, int size, int index) {
    if (size < 0 || data == nullptr) size = 0;
    W_BelegRecordRun* run = W_BelegRecordRun::Make(key, kHeadSize + static_cast<size_t>(size));
    if (!run) throw std::bad_alloc();
    record_ = run->Put(data, size, index);
    owner_ = reinterpret_cast<uintptr_t>(run);
}

W_BelegFileBufferEntry::W_BelegFileBufferEntry(const W_BelegFileBufferEntry& other)
    : record_(other.record_), owner_(reinterpret_cast<uintptr_t>(other.Store())) {
    if (W_BelegEntryStore* store = Store()) store->Hold();
}

W_BelegFileBufferEntry& W_BelegFileBufferEntry::operator=(const W_BelegFileBufferEntry& other) {
    if (this != &other) {
        // The target stays where it was made: only what it refers to changes.
        W_BelegEntryStore* next = other.Store();
        W_BelegEntryMove* move = Prepare(next);
        if (next && next != Home()) next->Hold();
        Repoint(other.record_, next, move);
    }
    return *this;
}

W_BelegEntryMove* W_BelegFileBufferEntry::Prepare(W_BelegEntryStore* store) const {
    W_BelegEntryStore* home = Home();
    if (!home || store == home) return nullptr;
    if (Moved()) return Move();
    static_assert(alignof(W_BelegEntryMove) > kFlags && alignof(W_BelegEntryStore) > kFlags);
    void* memory = W_Heap::Allocate(sizeof(W_BelegEntryMove));
    if (!memory) throw std::bad_alloc();
    return new (memory) W_BelegEntryMove{nullptr, home};
}

void W_BelegFileBufferEntry::Repoint(const uint8_t* record, W_BelegEntryStore* store,
                                     W_BelegEntryMove* move) noexcept {
    W_BelegEntryStore* home = Home();
    // A block whose entry was changed lets go of its entries one by one; the indexes of sets are made anew.
    if (home) home->NoteEntryChanged();
    reassignments_.fetch_add(1, std::memory_order_relaxed);
    W_BelegEntryMove* const oldMove = Moved() ? Move() : nullptr;
    W_BelegEntryStore* const old = Store();
    if (old && old != home) old->Release();
    record_ = record;
    if (move) {
        move->store = store;
        move->home = home;
        owner_ = reinterpret_cast<uintptr_t>(move) | kInBlock | kMoved;
    } else {
        owner_ = reinterpret_cast<uintptr_t>(store) | (home ? kInBlock : 0);  // a home is the store then
    }
    if (oldMove && oldMove != move) W_Heap::Free(oldMove);
}

void W_BelegFileBufferEntry::LetGo() noexcept {
    W_BelegEntryStore* const store = Store();
    if (store && store != Home()) store->Release();
    if (Moved()) W_Heap::Free(Move());
}

const W_LStringW& W_BelegFileBufferEntry::GetKey() const {
    static const W_LStringW kNoKey;
    W_BelegEntryStore* store = Store();
    return store ? store->Key() : kNoKey;
}

std::unique_ptr<W_BelegFileBufferEntry> W_BelegFileBufferEntry::CreateCopy() const {
    W_BelegRecordRun* run = W_BelegRecordRun::Make(GetKey(), static_cast<size_t>(GetSize()));
    void* memory = run ? W_Heap::Allocate(sizeof(W_BelegFileBufferEntry)) : nullptr;
    if (!memory) {
        if (run) run->Release();
        return nullptr;
    }
    const uint8_t* record = run->Put(GetData(), GetDataSize(), GetIndex());
    return std::unique_ptr<W_BelegFileBufferEntry>(new (memory) W_BelegFileBufferEntry(record, run));
}

void W_BelegFileBufferEntry::Write(uint8_t*& cursor, int64_t& written) const {
    const size_t length = static_cast<size_t>(GetSize());
    std::memcpy(cursor, record_, length);
    cursor += length;
    written += static_cast<int64_t>(length);
}

bool W_BelegFileBufferEntry::Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner) {
    const size_t before = cursor.GetOffset();
    const uint8_t* record = nullptr;
    if (!ReadHead(cursor, record)) return false;
    W_BelegEntryStore* share = nullptr;
    W_BelegEntryMove* move = nullptr;
    try {
        share = new ImageShare(owner);
        if (!share) throw std::bad_alloc();
        move = Prepare(share);
    } catch (const std::bad_alloc&) {
        if (share) share->Release();
        cursor.SetOffset(before);
        throw;
    }
    Repoint(record, share, move);
    return true;
}

W_LStringW W_BelegFileBufferEntry::GetLogEntry() const {
    return W_LStringW(u"\"Index = ") + MakeString(GetIndex()) + u"; " + MakeString(GetDataSize()) + u"\"";
}

// ---- W_BelegFileBufferSet --------------------------------------------------------------------------------

W_BelegFileBufferSet::W_BelegFileBufferSet(const W_BelegFileBufferSet& other)
    : Base(other), setWord_(other.setWord_), spansHold_(false) {}

W_BelegFileBufferSet& W_BelegFileBufferSet::operator=(const W_BelegFileBufferSet& other) {
    if (this != &other) {
        DeleteEntries();
        Base::operator=(other);
        setWord_ = other.setWord_;
        spansHold_ = false;
    }
    return *this;
}

W_BelegFileBufferSet::~W_BelegFileBufferSet() {
    DeleteEntries();
    if (run_) run_->Release();
}

void W_BelegFileBufferSet::DeleteEntries() {
    if (readBlock_ && GetChangeCount() == readChanges_ && GetCount() == readCount_ &&
        !readBlock_->EntryChanged()) {
        // The entries are the block's, none deleted or replaced since: each of them held the block once.
        ForgetAll();
        readBlock_->Release(static_cast<size_t>(readCount_));
    } else {
        Base::RemoveAll();
    }
    readBlock_ = nullptr;
}

void W_BelegFileBufferSet::RemoveAll() {
    DeleteEntries();
    if (run_) run_->Release();
    run_ = nullptr;
    firstByIndex_.reset();
    indexed_ = false;
    spans_.clear();
    spansHold_ = true;
    spansChanges_ = GetChangeCount();
    spansReassignments_ = W_BelegFileBufferEntry::Reassignments();
}

bool W_BelegFileBufferSet::Append(const W_LStringW& key, const void* data, int size, int index,
                                  W_Error& error) {
    const size_t length = W_BelegFileBufferEntry::kHeadSize + static_cast<size_t>(size > 0 ? size : 0);
    if (!run_ || run_->Room() < length || run_->Key() != key) {
        // A run that is full is followed by one of twice its size, up to a limit; a record larger than that
        // has a run of its own. A run of another key starts as large as the last, not larger.
        const size_t next = !run_                   ? kFirstRun
                            : run_->Room() < length ? std::min(2 * run_->Capacity(), kLargestRun)
                                                    : run_->Capacity();
        W_BelegRecordRun* run = W_BelegRecordRun::Make(key, std::max(next, length));
        if (!run) {
            W_AddNoMemory(error, W_LStringW(u"a record of the set \"") + key + u"\"");
            return false;
        }
        if (run_) run_->Release();
        run_ = run;
    }
    void* memory = W_Heap::Allocate(sizeof(W_BelegFileBufferEntry));
    if (!memory) {
        W_AddNoMemory(error, W_LStringW(u"a record of the set \"") + key + u"\"");
        return false;
    }
    const uint8_t* record = run_->Put(data, size > 0 ? size : 0, index);
    run_->Hold();
    const bool held = SpansHold();
    AddTail(new (memory) W_BelegFileBufferEntry(record, run_));
    NoteSpan(held, record, length);
    return true;
}

void W_BelegFileBufferSet::NoteSpan(bool held, const uint8_t* bytes, size_t count) noexcept {
    if (!held) {
        spansHold_ = false;
        return;
    }
    if (!spans_.empty() && static_cast<const uint8_t*>(spans_.back().bytes) + spans_.back().count == bytes) {
        spans_.back().count += count;
    } else {
        try {
            spans_.push_back(W_ByteRange{bytes, count});
        } catch (const std::bad_alloc&) {
            spansHold_ = false;  // the entries are written one by one
            return;
        }
    }
    spansChanges_ = GetChangeCount();
}

void W_BelegFileBufferSet::Note(int position) const {
    const int32_t index = GetAt(position)->GetIndex();
    if (dense_) {
        if (static_cast<int64_t>(index) == static_cast<int64_t>(denseFirst_) + position) {
            indexedChanges_ = GetChangeCount();
            return;
        }
        // No longer one by one: the table takes over.
        dense_ = false;
        firstByIndex_ = std::make_unique<std::unordered_map<int32_t, int>>();
        firstByIndex_->reserve(static_cast<size_t>(GetCount()));
        for (int i = 0; i < position; ++i)
            firstByIndex_->emplace(denseFirst_ + i, i);
    }
    firstByIndex_->try_emplace(index, position);
    indexedChanges_ = GetChangeCount();
}

void W_BelegFileBufferSet::RebuildIndex() const {
    firstByIndex_.reset();
    IndexNow();
    const int count = GetCount();
    dense_ = true;
    denseFirst_ = count > 0 ? GetAt(0)->GetIndex() : 0;
    for (int i = 1; i < count && dense_; ++i)
        dense_ = static_cast<int64_t>(GetAt(i)->GetIndex()) == static_cast<int64_t>(denseFirst_) + i;
    if (dense_) return;
    firstByIndex_ = std::make_unique<std::unordered_map<int32_t, int>>();
    firstByIndex_->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        firstByIndex_->try_emplace(GetAt(i)->GetIndex(), i);
}

const W_BelegFileBufferEntry* W_BelegFileBufferSet::Indexed(int index) const {
    if (dense_) {
        const int64_t position = static_cast<int64_t>(index) - denseFirst_;
        return position >= 0 && position < GetCount() ? GetAt(static_cast<int>(position)) : nullptr;
    }
    auto it = firstByIndex_->find(index);
    return it == firstByIndex_->end() ? nullptr : GetAt(it->second);
}

const W_BelegFileBufferEntry* W_BelegFileBufferSet::FindFirst(int index) const {
    const int count = GetCount();
    if (count <= kSearchedEntries) {
        for (int i = 0; i < count; ++i) {
            const W_BelegFileBufferEntry* entry = GetAt(i);
            if (entry->GetIndex() == index) return entry;
        }
        return nullptr;
    }
    if (!IndexHolds()) RebuildIndex();
    const W_BelegFileBufferEntry* entry = Indexed(index);
    if (entry && entry->GetIndex() != index) {  // an entry assigned in place
        RebuildIndex();
        entry = Indexed(index);
    }
    return entry;
}

// Without an entry `data` stays as the caller set it. The pointer is borrowed and good only while
// the entry exists with its bytes.
int W_BelegFileBufferSet::GetSet(const void*& data, int index) const {
    const W_BelegFileBufferEntry* entry = FindFirst(index);
    if (!entry) return 0;
    data = entry->GetData();
    return entry->GetDataSize();
}

int64_t W_BelegFileBufferSet::GetSize() const {
    int64_t size = 8;
    if (const std::vector<W_ByteRange>* spans = RecordSpans()) {
        for (const W_ByteRange& span : *spans)
            size += static_cast<int64_t>(span.count);
        return size;
    }
    for (int i = 0; i < GetCount(); ++i)
        size += GetAt(i)->GetSize();
    return size;
}

void W_BelegFileBufferSet::Write(uint8_t*& cursor, int64_t& written) const {
    PutI32(cursor, written, setWord_);
    PutI32(cursor, written, GetCount());
    for (int i = 0; i < GetCount(); ++i)
        GetAt(i)->Write(cursor, written);
}

bool W_BelegFileBufferSet::MakeEntries(W_BelegReadCursor& cursor, W_BelegFileBufferEntry* first,
                                       uintptr_t inBlock, size_t capacity, MadeEntries& made) {
    constexpr size_t kHead = W_BelegFileBufferEntry::kHeadSize;
    // The loop keeps its place and the bytes there in locals and asks the cursor only when a record runs
    // past them. Records of one kind mostly have one size, and their indexes mostly run one by one: while
    // records have the size of the one before and lie whole in the bytes there, the inner loops make their
    // entries four at a time checking only each one's head (while the indexes run one by one, head as a
    // whole against the next index and the size, which tells the set its index at no cost), and the place of
    // the next head follows from that size, not from the bytes just read, so the processor reads the heads
    // ahead instead of one after another.
    // The entries go through the global placement form, which the compiler knows never to give null.
    const uint8_t* const bytes = cursor.Bytes();
    size_t at = cursor.GetOffset();
    size_t there = cursor.Available();
    uint32_t lastSize = 0;
    size_t length = 0;
    size_t n = 0;
    bool dense = true;
    int32_t firstIndex = 0;
    bool ok = true;
    // The entries of the four records from `record` on, and past them.
    auto makeFour = [&](W_BelegFileBufferEntry*& entry, const uint8_t*& record) {
        ::new (entry) W_BelegFileBufferEntry(record, inBlock);
        ::new (entry + 1) W_BelegFileBufferEntry(record + length, inBlock);
        ::new (entry + 2) W_BelegFileBufferEntry(record + 2 * length, inBlock);
        ::new (entry + 3) W_BelegFileBufferEntry(record + 3 * length, inBlock);
        entry += 4;
        record += 4 * length;
    };
    while (n < capacity) {
        if (length != 0 && there >= length && at <= there - length) {
            const size_t stop = std::min(capacity, n + (there - length - at) / length + 1);
            const uint8_t* record = bytes + at;
            W_BelegFileBufferEntry* entry = first + n;
            if (dense) {
                // Heads of the index firstIndex + n and the size, packed, for as long as that index is one (a
                // carry into the size where the index turns from -1 to 0 only sends a record the slow way).
                const size_t last =
                    static_cast<size_t>(int64_t{std::numeric_limits<int32_t>::max()} - firstIndex) + 1;
                W_BelegFileBufferEntry* const end = first + std::min(stop, last);
                uint64_t want =
                    (static_cast<uint64_t>(lastSize) << 32) |
                    static_cast<uint32_t>(static_cast<int64_t>(firstIndex) + static_cast<int64_t>(n));
                while (end - entry >= 4 &&
                       ((W_LE::U64(record) ^ want) | (W_LE::U64(record + length) ^ (want + 1)) |
                        (W_LE::U64(record + 2 * length) ^ (want + 2)) |
                        (W_LE::U64(record + 3 * length) ^ (want + 3))) == 0) {
                    makeFour(entry, record);
                    want += 4;
                }
                while (entry < end && W_LE::U64(record) == want) {
                    ::new (entry++) W_BelegFileBufferEntry(record, inBlock);
                    record += length;
                    ++want;
                }
            } else {
                W_BelegFileBufferEntry* const end = first + stop;
                while (end - entry >= 4 &&
                       ((W_LE::U32(record + 4) ^ lastSize) | (W_LE::U32(record + length + 4) ^ lastSize) |
                        (W_LE::U32(record + 2 * length + 4) ^ lastSize) |
                        (W_LE::U32(record + 3 * length + 4) ^ lastSize)) == 0) {
                    makeFour(entry, record);
                }
                while (entry < end && W_LE::U32(record + 4) == lastSize) {
                    ::new (entry++) W_BelegFileBufferEntry(record, inBlock);
                    record += length;
                }
            }
            n = static_cast<size_t>(entry - first);
            at = static_cast<size_t>(record - bytes);
            if (n == capacity) break;
        }
        // One record of another size or out of the run of indexes, or one that runs past the bytes there.
        if (there - at < kHead) {
            if (!cursor.Reach(at + kHead)) {
                ok = false;
                break;
            }
            there = cursor.Available();
        }
        const uint8_t* const record = bytes + at;
        const int32_t size = W_LE::I32(record + 4);
        if (size < 0) {
            ok = false;
            break;
        }
        if (there - at < kHead + static_cast<size_t>(size)) {
            if (!cursor.Reach(at + kHead + static_cast<size_t>(size))) {
                ok = false;
                break;
            }
            there = cursor.Available();
        }
        const int32_t index = W_LE::I32(record);
        if (n == 0)
            firstIndex = index;
        else if (dense &&
                 static_cast<int64_t>(index) != static_cast<int64_t>(firstIndex) + static_cast<int64_t>(n))
            dense = false;
        ::new (first + n) W_BelegFileBufferEntry(record, inBlock);
        ++n;
        lastSize = static_cast<uint32_t>(size);
        length = kHead + static_cast<size_t>(size);
        at += length;
    }
    cursor.SetOffset(at);
    made.count = n;
    made.dense = dense;
    made.firstIndex = firstIndex;
    return ok;
}

bool W_BelegFileBufferSet::Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner,
                                W_Error& error) {
    constexpr size_t kHead = W_BelegFileBufferEntry::kHeadSize;
    int32_t word = 0;
    int32_t count = 0;
    if (!cursor.ReadInt32(word) || !cursor.ReadInt32(count)) return false;
    setWord_ = word;
    if (count <= 0) return true;
    // Each entry takes at least its head: no more entries than that can be in the bytes left.
    const size_t capacity = std::min(static_cast<size_t>(count), cursor.Remaining() / kHead);
    if (capacity == 0) return false;
    // A set read into while empty holds its entries as one run, without a pointer each; one that holds
    // entries already makes room for their pointers first, so that adding them cannot fail.
    try {
        if (GetCount() > 0) Reserve(GetCount() + static_cast<int>(capacity));
    } catch (const std::bad_alloc&) {
        W_AddNoMemory(error, u"the entries of a set");
        return false;
    }
    W_BelegEntryBlock* block = W_BelegEntryBlock::Make(owner, capacity);
    if (!block) {
        W_AddNoMemory(error, u"the entries of a set");
        return false;
    }
    auto* const first = static_cast<W_BelegFileBufferEntry*>(block->Slot(0));
    // Should the file fail to give its bytes with an exception, the entries made go with the block (they
    // hold nothing else).
    const bool wasEmpty = GetCount() == 0;
    const bool spansHeld = SpansHold();
    const uint8_t* const records = cursor.Bytes() + cursor.GetOffset();
    MadeEntries entries;
    bool ok = false;
    try {
        ok = MakeEntries(cursor, first, W_BelegFileBufferEntry::InBlock(block), capacity, entries);
    } catch (...) {
        block->Release();
        throw;
    }
    const size_t made = entries.count;
    // A set that claims more entries than its bytes can hold ends where they do.
    if (made < static_cast<size_t>(count)) ok = false;
    if (made > 0) {
        const bool indexed = IndexHolds();
        const int from = GetCount();
        // Room was made above: adding cannot fail.
        AddTailMade(first, made);
        if (indexed)
            for (int position = from; position < GetCount(); ++position)
                Note(position);
        NoteSpan(spansHeld, records, static_cast<size_t>(cursor.Bytes() + cursor.GetOffset() - records));
    }
    // The indexes of a set read while empty whose indexes run one by one are known: its lookups need no
    // table and no first pass.
    if (wasEmpty && made > 0 && entries.dense) {
        firstByIndex_.reset();
        dense_ = true;
        denseFirst_ = entries.firstIndex;
        IndexNow();
    }
    // Each entry made holds the block; the reader lets go of it.
    block->Hold(made);
    block->Release();
    // A set read into while it held entries already is released one by one.
    const bool alone = GetCount() == static_cast<int>(made);
    readBlock_ = alone && made > 0 ? block : nullptr;
    readChanges_ = GetChangeCount();
    readCount_ = static_cast<int>(made);
    return ok;
}

W_LStringW W_BelegFileBufferSet::GetLogEntry() const {
    W_LStringW text = W_LStringW(u"Anzahl:") + MakeString(GetCount()) + u"{";
    for (int i = 0; i < GetCount(); ++i)
        text += GetAt(i)->GetLogEntry();
    text += u"}";
    return text;
}

// ---- W_BelegFileBuffer -----------------------------------------------------------------------------------

W_BelegFileBuffer::W_BelegFileBuffer() {
    InitHashTable(20, false);
}

// The base starts empty instead of being copied, because it holds bare pointers: two buffers
// sharing them would delete the same sets twice.
W_BelegFileBuffer::W_BelegFileBuffer(const W_BelegFileBuffer& other) : Base() {
    InitHashTable(20, false);
    CopySetsFrom(other);
    fileSize_ = other.fileSize_;
}

W_BelegFileBuffer& W_BelegFileBuffer::operator=(const W_BelegFileBuffer& other) {
    if (this != &other) {
        RemoveAll();
        CopySetsFrom(other);
        fileSize_ = other.fileSize_;
    }
    return *this;
}

W_BelegFileBuffer::~W_BelegFileBuffer() {
    RemoveAll();
}

// Expects an empty buffer, since nothing here deletes a set already stored under the same key.
void W_BelegFileBuffer::CopySetsFrom(const W_BelegFileBuffer& other) {
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(other); pos.IsValid();) {
        const W_LStringW key = *pos.pKey();
        const W_BelegFileBufferSet* set = *pos.pNext();
        auto copy = std::unique_ptr<W_BelegFileBufferSet>(new W_BelegFileBufferSet(*set));
        if (!copy) {
            RemoveAll();  // a copy constructor that throws is not followed by the destructor
            throw std::bad_alloc();
        }
        Base::SetAt(key, copy.release());
    }
}

std::unique_ptr<W_BelegFileBufferSet> W_BelegFileBuffer::NewSet(const W_LStringW& key, W_Error& error) {
    auto set = std::make_unique<W_BelegFileBufferSet>();
    if (!set) W_AddNoMemory(error, W_LStringW(u"the set \"") + key + u"\"");
    return set;
}

// The base holds bare pointers, so the sets are deleted here before it forgets them. The
// destructor relies on this too.
void W_BelegFileBuffer::RemoveAll() {
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(*this); pos.IsValid();)
        delete *pos.pNext();
    Base::RemoveAll();
}

W_BelegFileBufferSet* W_BelegFileBuffer::FindSetForChange(const W_LStringW& key) {
    W_BelegFileBufferSet** found = pFindValueAt(key);
    return found ? *found : nullptr;
}

const W_BelegFileBufferSet* W_BelegFileBuffer::FindSet(const W_LStringW& key) const {
    W_BelegFileBufferSet* const* found = pFindValueAt(key);
    return found ? *found : nullptr;
}

bool W_BelegFileBuffer::ContainsSet(const W_LStringW& key) const {
    return FindSet(key) != nullptr;
}

bool W_BelegFileBuffer::Insert(const W_LStringW& key, const void* data, int size, int index) {
    W_Error error;
    const bool ok = Insert(key, data, size, index, error);
    ReportIfAny(error);
    return ok;
}

bool W_BelegFileBuffer::Insert(const W_LStringW& key, const void* data, int size, int index, W_Error& error) {
    if (size < 0 || (size > 0 && data == nullptr)) return false;
    W_BelegFileBufferSet* set = FindSetForChange(key);
    std::unique_ptr<W_BelegFileBufferSet> created;
    if (!set) {
        created = NewSet(key, error);
        if (!created) return false;
        set = created.get();
    }
    if (!set->Append(key, data, size, index, error)) return false;
    if (created) Base::SetAt(key, created.release());
    return true;
}

int W_BelegFileBuffer::GetSet(const W_LStringW& key, const void*& data, int index) const {
    const W_BelegFileBufferSet* set = FindSet(key);
    return set ? set->GetSet(data, index) : 0;
}

bool W_BelegFileBuffer::InsertSets(const W_BelegFileBuffer& other, const W_LStringW& key) {
    W_Error error;
    const bool ok = InsertSets(other, key, error);
    ReportIfAny(error);
    return ok;
}

bool W_BelegFileBuffer::InsertSets(const W_BelegFileBuffer& other, const W_LStringW& key, W_Error& error) {
    const W_BelegFileBufferSet* source = other.FindSet(key);
    if (!source || ContainsSet(key)) return false;
    auto set = NewSet(key, error);
    if (!set) return false;
    set->Reserve(source->GetCount());
    for (int i = 0; i < source->GetCount(); ++i) {
        const W_BelegFileBufferEntry& entry = *source->GetAt(i);
        if (!set->Append(entry.GetKey(), entry.GetData(), entry.GetDataSize(), entry.GetIndex(), error))
            return false;
    }
    Base::SetAt(key, set.release());
    return true;
}

int64_t W_BelegFileBuffer::GetSize(bool unicodeKeys) const {
    int64_t size = 4;
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(*this); pos.IsValid();) {
        size += 4 + KeySize(*pos.pKey(), unicodeKeys);
        size += (*pos.pNext())->GetSize();
    }
    return size;
}

namespace {

// Appends `length` bytes at `bytes`, joined with the last range when they follow it in memory.
void AddRange(std::vector<W_ByteRange>& ranges, const uint8_t* bytes, size_t length) {
    if (!ranges.empty()) {
        W_ByteRange& last = ranges.back();
        if (static_cast<const uint8_t*>(last.bytes) + last.count == bytes) {
            last.count += length;
            return;
        }
    }
    ranges.push_back(W_ByteRange{bytes, length});
}

void PutU32At(std::vector<uint8_t>& bytes, size_t& at, uint32_t value) {
    W_LE::PutU32(bytes.data() + at, value);
    at += 4;
}

}  // namespace

bool W_BelegFileBuffer::GatherFile(std::vector<uint8_t>& heads, std::vector<W_ByteRange>& ranges,
                                   size_t& size, bool unicodeKeys, W_Error& error) const {
    try {
        // The heads first, so that the ranges can point into them: the file's header, then for each set its
        // key length, key, set word and entry count.
        std::vector<std::string> eightBitKeys;
        size_t headBytes = kMinimumFileSize;
        for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(*this); pos.IsValid(); pos.pNext()) {
            const W_LStringW& key = *pos.pKey();
            if (!unicodeKeys) eightBitKeys.push_back(EightBitKey(key));
            headBytes +=
                4 + (unicodeKeys ? 2 * static_cast<size_t>(key.GetLength()) : eightBitKeys.back().size()) + 8;
        }
        heads.assign(headBytes, 0);
        ranges.clear();
        size_t at = kHeaderSize;
        PutU32At(heads, at, static_cast<uint32_t>(GetCount()));
        AddRange(ranges, heads.data(), kMinimumFileSize);
        int64_t total = static_cast<int64_t>(kMinimumFileSize);
        size_t set = 0;
        for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(*this); pos.IsValid(); ++set) {
            const W_LStringW& key = *pos.pKey();
            const W_BelegFileBufferSet& entries = **pos.pNext();
            const size_t head = at;
            if (unicodeKeys) {
                PutU32At(heads, at, static_cast<uint32_t>(key.GetLength()));
                for (int i = 0; i < key.GetLength(); ++i, at += 2)
                    W_LE::PutU16(heads.data() + at, static_cast<uint16_t>(key.GetAt(i)));
            } else {
                const std::string& bytes = eightBitKeys[set];
                PutU32At(heads, at, static_cast<uint32_t>(bytes.size()));
                std::memcpy(heads.data() + at, bytes.data(), bytes.size());
                at += bytes.size();
            }
            PutU32At(heads, at, static_cast<uint32_t>(entries.GetSetWord()));
            PutU32At(heads, at, static_cast<uint32_t>(entries.GetCount()));
            AddRange(ranges, heads.data() + head, at - head);
            total += static_cast<int64_t>(at - head);
            if (const std::vector<W_ByteRange>* spans = entries.RecordSpans()) {
                for (const W_ByteRange& span : *spans) {
                    AddRange(ranges, static_cast<const uint8_t*>(span.bytes), span.count);
                    total += static_cast<int64_t>(span.count);
                }
                continue;
            }
            for (int i = 0; i < entries.GetCount(); ++i) {
                const W_BelegFileBufferEntry* entry = entries.GetAt(i);
                AddRange(ranges, entry->GetRecord(), static_cast<size_t>(entry->GetSize()));
                total += entry->GetSize();
            }
        }
        if (total > std::numeric_limits<int32_t>::max()) {
            error.AddTailErrKey(u"HXCTRL_ERR_DATAMISMATCH");
            error.AddTailDetailError(
                W_LStringW(u"Beleg zu gro\u00df: ") + MakeString(static_cast<long long>(total)) + u" Bytes",
                0);
            return false;
        }
        size_t start = 0;
        PutU32At(heads, start, static_cast<uint32_t>(total));
        PutU32At(heads, start, static_cast<uint32_t>(kFormatVersion));
        size = static_cast<size_t>(total);
        return true;
    } catch (const std::bad_alloc&) {
        W_AddNoMemory(error, u"the layout of the document file");
        return false;
    }
}

void W_BelegFileBuffer::Write(uint8_t*& cursor, int64_t& written, bool unicodeKeys) const {
    std::vector<uint8_t> heads;
    std::vector<W_ByteRange> ranges;
    size_t size = 0;
    W_Error error;
    if (!GatherFile(heads, ranges, size, unicodeKeys, error)) throw std::bad_alloc();
    size_t skip = kHeaderSize;  // the body only
    for (const W_ByteRange& range : ranges) {
        const size_t from = std::min(skip, range.count);
        skip -= from;
        std::memcpy(cursor, static_cast<const uint8_t*>(range.bytes) + from, range.count - from);
        cursor += range.count - from;
        written += static_cast<int64_t>(range.count - from);
    }
}

bool W_BelegFileBuffer::WriteImage(W_ByteBlock& image, size_t& size, bool unicodeKeys, W_Error& error) const {
    std::vector<uint8_t> heads;
    std::vector<W_ByteRange> ranges;
    if (!GatherFile(heads, ranges, size, unicodeKeys, error)) return false;
    image = W_AllocateByteBlock(size);
    if (!image) {
        W_AddNoMemory(error, u"the document image");
        return false;
    }
    uint8_t* cursor = image.get();
    for (const W_ByteRange& range : ranges) {
        std::memcpy(cursor, range.bytes, range.count);
        cursor += range.count;
    }
    return true;
}

bool W_BelegFileBuffer::Write(W_FileName& path) const {
    W_Error error;
    std::vector<uint8_t> heads;
    std::vector<W_ByteRange> ranges;
    size_t size = 0;
    // The file is written from where the records are, without an image of it; the new file is written
    // beside the old one and replaces it in one step, so a failure at any point leaves the old file as it
    // was.
    if (!GatherFile(heads, ranges, size, W_V6Settings::Instance().IsTecUnicode(), error) ||
        W_WriteFileAtomically(path, ranges.data(), ranges.size(), error) != W_SUCCESS) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    fileSize_ = static_cast<int>(size);
    return true;
}

namespace {

// The bytes of a document file, read into its image as the parse reaches them, a piece at a time.
class FileSource final : public W_BelegByteSource {
  public:
    // The first `read` bytes of the image are there already.
    FileSource(W_BinaryFile& file, uint8_t* image, size_t total, size_t read, W_Error& error)
        : file_(file), image_(image), total_(total), error_(error), read_(read) {}
    bool Fill(size_t end, size_t& available) override {
        if (failed_ || end > total_) return false;
        const size_t upTo = std::min(total_, std::max(end, read_ + kPiece));
        if (file_.ReadDataExact(image_ + read_, upTo - read_, error_) != W_SUCCESS) {
            failed_ = true;
            return false;
        }
        read_ = upTo;
        available = read_;
        return true;
    }

    static constexpr size_t kPiece = size_t{1} << 20;

  private:
    W_BinaryFile& file_;
    uint8_t* image_;
    size_t total_;
    W_Error& error_;
    size_t read_;
    bool failed_ = false;
};

}  // namespace

bool W_BelegFileBuffer::Read(W_FileName& path) {
    W_Error error;
    W_BinaryFile file;
    if (file.Open(W_FSPathName(path), W_File::modeRead | W_File::modeOpenExisting, W_File::shareNone,
                  error) != W_SUCCESS) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    // A file just opened is read from its start. A file of up to one piece is read whole in one call into
    // an image of its size (its total length cannot be more); a larger one has its header read first, so
    // that the image takes just the total length, and the rest read piece by piece as the parse reaches it,
    // so that each piece is parsed while it is still in the processor's caches.
    const int64_t fileSize = file.GetSize();
    const bool whole = fileSize >= static_cast<int64_t>(kMinimumFileSize) &&
                       fileSize <= static_cast<int64_t>(FileSource::kPiece);
    auto noMemory = [&] {
        error.AddTailDetailError(path.GetFileName(), 0);
        W_AddNoMemory(error, u"the document image");
        WGetActiveErrorHandler().ReportError(error);
        return false;
    };
    std::shared_ptr<uint8_t[]> image;
    size_t read = 0;
    uint8_t header[kHeaderSize];
    if (whole) {
        image = std::shared_ptr<uint8_t[]>(W_AllocateByteBlock(static_cast<size_t>(fileSize)));
        if (!image) return noMemory();
        if (file.ReadData(image.get(), static_cast<size_t>(fileSize), read, error) != W_SUCCESS) {
            WGetActiveErrorHandler().ReportError(error);
            return false;
        }
        if (read >= kHeaderSize) std::memcpy(header, image.get(), kHeaderSize);
    }
    if (!image || read < kHeaderSize) {
        // Too small, too large or shrunk since: the header alone (from the start again after a short read).
        const bool moved = read > 0;
        image.reset();
        read = 0;
        if ((moved && file.ToBof(error) != W_SUCCESS) ||
            file.ReadDataExact(header, kHeaderSize, error) != W_SUCCESS) {
            WGetActiveErrorHandler().ReportError(error);
            return false;
        }
    }
    // The total length decides how much is read: it must cover the header and the set count and must not
    // claim more than the file holds.
    const uint32_t total = W_LE::U32(header);
    if (total < kMinimumFileSize || static_cast<int64_t>(total) > fileSize) {
        error.AddTailErrKey(u"HXCTRL_ERR_DATAMISMATCH");
        error.AddTailDetailError(path.GetFileName() + u": Gesamtl\u00e4nge " + MakeString(total) +
                                     u" passt nicht zur Dateigr\u00f6\u00dfe " +
                                     MakeString(static_cast<long long>(fileSize)),
                                 0);
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    if (!image) {
        image = std::shared_ptr<uint8_t[]>(W_AllocateByteBlock(total));
        if (!image) return noMemory();
        std::memcpy(image.get(), header, kHeaderSize);
        read = kHeaderSize;
    }
    // A failed read takes back the sets this read added.
    FileSource source(file, image.get(), total, std::min<size_t>(read, total), error);
    std::vector<W_LStringW> added;
    W_Error damage;
    size_t available = std::min<size_t>(read, total);
    bool ok = available >= kMinimumFileSize || source.Fill(kMinimumFileSize, available);
    if (ok) {
        W_BelegReadCursor cursor(image.get(), total, kHeaderSize);
        cursor.SetSource(&source, available);
        ok = ReadSets(cursor, image, W_V6Settings::Instance().IsTecUnicode(), damage, &added);
    }
    if (!ok && error.HasErrors()) {
        for (const W_LStringW& key : added) {
            delete *pFindValueAt(key);
            Base::RemoveKey(key);
        }
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    if (!ok && damage.HasErrors()) {
        W_Error report;
        report.AddTailDetailError(path.GetFileName(), 0);
        report.Append(damage);
        WGetActiveErrorHandler().ReportError(report);
    }
    return ok;
}

bool W_BelegFileBuffer::ReadImage(std::shared_ptr<const uint8_t[]> image, size_t size, bool unicodeKeys,
                                  W_Error& error) {
    if (size < kMinimumFileSize || !image) {
        Damaged(error, "Belegdatei zu kurz", 0);
        return false;
    }
    // Everything past the total length is not part of the document.
    const uint32_t total = W_LE::U32(image.get());
    if (total < kMinimumFileSize || total > size) {
        Damaged(error, "Gesamtl\u00e4nge passt nicht zur Dateigr\u00f6\u00dfe", 0);
        return false;
    }
    // The cursor starts behind the header and ends at the stated total, not at the size of the
    // block.
    W_BelegReadCursor cursor(image.get(), total, kHeaderSize);
    return Read(cursor, image, unicodeKeys, error);
}

bool W_BelegFileBuffer::ReadSets(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner,
                                 bool unicodeKeys, W_Error& error, std::vector<W_LStringW>* added) {
    int32_t count = 0;
    if (!cursor.ReadInt32(count)) {
        Damaged(error, "Satzanzahl fehlt", cursor.GetOffset());
        return false;
    }
    // Each set takes at least its key length, set word and entry count.
    if (added && count > 0)
        added->reserve(std::min<size_t>(static_cast<size_t>(count), cursor.Remaining() / 12));
    for (int32_t s = 0; s < count; ++s) {
        const size_t setStart = cursor.GetOffset();
        int32_t keyLength = 0;
        const uint8_t* keyBytes = nullptr;
        const size_t unit = unicodeKeys ? 2 : 1;
        if (!cursor.ReadInt32(keyLength) || keyLength < 0 ||
            static_cast<uint64_t>(keyLength) * unit > cursor.Remaining() ||
            !cursor.Take(static_cast<size_t>(keyLength) * unit, keyBytes)) {
            Damaged(error, "Schl\u00fcssel eines Satzes reicht \u00fcber das Dateiende", setStart);
            return false;
        }
        W_LStringW key;
        if (unicodeKeys) {
            std::u16string units(static_cast<size_t>(keyLength), u'\0');
            for (int32_t i = 0; i < keyLength; ++i)
                units[static_cast<size_t>(i)] =
                    static_cast<char16_t>(W_LE::U16(keyBytes + 2 * static_cast<size_t>(i)));
            key = W_LStringW(std::move(units));
        } else if (std::all_of(keyBytes, keyBytes + keyLength, [](uint8_t b) { return b < 0x80; })) {
            key = W_LStringW(std::u16string(keyBytes, keyBytes + keyLength));  // ASCII, as every key written
        } else {
            key = W_LStringA(reinterpret_cast<const char*>(keyBytes), keyLength).ToW();
        }
        if (ContainsSet(key)) return false;
        auto set = NewSet(key, error);
        if (!set) return false;
        const int reported = error.GetCount();
        if (!set->Read(cursor, owner, error)) {
            if (error.GetCount() == reported) Damaged(error, "Satz reicht \u00fcber das Dateiende", setStart);
            return false;
        }
        Base::SetAt(key, set.release());
        if (added) added->push_back(key);
    }
    return true;
}
