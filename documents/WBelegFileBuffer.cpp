#include "documents/WBelegFileBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "settings/W6erSettings.h"
#include "wrl/WArchive.h"

namespace {

void PutI32(uint8_t*& cursor, int64_t& written, int32_t value) {
    W_LE::PutU32(cursor, static_cast<uint32_t>(value));
    cursor += 4;
    written += 4;
}

// The bytes a key takes in the file.
std::string EightBitKey(const W_LStringW& key) {
    return W_LStringA(key).Str();
}

int64_t KeySize(const W_LStringW& key, bool unicodeKeys) {
    return unicodeKeys ? 2 * static_cast<int64_t>(key.GetLength())
                       : static_cast<int64_t>(EightBitKey(key).size());
}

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

// ---- W_BelegEntryBlock -----------------------------------------------------------------------------------

// Room for the entries of one set read from a file, in one allocation from the runtime heap, followed by the
// entries. It keeps the file image alive for their bytes. Each entry placed in it holds it; the reader holds
// it until it has placed its entries; the last release frees it. A buffer and its sets are used by one
// caller at a time, and entries never leave their set, so the count needs no atomics.
class W_BelegEntryBlock {
  public:
    // Null when the memory cannot be had. Large blocks are platform byte blocks (huge pages where the
    // system offers them: touching a fresh block is then several times cheaper); small ones come from the
    // runtime heap.
    static W_BelegEntryBlock* Make(std::shared_ptr<const uint8_t[]> image, size_t capacity) {
        const size_t bytes = kEntriesOffset + capacity * sizeof(W_BelegFileBufferEntry);
        void* memory = nullptr;
        W_ByteBlockFree free;
        if (bytes < kLargeBlock) {
            memory = W_Heap::Allocate(bytes);
        } else {
            W_ByteBlock block = W_AllocateByteBlock(bytes);
            free = block.get_deleter();
            memory = block.release();
        }
        return memory ? new (memory) W_BelegEntryBlock(std::move(image), free) : nullptr;
    }
    void* Slot(size_t i) {
        return reinterpret_cast<uint8_t*>(this) + kEntriesOffset + i * sizeof(W_BelegFileBufferEntry);
    }
    const std::shared_ptr<const uint8_t[]>& Image() const { return image_; }
    void Hold() { ++holds_; }
    void Release() {
        if (--holds_ > 0) return;
        const W_ByteBlockFree free = free_;
        const bool large = free.capacity > 0;
        this->~W_BelegEntryBlock();
        if (large)
            free(reinterpret_cast<uint8_t*>(this));
        else
            W_Heap::Free(this);
    }

  private:
    static constexpr size_t kLargeBlock = size_t{2} << 20;
    static constexpr size_t kEntriesOffset = 32;
    W_BelegEntryBlock(std::shared_ptr<const uint8_t[]> image, W_ByteBlockFree free)
        : image_(std::move(image)), free_(free) {}
    ~W_BelegEntryBlock() = default;

    std::shared_ptr<const uint8_t[]> image_;
    size_t holds_ = 1;
    W_ByteBlockFree free_;  // a large block's; a small one is the runtime heap's
};
// The entries start 32 bytes into a block.
static_assert(sizeof(W_BelegEntryBlock) <= 32 && 32 % alignof(W_BelegFileBufferEntry) == 0);

// ---- W_BelegFileBufferEntry ------------------------------------------------------------------------------

W_BelegFileBufferEntry::W_BelegFileBufferEntry(const W_LStringW& key, const void* data, int size, int index)
    : key_(key.IsEmpty() ? nullptr : std::make_unique<W_LStringW>(key)), index_(index) {
    if (size > 0 && data != nullptr) {
        // One allocation for the bytes and their count, without clearing what is copied over at once.
        std::shared_ptr<uint8_t[]> block =
            std::make_shared_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
        std::memcpy(block.get(), data, static_cast<size_t>(size));
        data_ = block.get();
        owner_ = std::move(block);
        size_ = size;
    }
}

W_BelegFileBufferEntry::W_BelegFileBufferEntry(std::shared_ptr<const uint8_t[]> owner, const uint8_t* data,
                                               int size, int index)
    : data_(size > 0 ? data : nullptr), owner_(std::move(owner)), size_(size > 0 ? size : 0), index_(index) {}

W_BelegFileBufferEntry::W_BelegFileBufferEntry(const W_BelegFileBufferEntry& other)
    : data_(other.data_),
      owner_(other.block_ ? other.block_->Image() : other.owner_),
      key_(other.key_ ? std::make_unique<W_LStringW>(*other.key_) : nullptr),
      size_(other.size_),
      index_(other.index_) {}

W_BelegFileBufferEntry& W_BelegFileBufferEntry::operator=(const W_BelegFileBufferEntry& other) {
    if (this != &other) {
        // The target stays where it was made: only what it holds changes.
        owner_ = other.block_ ? other.block_->Image() : other.owner_;
        key_ = other.key_ ? std::make_unique<W_LStringW>(*other.key_) : nullptr;
        data_ = other.data_;
        size_ = other.size_;
        index_ = other.index_;
    }
    return *this;
}

void* W_BelegFileBufferEntry::operator new(std::size_t size) {
    return ::operator new(size);
}

void W_BelegFileBufferEntry::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

void W_BelegFileBufferEntry::operator delete(W_BelegFileBufferEntry* entry,
                                             std::destroying_delete_t) noexcept {
    W_BelegEntryBlock* block = entry->block_;
    entry->~W_BelegFileBufferEntry();
    if (block)
        block->Release();
    else
        ::operator delete(entry);
}

const W_LStringW& W_BelegFileBufferEntry::GetKey() const {
    static const W_LStringW kNoKey;
    return key_ ? *key_ : kNoKey;
}

std::unique_ptr<W_BelegFileBufferEntry> W_BelegFileBufferEntry::CreateCopy() const {
    return std::make_unique<W_BelegFileBufferEntry>(GetKey(), data_, size_, index_);
}

void W_BelegFileBufferEntry::Write(uint8_t*& cursor, int64_t& written) const {
    PutI32(cursor, written, index_);
    PutI32(cursor, written, size_);
    if (size_ > 0) {
        std::memcpy(cursor, data_, static_cast<size_t>(size_));
        cursor += size_;
        written += size_;
    }
}

bool W_BelegFileBufferEntry::Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner) {
    int32_t index = 0;
    int32_t size = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadHead(cursor, index, size, bytes)) return false;
    key_.reset();
    index_ = index;
    size_ = size;
    data_ = size > 0 ? bytes : nullptr;
    owner_ = size > 0 ? owner : nullptr;
    return true;
}

W_LStringW W_BelegFileBufferEntry::GetLogEntry() const {
    return W_LStringW(u"\"Index = ") + MakeString(index_) + u"; " + MakeString(size_) + u"\"";
}

// ---- W_BelegFileBufferSet --------------------------------------------------------------------------------

W_BelegFileBufferSet::W_BelegFileBufferSet(const W_BelegFileBufferSet& other)
    : Base(other), setWord_(other.setWord_) {}

W_BelegFileBufferSet& W_BelegFileBufferSet::operator=(const W_BelegFileBufferSet& other) {
    if (this != &other) {
        Base::operator=(other);
        setWord_ = other.setWord_;
        RebuildIndex();
    }
    return *this;
}

W_BelegFileBufferSet::~W_BelegFileBufferSet() = default;

void W_BelegFileBufferSet::RemoveAll() {
    Base::RemoveAll();
    firstByIndex_.clear();
    indexedCount_ = 0;
    indexed_ = false;
}

void W_BelegFileBufferSet::Note(int position) const {
    firstByIndex_.try_emplace(GetAt(position)->GetIndex(), position);
    indexedCount_ = position + 1;
}

void W_BelegFileBufferSet::RebuildIndex() const {
    firstByIndex_.clear();
    firstByIndex_.reserve(static_cast<size_t>(GetCount()));
    indexedCount_ = 0;
    indexed_ = true;
    for (int i = 0; i < GetCount(); ++i)
        Note(i);
}

const W_BelegFileBufferEntry* W_BelegFileBufferSet::FindFirst(int index) const {
    if (!indexed_ || indexedCount_ != GetCount()) RebuildIndex();
    auto it = firstByIndex_.find(index);
    if (it == firstByIndex_.end()) return nullptr;
    const W_BelegFileBufferEntry* entry = GetAt(it->second);
    if (!entry || entry->GetIndex() != index) {  // changed behind the set's back
        RebuildIndex();
        it = firstByIndex_.find(index);
        return it == firstByIndex_.end() ? nullptr : GetAt(it->second);
    }
    return entry;
}

int W_BelegFileBufferSet::GetSet(const void*& data, int index) const {
    const W_BelegFileBufferEntry* entry = FindFirst(index);
    if (!entry) return 0;
    data = entry->GetData();
    return entry->GetDataSize();
}

int64_t W_BelegFileBufferSet::GetSize() const {
    int64_t size = 8;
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

bool W_BelegFileBufferSet::Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner,
                                W_Error& error) {
    int32_t word = 0;
    int32_t count = 0;
    if (!cursor.ReadInt32(word) || !cursor.ReadInt32(count)) return false;
    setWord_ = word;
    if (count <= 0) return true;
    // Each entry takes at least 8 bytes: no more entries than that can be in the bytes left.
    const size_t capacity = std::min(static_cast<size_t>(count), cursor.Remaining() / 8);
    W_BelegEntryBlock* block = W_BelegEntryBlock::Make(owner, capacity);
    if (!block) {
        W_AddNoMemory(error, u"the entries of a set");
        return false;
    }
    Reserve(GetCount() + static_cast<int>(capacity));
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        int32_t size = 0;
        const uint8_t* bytes = nullptr;
        // The loop ends at the first entry that does not fit, at the latest after `capacity` entries.
        if (!W_BelegFileBufferEntry::ReadHead(cursor, index, size, bytes)) {
            ok = false;
            break;
        }
        // Records of one kind mostly have one size: the heads of the entries a few places on are where
        // this one's size says.
        cursor.PrefetchAhead(8 * (static_cast<size_t>(size) + 8));
        block->Hold();
        AddTail(new (block->Slot(static_cast<size_t>(i))) W_BelegFileBufferEntry(block, bytes, size, index));
    }
    block->Release();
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
    auto entry = std::make_unique<W_BelegFileBufferEntry>(key, data, size, index);
    W_BelegFileBufferSet* set = FindSetForChange(key);
    if (!set) {
        auto created = NewSet(key, error);
        if (!created) return false;
        set = created.get();
        Base::SetAt(key, created.release());
    }
    set->AddTail(entry.release());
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
    for (int i = 0; i < source->GetCount(); ++i)
        set->AddTail(source->GetAt(i)->CreateCopy().release());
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

void W_BelegFileBuffer::Write(uint8_t*& cursor, int64_t& written, bool unicodeKeys) const {
    PutI32(cursor, written, GetCount());
    for (W_MapPos<W_LStringW, W_BelegFileBufferSet*> pos(*this); pos.IsValid();) {
        const W_LStringW& key = *pos.pKey();
        if (unicodeKeys) {
            PutI32(cursor, written, key.GetLength());
            for (int i = 0; i < key.GetLength(); ++i) {
                W_LE::PutU16(cursor, static_cast<uint16_t>(key.GetAt(i)));
                cursor += 2;
                written += 2;
            }
        } else {
            std::string bytes = EightBitKey(key);
            PutI32(cursor, written, static_cast<int32_t>(bytes.size()));
            std::memcpy(cursor, bytes.data(), bytes.size());
            cursor += bytes.size();
            written += static_cast<int64_t>(bytes.size());
        }
        (*pos.pNext())->Write(cursor, written);
    }
}

bool W_BelegFileBuffer::WriteImage(W_ByteBlock& image, size_t& size, bool unicodeKeys, W_Error& error) const {
    int64_t total = GetSize(unicodeKeys) + static_cast<int64_t>(kHeaderSize);
    if (total > std::numeric_limits<int32_t>::max()) {
        error.AddTailErrKey(u"HXCTRL_ERR_DATAMISMATCH");
        error.AddTailDetailError(
            W_LStringW(u"Beleg zu gro\u00df: ") + MakeString(static_cast<long long>(total)) + u" Bytes", 0);
        return false;
    }
    image = W_AllocateByteBlock(static_cast<size_t>(total));
    if (!image) {
        W_AddNoMemory(error, u"the document image");
        return false;
    }
    uint8_t* cursor = image.get();
    int64_t written = 0;
    PutI32(cursor, written, static_cast<int32_t>(total));
    PutI32(cursor, written, kFormatVersion);
    Write(cursor, written, unicodeKeys);
    size = static_cast<size_t>(written);
    return written == total;
}

bool W_BelegFileBuffer::Write(W_FileName& path) const {
    W_Error error;
    W_ByteBlock image;
    size_t size = 0;
    if (!WriteImage(image, size, W_V6Settings::Instance().IsTecUnicode(), error)) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }

    // The new file is written beside the old one and replaces it in one step, so a failure at any point
    // leaves the old file as it was.
    bool ok = W_WriteFileAtomically(path, image.get(), size, error) == W_SUCCESS;
    if (!ok) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    fileSize_ = static_cast<int>(size);
    return true;
}

bool W_BelegFileBuffer::Read(W_FileName& path) {
    W_Error error;
    W_BinaryFile file;
    if (file.Open(W_FSPathName(path), W_File::modeRead | W_File::modeOpenExisting, W_File::shareNone,
                  error) != W_SUCCESS) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    const int64_t fileSize = file.GetSize();
    uint8_t header[kHeaderSize];
    if (file.ToBof(error) != W_SUCCESS || file.ReadDataExact(header, kHeaderSize, error) != W_SUCCESS) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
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
    std::shared_ptr<uint8_t[]> image(W_AllocateByteBlock(total));
    if (!image) {
        error.AddTailDetailError(path.GetFileName(), 0);
        W_AddNoMemory(error, u"the document image");
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    if (file.ToBof(error) != W_SUCCESS || file.ReadDataExact(image.get(), total, error) != W_SUCCESS) {
        WGetActiveErrorHandler().ReportError(error);
        return false;
    }
    file.Close();
    if (!ReadImage(std::move(image), total, W_V6Settings::Instance().IsTecUnicode(), error)) {
        if (error.HasErrors()) {
            W_Error report;
            report.AddTailDetailError(path.GetFileName(), 0);
            report.Append(error);
            WGetActiveErrorHandler().ReportError(report);
        }
        return false;
    }
    return true;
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
    W_BelegReadCursor cursor(image.get(), total, kHeaderSize);
    return Read(cursor, image, unicodeKeys, error);
}

bool W_BelegFileBuffer::Read(W_BelegReadCursor& cursor, const std::shared_ptr<const uint8_t[]>& owner,
                             bool unicodeKeys, W_Error& error) {
    int32_t count = 0;
    if (!cursor.ReadInt32(count)) {
        Damaged(error, "Satzanzahl fehlt", cursor.GetOffset());
        return false;
    }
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
    }
    return true;
}
