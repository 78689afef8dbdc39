// Builders of raw records and files for the tests of the document and ERR readers: byte images built field
// by field, independent of the code under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hxtest {

// Little-endian fields appended to a byte string.
void PutU16(std::string& out, uint16_t value);
void PutI32(std::string& out, int32_t value);
uint32_t GetU32(const std::string& bytes, size_t offset);
int32_t GetI32(const std::string& bytes, size_t offset);
uint16_t GetU16(const std::string& bytes, size_t offset);
// UTF-16LE bytes of a text.
std::string Utf16(const std::u16string& text);

// A document file image: sets of entries, keys as UTF-16 or 8-bit; the total length is computed unless
// `totalOverride` is given.
struct DocEntry {
    int32_t index = -1;
    std::string data;
};
struct DocSet {
    std::string key;  // ASCII
    int32_t word = 0;
    std::vector<DocEntry> entries;
};
std::string DocumentImage(const std::vector<DocSet>& sets, bool unicodeKeys, int64_t totalOverride = -1);

// One 608-byte ERR record: the kind at 0, the UTF-16 text from byte 68 (cut at the 270 characters there
// is room for), NUL after a shorter text.
std::string ErrRecord(int16_t kind, const std::u16string& text);

// Makes `path` a file-system object that exists as a non-folder but cannot be opened as a file (a local
// socket), also for a privileged user.
void MakeUnopenableFile(const std::filesystem::path& path);

}  // namespace hxtest
