// Keyed record files: files of fixed-length records with one or more keys, read by key. The file format is
// ours (little-endian):
//   0  "HXKF"          magic
//   4  u16 version     1
//   6  u16 keyCount    1..kMaxKeys
//   8  u32 recordLength 1..kMaxRecordLength
//  12  u32 recordCount
//  16  keyCount x { u32 offset, u32 length }   each key a byte range inside the record
//  ..  recordCount records of recordLength bytes
// Opening reads the whole file, checks every size against the bytes there, and builds an index per key: the
// record numbers in the order of the key's bytes, compared in place (four bytes per record and key).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wrl/WError.h"
#include "wrl/WFile.h"
#include "wrl/WMemory.h"

// Results of the keyed-file operations.
enum W_BtrieveStatus : int {
    W_BTR_OK = 0,
    W_BTR_IO_ERROR = 2,
    W_BTR_FILE_NOT_OPEN = 3,
    W_BTR_KEY_NOT_FOUND = 4,
    W_BTR_INVALID_KEY_NUMBER = 6,
    W_BTR_FILE_NOT_FOUND = 12,
    W_BTR_KEY_BUFFER_TOO_SHORT = 21,
    W_BTR_DATA_BUFFER_TOO_SHORT = 22,
    W_BTR_INVALID_KEY_LENGTH = 29,
    W_BTR_NOT_A_RECORD_FILE = 30,
};

// A key of a keyed record file: a byte range of the record.
struct W_BtrieveKeySpec {
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The key of a read: the key number and a buffer of keyLength bytes that the caller fills.
class W_BtrieveIndex {
  public:
    W_BtrieveIndex(int keyNumber, int keyLength)
        : keyNumber_(keyNumber), buffer_(keyLength > 0 ? static_cast<size_t>(keyLength) : 0, 0) {}
    int GetKeyNumber() const { return keyNumber_; }
    int GetKeyLength() const { return static_cast<int>(buffer_.size()); }
    // Sets every byte of the key buffer to zero.
    void ResetKeyBuffer() { std::fill(buffer_.begin(), buffer_.end(), 0); }
    uint8_t* GetKeyBuffer() { return buffer_.data(); }
    const uint8_t* GetKeyBuffer() const { return buffer_.data(); }

  private:
    int keyNumber_;
    std::vector<uint8_t> buffer_;
};

// A keyed record file opened for reading.
class W_BtrieveSimpleFile {
  public:
    static constexpr uint16_t kVersion = 1;
    static constexpr uint16_t kMaxKeys = 24;
    static constexpr uint32_t kMaxRecordLength = 65535;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kKeySpecSize = 8;

    // readOnly: the file is opened for reading only (otherwise it must be writable as well).
    // exactKeyLength: a key buffer must have exactly the key's length; otherwise a longer one is compared
    // over the key's length.
    W_BtrieveSimpleFile(bool readOnly, bool exactKeyLength)
        : readOnly_(readOnly), exactKeyLength_(exactKeyLength) {}
    W_BtrieveSimpleFile(const W_BtrieveSimpleFile&) = delete;
    W_BtrieveSimpleFile& operator=(const W_BtrieveSimpleFile&) = delete;

    // Opens the file (mode 0: normal); a file already open is closed first. Every failure (all but a key
    // that is not found) is described in `error`, memory that cannot be had included (W_BTR_IO_ERROR), and
    // leaves the file closed.
    W_BtrieveStatus Open(const W_FileName& file, int mode, W_Error& error = NoError());
    W_BtrieveStatus Close(W_Error& error = NoError());
    bool IsOpen() const { return open_; }

    // Reads the first record (in file order) whose key `index.GetKeyNumber()` equals the key buffer. A key
    // buffer shorter than the key gives W_BTR_KEY_BUFFER_TOO_SHORT, a longer one W_BTR_INVALID_KEY_LENGTH
    // under exactKeyLength. `length` is the size of `record` on entry and the record length on success;
    // a buffer shorter than the record gets its first `length` bytes and W_BTR_DATA_BUFFER_TOO_SHORT.
    W_BtrieveStatus GetEqual(const W_BtrieveIndex& index, void* record, uint32_t& length,
                             W_Error& error = NoError());

    uint32_t GetRecordLength() const { return recordLength_; }
    int GetRecordCount() const { return static_cast<int>(recordCount_); }
    int GetKeyCount() const { return static_cast<int>(keyCount_); }
    // Key `number` of the open file (offset and length in the record); an empty key for another number.
    W_BtrieveKeySpec GetKeySpec(int number) const {
        return number >= 0 && number < GetKeyCount() ? keys_[static_cast<size_t>(number)]
                                                     : W_BtrieveKeySpec();
    }
    const W_FileName& GetFileName() const { return fileName_; }

  private:
    W_BtrieveStatus Fail(W_Error& error, W_BtrieveStatus status, const W_LStringW& what);
    W_BtrieveStatus Parse(W_ByteBlock bytes, size_t size, W_Error& error);
    // The bytes of key `key` in record `record`.
    const uint8_t* KeyBytes(size_t key, uint32_t record) const {
        return records_ + size_t{record} * recordLength_ + keys_[key].offset;
    }
    const uint32_t* Order(size_t key) const { return order_ + key * recordCount_; }
    void Reset();

    bool readOnly_;
    bool exactKeyLength_;
    bool open_ = false;
    W_FileName fileName_;
    uint32_t recordLength_ = 0;
    uint32_t recordCount_ = 0;
    uint16_t keyCount_ = 0;
    std::array<W_BtrieveKeySpec, kMaxKeys> keys_{};
    W_ByteBlock file_;                  // the whole file
    const uint8_t* records_ = nullptr;  // its records, after the header
    W_ByteBlock index_;          // per key, the record numbers by the key's bytes, file order among equals
    uint32_t* order_ = nullptr;  // index_ as record numbers
};

// Writes keyed record files, for hosts and tests. Records are collected and written in one go; the file is
// written beside its target and renamed over it, so a failed write leaves the old file.
class W_BtrieveFileWriter {
  public:
    W_BtrieveFileWriter(uint32_t recordLength, std::vector<W_BtrieveKeySpec> keys)
        : recordLength_(recordLength), keys_(std::move(keys)) {}

    // Adds a record of exactly the record length.
    bool AddRecord(std::span<const uint8_t> record, W_Error& error = NoError());
    int GetRecordCount() const {
        return static_cast<int>(records_.size() / (recordLength_ ? recordLength_ : 1));
    }
    bool Write(const W_FileName& file, W_Error& error);
    // The bytes of the file that Write would produce.
    std::vector<uint8_t> ToBytes() const;
    // Is the layout one the reader accepts (record length and keys in range)?
    bool IsValidLayout() const;

  private:
    uint32_t recordLength_;
    std::vector<W_BtrieveKeySpec> keys_;
    std::vector<uint8_t> records_;
};
