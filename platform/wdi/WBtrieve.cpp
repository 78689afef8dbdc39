/*
 * Reads and writes files of fixed-length records that are looked up by key. Open loads the whole
 * file into memory and hands it to Parse, which checks the header against the size and sorts the
 * record numbers once per key; GetEqual then answers from memory by binary search. A successful
 * Open must come before GetEqual and Close. The reader's failures go through Fail, except for a
 * key that is not found. The writer gathers records in memory and lays out the header, keys and
 * records that Parse expects.
 */
#include "wdi/WBtrieve.h"

#include <algorithm>
#include <cstring>

#include "wrl/WArchive.h"

namespace {

constexpr char kMagic[4] = {'H', 'X', 'K', 'F'};
// Files above this size are refused rather than read into memory, and so are files whose index would take
// more than this.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;
constexpr uint64_t kMaxIndexSize = uint64_t{1} << 30;
// Keys up to this length are ordered by counting their bytes, one pass per byte; longer ones by comparison.
constexpr uint32_t kCountedKeyLength = 4;

// Orders `order` (record numbers, in file order) by the bytes of a key of `length` bytes at `key` + record
// number x `stride`, keeping file order among equal keys. `scratch` holds as many record numbers.
void OrderByKey(uint32_t* order, uint32_t* scratch, uint32_t count, const uint8_t* key, size_t stride,
                uint32_t length) {
    if (length <= kCountedKeyLength) {
        // Least significant byte first: each stable pass keeps the order of the later bytes among equals.
        uint32_t* from = order;
        uint32_t* to = scratch;
        for (uint32_t pos = length; pos-- > 0;) {
            // Counts go one slot up, so after the running sum start[b] is the first output place
            // of byte b. For bytes B, A, A the sums give A place 0 and B place 2, and each record
            // placed moves its byte's start on by one.
            std::array<uint32_t, 257> start{};
            for (uint32_t i = 0; i < count; ++i)
                ++start[size_t{key[size_t{from[i]} * stride + pos]} + 1];
            for (size_t b = 1; b < start.size(); ++b)
                start[b] += start[b - 1];
            for (uint32_t i = 0; i < count; ++i)
                to[start[key[size_t{from[i]} * stride + pos]]++] = from[i];
            std::swap(from, to);
        }
        // Each pass swaps the two arrays, so lengths 1 and 3 end with the result in scratch and
        // need the copy, while 2 and 4 end in order.
        if (from != order) std::memcpy(order, from, size_t{count} * sizeof *order);
        return;
    }
    // std::sort is not stable; the record number decides between equal keys, which keeps them in
    // file order as GetEqual needs.
    std::sort(order, order + count, [&](uint32_t a, uint32_t b) {
        const int c = std::memcmp(key + size_t{a} * stride, key + size_t{b} * stride, length);
        return c < 0 || (c == 0 && a < b);
    });
}

W_LStringW StatusText(W_BtrieveStatus status) {
    return MakeString(static_cast<int>(status));
}

}  // namespace

W_BtrieveStatus W_BtrieveSimpleFile::Fail(W_Error& error, W_BtrieveStatus status, const W_LStringW& what) {
    W_Error report;
    report.AddTailError(what, static_cast<int>(status));
    report.AddTailDetailError(fileName_.GetFileName(), 0);
    report.AddTailDetailError(W_LStringW("keyed file status ") + StatusText(status), 0);
    error.Append(report);
    return status;
}

W_BtrieveStatus W_BtrieveSimpleFile::Open(const W_FileName& file, int /*mode*/, W_Error& error) {
    // Closing comes before the checks, so a failed open cannot leave the earlier file readable.
    // The name is set next because Fail puts it in the report.
    if (open_) Close();
    fileName_ = file;
    W_FSPathName path(file);
    if (!W_FS_Session::Exists(path) || W_FS_Session::IsDirectory(path))
        return Fail(error, W_BTR_FILE_NOT_FOUND, "keyed file not found");

    W_BinaryFile f;
    W_Error ioError;
    int openMode = W_File::modeRead | W_File::modeOpenExisting | (readOnly_ ? 0 : W_File::modeWrite);
    if (f.Open(path, openMode, W_File::shareReadWrite, ioError) != W_SUCCESS) {
        error.Append(ioError);
        return Fail(error, W_BTR_IO_ERROR, "keyed file cannot be opened");
    }
    int64_t size = f.GetSize();
    if (size < 0 || size > kMaxFileSize) {
        f.Close();
        return Fail(error, W_BTR_NOT_A_RECORD_FILE, "keyed file too large");
    }
    W_ByteBlock bytes = W_AllocateByteBlock(static_cast<size_t>(size));
    if (!bytes) {
        f.Close();
        return Fail(error, W_BTR_IO_ERROR, "no memory to read the keyed file");
    }
    if (size > 0 && f.ReadDataExact(bytes.get(), static_cast<size_t>(size), ioError) != W_SUCCESS) {
        f.Close();
        error.Append(ioError);
        return Fail(error, W_BTR_IO_ERROR, "keyed file cannot be read");
    }
    f.Close();
    return Parse(std::move(bytes), static_cast<size_t>(size), error);
}

// Works on locals and sets the members once nothing can fail any more, so a refused file leaves
// the object closed, as Open made it.
W_BtrieveStatus W_BtrieveSimpleFile::Parse(W_ByteBlock bytes, size_t size, W_Error& error) {
    auto invalid = [&](const char* what) { return Fail(error, W_BTR_NOT_A_RECORD_FILE, what); };
    if (size < kHeaderSize || std::memcmp(bytes.get(), kMagic, sizeof kMagic) != 0)
        return invalid("not a keyed record file");
    const uint8_t* p = bytes.get();
    if (W_LE::U16(p + 4) != kVersion) return invalid("keyed record file of an unknown version");
    uint16_t keyCount = W_LE::U16(p + 6);
    uint32_t recordLength = W_LE::U32(p + 8);
    uint32_t recordCount = W_LE::U32(p + 12);
    if (keyCount == 0 || keyCount > kMaxKeys) return invalid("keyed record file with a bad key count");
    if (recordLength == 0 || recordLength > kMaxRecordLength)
        return invalid("keyed record file with a bad record length");
    uint64_t headerEnd = kHeaderSize + uint64_t{keyCount} * kKeySpecSize;
    if (size < headerEnd) return invalid("keyed record file cut short in its keys");
    std::array<W_BtrieveKeySpec, kMaxKeys> keys{};
    for (uint16_t k = 0; k < keyCount; ++k) {
        const uint8_t* spec = p + kHeaderSize + size_t{k} * kKeySpecSize;
        keys[k].offset = W_LE::U32(spec);
        keys[k].length = W_LE::U32(spec + 4);
        // The sum is made in 64 bits, since offset 4 with length 0xFFFFFFFF would wrap to 3 in 32
        // bits and pass. A key may end exactly at the record's end.
        if (keys[k].length == 0 || uint64_t{keys[k].offset} + keys[k].length > recordLength)
            return invalid("keyed record file with a key outside its records");
    }
    // size is at least headerEnd here, so the subtraction cannot wrap. Three 12-byte records with
    // two keys need 32 + 36 = 68 bytes; one byte more or less is refused.
    if (size - headerEnd != uint64_t{recordCount} * recordLength)
        return invalid("keyed record file whose size does not match its records");
    // The index can far outgrow the file: with 24 keys each record takes 96 bytes of it, even if
    // the record is a single byte. Hence a limit apart from the one on file size.
    const uint64_t indexSize = uint64_t{keyCount} * recordCount * sizeof(uint32_t);
    if (indexSize > kMaxIndexSize) return invalid("keyed record file with too many records to index");

    W_ByteBlock index = W_AllocateByteBlock(static_cast<size_t>(indexSize));
    bool counted = false;
    for (uint16_t k = 0; k < keyCount; ++k)
        counted = counted || keys[k].length <= kCountedKeyLength;
    W_ByteBlock scratch;
    if (counted) scratch = W_AllocateByteBlock(size_t{recordCount} * sizeof(uint32_t));
    if (!index || (counted && !scratch))
        return Fail(error, W_BTR_IO_ERROR, "no memory to index the keyed file");

    // Blocks of the byte allocator are aligned for any scalar, and these hold nothing but record numbers.
    uint32_t* order = reinterpret_cast<uint32_t*>(index.get());
    const uint8_t* records = p + headerEnd;
    for (uint16_t k = 0; k < keyCount; ++k) {
        uint32_t* keyOrder = order + size_t{k} * recordCount;
        for (uint32_t r = 0; r < recordCount; ++r)
            keyOrder[r] = r;
        OrderByKey(keyOrder, reinterpret_cast<uint32_t*>(scratch.get()), recordCount,
                   records + keys[k].offset, recordLength, keys[k].length);
    }
    // records and order point into these two blocks, so the owners must be kept as long as the
    // pointers; Reset drops them together.
    file_ = std::move(bytes);
    records_ = records;
    index_ = std::move(index);
    order_ = order;
    recordLength_ = recordLength;
    recordCount_ = recordCount;
    keyCount_ = keyCount;
    keys_ = keys;
    open_ = true;
    return W_BTR_OK;
}

void W_BtrieveSimpleFile::Reset() {
    open_ = false;
    file_.reset();
    records_ = nullptr;
    index_.reset();
    order_ = nullptr;
    keys_ = {};
    keyCount_ = 0;
    recordLength_ = 0;
    recordCount_ = 0;
}

W_BtrieveStatus W_BtrieveSimpleFile::Close(W_Error& error) {
    if (!open_) return Fail(error, W_BTR_FILE_NOT_OPEN, "keyed file is not open");
    Reset();
    return W_BTR_OK;
}

W_BtrieveStatus W_BtrieveSimpleFile::GetEqual(const W_BtrieveIndex& index, void* record, uint32_t& length,
                                              W_Error& error) {
    if (!open_) return Fail(error, W_BTR_FILE_NOT_OPEN, "keyed file is not open");
    int keyNumber = index.GetKeyNumber();
    if (keyNumber < 0 || keyNumber >= GetKeyCount())
        return Fail(error, W_BTR_INVALID_KEY_NUMBER, "no such key");
    const W_BtrieveKeySpec& spec = keys_[static_cast<size_t>(keyNumber)];
    // The search below compares spec.length bytes of the buffer, so a shorter one would be read
    // past its end.
    if (static_cast<uint32_t>(index.GetKeyLength()) < spec.length)
        return Fail(error, W_BTR_KEY_BUFFER_TOO_SHORT, "key buffer shorter than the key");
    if (exactKeyLength_ && static_cast<uint32_t>(index.GetKeyLength()) != spec.length)
        return Fail(error, W_BTR_INVALID_KEY_LENGTH, "key buffer longer than the key");
    // A null record with length 0 is let through: records have at least one byte, so such a call
    // ends in not found or in the short-buffer branch, before the full copy.
    if (!record && length > 0) return Fail(error, W_BTR_DATA_BUFFER_TOO_SHORT, "no record buffer");

    const size_t key = static_cast<size_t>(keyNumber);
    const uint8_t* wanted = index.GetKeyBuffer();
    const uint32_t* begin = Order(key);
    const uint32_t* end = begin + recordCount_;
    // Finds the first place whose key is not below the wanted one; as equal keys lie in file
    // order, that is the earliest match. With keys BBBB, AAAA, AAAA in the file the order is 1, 2,
    // 0, and AAAA gives record 1.
    const uint32_t* it = std::lower_bound(begin, end, wanted, [&](uint32_t r, const uint8_t* bytes) {
        return std::memcmp(KeyBytes(key, r), bytes, spec.length) < 0;
    });
    // The end test must come first, because a key above all others, or a file without records,
    // leaves nothing to dereference. This result bypasses Fail, so error stays untouched.
    if (it == end || std::memcmp(KeyBytes(key, *it), wanted, spec.length) != 0) return W_BTR_KEY_NOT_FOUND;

    const uint8_t* found = records_ + size_t{*it} * recordLength_;
    if (length < recordLength_) {
        if (length > 0) std::memcpy(record, found, length);
        return Fail(error, W_BTR_DATA_BUFFER_TOO_SHORT, "record buffer shorter than the record");
    }
    std::memcpy(record, found, recordLength_);
    length = recordLength_;
    return W_BTR_OK;
}

bool W_BtrieveFileWriter::IsValidLayout() const {
    if (recordLength_ == 0 || recordLength_ > W_BtrieveSimpleFile::kMaxRecordLength) return false;
    if (keys_.empty() || keys_.size() > W_BtrieveSimpleFile::kMaxKeys) return false;
    for (const W_BtrieveKeySpec& k : keys_)
        if (k.length == 0 || uint64_t{k.offset} + k.length > recordLength_) return false;
    return true;
}

bool W_BtrieveFileWriter::AddRecord(std::span<const uint8_t> record, W_Error& error) {
    if (record.size() != recordLength_) {
        error.AddTailError("record of the wrong length for the keyed file", static_cast<int>(record.size()));
        return false;
    }
    // As whole records are appended, GetRecordCount can divide the byte count by the record
    // length. The order of calls becomes the file order, which decides between equal keys.
    records_.insert(records_.end(), record.begin(), record.end());
    return true;
}

std::vector<uint8_t> W_BtrieveFileWriter::ToBytes() const {
    size_t headerEnd = W_BtrieveSimpleFile::kHeaderSize + keys_.size() * W_BtrieveSimpleFile::kKeySpecSize;
    std::vector<uint8_t> out(headerEnd, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    W_LE::PutU16(out.data() + 4, W_BtrieveSimpleFile::kVersion);
    W_LE::PutU16(out.data() + 6, static_cast<uint16_t>(keys_.size()));
    W_LE::PutU32(out.data() + 8, recordLength_);
    W_LE::PutU32(out.data() + 12, static_cast<uint32_t>(GetRecordCount()));
    for (size_t k = 0; k < keys_.size(); ++k) {
        uint8_t* spec = out.data() + W_BtrieveSimpleFile::kHeaderSize + k * W_BtrieveSimpleFile::kKeySpecSize;
        W_LE::PutU32(spec, keys_[k].offset);
        W_LE::PutU32(spec + 4, keys_[k].length);
    }
    out.insert(out.end(), records_.begin(), records_.end());
    return out;
}

bool W_BtrieveFileWriter::Write(const W_FileName& file, W_Error& error) {
    // Refused before anything is written, so an existing target stays as it is. A writer with no
    // records passes and gives a file of header and keys.
    if (!IsValidLayout()) {
        error.AddTailError("keyed file layout out of range", 0);
        return false;
    }
    std::vector<uint8_t> bytes = ToBytes();
    // Written beside the target, synced and renamed over it: a failure or a crash at any point leaves the
    // old file or the new one whole.
    return W_WriteFileAtomically(file, bytes.data(), bytes.size(), error) == W_SUCCESS;
}
