/*
 * Loads a keyed record file whole into memory, answers exact-key reads from sorted indexes, and
 * builds files of the same layout. Open reads the bytes and releases the file before Parse checks
 * them and sorts one entry list per key. GetEqual searches the list of the chosen key and copies
 * the record out, so it needs a successful Open first. Writing runs the other way: AddRecord
 * collects records, then Write checks the layout and passes the result of ToBytes to an atomic
 * write.
 */
#include "wdi/WBtrieve.h"

#include <algorithm>
#include <cstring>

#include "wrl/WArchive.h"

namespace {

constexpr char kMagic[4] = {'H', 'X', 'K', 'F'};
// Files above this size are refused rather than read into memory.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

W_LStringW StatusText(W_BtrieveStatus status) {
    return MakeString(static_cast<int>(status));
}

}  // namespace

// Returns the status it was given, so callers can report and leave in one statement. The entries
// are built apart and then appended, which keeps an I/O error that the caller added before.
W_BtrieveStatus W_BtrieveSimpleFile::Fail(W_Error& error, W_BtrieveStatus status, const W_LStringW& what) {
    W_Error report;
    report.AddTailError(what, static_cast<int>(status));
    report.AddTailDetailError(fileName_.GetFileName(), 0);
    report.AddTailDetailError(W_LStringW("keyed file status ") + StatusText(status), 0);
    error.Append(report);
    return status;
}

W_BtrieveStatus W_BtrieveSimpleFile::Open(const W_FileName& file, int /*mode*/, W_Error& error) {
    if (open_) Close();
    // Set before the first check because Fail reports this name. Close leaves it in place.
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
    // Checked before the buffer is allocated, so neither a negative nor a huge size reaches the
    // vector.
    if (size < 0 || size > kMaxFileSize) {
        f.Close();
        return Fail(error, W_BTR_NOT_A_RECORD_FILE, "keyed file too large");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is then refused by Parse as shorter than the header.
    if (!bytes.empty() && f.ReadDataExact(bytes.data(), bytes.size(), ioError) != W_SUCCESS) {
        f.Close();
        error.Append(ioError);
        return Fail(error, W_BTR_IO_ERROR, "keyed file cannot be read");
    }
    // From here on the object works from memory alone; later changes to the file on disk show only
    // after another Open.
    f.Close();
    return Parse(std::move(bytes), error);
}

// Checks everything in local variables and touches the members only once the file is accepted, so
// a refused file leaves the object closed and empty.
W_BtrieveStatus W_BtrieveSimpleFile::Parse(std::vector<uint8_t> bytes, W_Error& error) {
    auto invalid = [&](const char* what) { return Fail(error, W_BTR_NOT_A_RECORD_FILE, what); };
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return invalid("not a keyed record file");
    const uint8_t* p = bytes.data();
    if (W_LE::U16(p + 4) != kVersion) return invalid("keyed record file of an unknown version");
    uint16_t keyCount = W_LE::U16(p + 6);
    uint32_t recordLength = W_LE::U32(p + 8);
    uint32_t recordCount = W_LE::U32(p + 12);
    if (keyCount == 0 || keyCount > kMaxKeys) return invalid("keyed record file with a bad key count");
    if (recordLength == 0 || recordLength > kMaxRecordLength)
        return invalid("keyed record file with a bad record length");
    // With two keys the header ends at 16 + 2 * 8 = 32; the key specs are read only after the file
    // is known to reach that far.
    uint64_t headerEnd = kHeaderSize + uint64_t{keyCount} * kKeySpecSize;
    if (bytes.size() < headerEnd) return invalid("keyed record file cut short in its keys");
    std::vector<W_BtrieveKeySpec> keys(keyCount);
    for (uint16_t k = 0; k < keyCount; ++k) {
        const uint8_t* spec = p + kHeaderSize + size_t{k} * kKeySpecSize;
        keys[k].offset = W_LE::U32(spec);
        keys[k].length = W_LE::U32(spec + 4);
        // The sum is taken in 64 bits so that a huge offset cannot wrap round to a small one. In
        // records of 10 bytes, offset 6 with length 4 just fits, while length 5 is refused.
        if (keys[k].length == 0 || uint64_t{keys[k].offset} + keys[k].length > recordLength)
            return invalid("keyed record file with a key outside its records");
    }
    // The size must match exactly, so trailing bytes are refused as well. One key and three
    // records of 10 bytes need 24 + 30 = 54 bytes.
    if (bytes.size() - headerEnd != uint64_t{recordCount} * recordLength)
        return invalid("keyed record file whose size does not match its records");

    // Drops the header so that record 0 starts at offset 0 of data_, as Record expects. Data and
    // record length must be set before the index loop calls it.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    data_ = std::move(bytes);
    recordLength_ = recordLength;
    recordCount_ = recordCount;
    keys_ = std::move(keys);
    index_.assign(keys_.size(), {});
    for (size_t k = 0; k < keys_.size(); ++k) {
        std::vector<IndexEntry>& entries = index_[k];
        entries.reserve(recordCount_);
        for (uint32_t r = 0; r < recordCount_; ++r) {
            const uint8_t* key = Record(r).data() + keys_[k].offset;
            // The explicit length keeps zero bytes inside the key. Strings compare as unsigned
            // bytes, so a little-endian 256 (00 01) sorts before 1 (01 00); this order serves
            // equality searches, not numeric ranges.
            entries.push_back(
                IndexEntry{std::string(reinterpret_cast<const char*>(key), keys_[k].length), r});
        }
        // Entries are added in file order and a stable sort keeps that order among equal keys.
        // Keys B, A, B give the record order 1, 0, 2.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
    }
    // Set last, so GetEqual never works on a half-built index.
    open_ = true;
    return W_BTR_OK;
}

// The span points into data_ and ends with Close or the next Open. The index is not checked here;
// callers pass one below recordCount_.
std::span<const uint8_t> W_BtrieveSimpleFile::Record(uint32_t index) const {
    return std::span<const uint8_t>(data_.data() + size_t{index} * recordLength_, recordLength_);
}

W_BtrieveStatus W_BtrieveSimpleFile::Close(W_Error& error) {
    if (!open_) return Fail(error, W_BTR_FILE_NOT_OPEN, "keyed file is not open");
    open_ = false;
    data_.clear();
    // Clearing alone would keep the capacity, which can be as large as the file was.
    data_.shrink_to_fit();
    index_.clear();
    keys_.clear();
    recordLength_ = 0;
    recordCount_ = 0;
    return W_BTR_OK;
}

W_BtrieveStatus W_BtrieveSimpleFile::GetEqual(const W_BtrieveIndex& index, void* record, uint32_t& length,
                                              W_Error& error) {
    if (!open_) return Fail(error, W_BTR_FILE_NOT_OPEN, "keyed file is not open");
    int keyNumber = index.GetKeyNumber();
    if (keyNumber < 0 || keyNumber >= GetKeyCount())
        return Fail(error, W_BTR_INVALID_KEY_NUMBER, "no such key");
    const W_BtrieveKeySpec& spec = keys_[static_cast<size_t>(keyNumber)];
    // Must come before the key is copied below, which reads spec.length bytes from the buffer.
    if (static_cast<uint32_t>(index.GetKeyLength()) < spec.length)
        return Fail(error, W_BTR_KEY_BUFFER_TOO_SHORT, "key buffer shorter than the key");
    if (exactKeyLength_ && static_cast<uint32_t>(index.GetKeyLength()) != spec.length)
        return Fail(error, W_BTR_INVALID_KEY_LENGTH, "key buffer longer than the key");
    // A null record with length 0 passes: records have at least one byte, so the short-buffer
    // branch below returns without copying.
    if (!record && length > 0) return Fail(error, W_BTR_DATA_BUFFER_TOO_SHORT, "no record buffer");

    std::string wanted(reinterpret_cast<const char*>(index.GetKeyBuffer()), spec.length);
    const std::vector<IndexEntry>& entries = index_[static_cast<size_t>(keyNumber)];
    auto it = std::lower_bound(entries.begin(), entries.end(), wanted,
                               [](const IndexEntry& e, const std::string& key) { return e.key < key; });
    // A missing key is an ordinary answer, so it adds nothing to the error. With duplicates,
    // lower_bound lands on the first in file order.
    if (it == entries.end() || it->key != wanted) return W_BTR_KEY_NOT_FOUND;

    std::span<const uint8_t> found = Record(it->record);
    // With a length of 4 and records of 10 bytes, the first 4 bytes are copied and length stays 4;
    // the full size is available from GetRecordLength.
    if (length < recordLength_) {
        if (length > 0) std::memcpy(record, found.data(), length);
        return Fail(error, W_BTR_DATA_BUFFER_TOO_SHORT, "record buffer shorter than the record");
    }
    std::memcpy(record, found.data(), recordLength_);
    length = recordLength_;
    return W_BTR_OK;
}

// Applies the same limits as Parse. Write relies on it before ToBytes narrows the key count to 16
// bits.
bool W_BtrieveFileWriter::IsValidLayout() const {
    if (recordLength_ == 0 || recordLength_ > W_BtrieveSimpleFile::kMaxRecordLength) return false;
    if (keys_.empty() || keys_.size() > W_BtrieveSimpleFile::kMaxKeys) return false;
    for (const W_BtrieveKeySpec& k : keys_)
        if (k.length == 0 || uint64_t{k.offset} + k.length > recordLength_) return false;
    return true;
}

bool W_BtrieveFileWriter::AddRecord(std::span<const uint8_t> record, W_Error& error) {
    // Records are stored back to back without separators, so one of another length would shift
    // those after it. A refused record leaves the collection unchanged.
    if (record.size() != recordLength_) {
        error.AddTailError("record of the wrong length for the keyed file", static_cast<int>(record.size()));
        return false;
    }
    records_.insert(records_.end(), record.begin(), record.end());
    return true;
}

// Lays out the header, the key specs and then the records, at the offsets that Parse reads.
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

// The collected records are kept, so further ones can be added and the file written again.
bool W_BtrieveFileWriter::Write(const W_FileName& file, W_Error& error) {
    if (!IsValidLayout()) {
        error.AddTailError("keyed file layout out of range", 0);
        return false;
    }
    std::vector<uint8_t> bytes = ToBytes();
    // Written beside the target, synced and renamed over it: a failure or a crash at any point leaves the
    // old file or the new one whole.
    return W_WriteFileAtomically(file, bytes.data(), bytes.size(), error) == W_SUCCESS;
}
