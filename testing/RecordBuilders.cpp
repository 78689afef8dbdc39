/*
 * Assembles byte strings by appending little-endian fields to a std::string and reads such fields
 * back at a given offset. The document image and the ERR record are built from these primitives,
 * so their layouts follow the order of the calls. The getters go through at(), so an offset past
 * the end throws std::out_of_range. The last function uses POSIX sockets instead and leaves a
 * special file at a path.
 */
#include "testing/RecordBuilders.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace hxtest {

void PutU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void PutI32(std::string& out, int32_t value) {
    // Shifting the unsigned form keeps negative values well defined: -1 gives four bytes 0xff.
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t GetU32(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    // Runs from the highest byte down, so the bytes 01 02 00 00 give 0x0201 = 513.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
    return v;
}

int32_t GetI32(const std::string& bytes, size_t offset) {
    return static_cast<int32_t>(GetU32(bytes, offset));
}

uint16_t GetU16(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                                 (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}

std::string Utf16(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        PutU16(out, static_cast<uint16_t>(c));
    return out;
}

std::string DocumentImage(const std::vector<DocSet>& sets, bool unicodeKeys, int64_t totalOverride) {
    std::string body;
    PutI32(body, static_cast<int32_t>(sets.size()));
    for (const DocSet& set : sets) {
        // The length counts characters in both forms: the key "AB" gives 2, followed by four bytes
        // with unicodeKeys and two without.
        PutI32(body, static_cast<int32_t>(set.key.size()));
        if (unicodeKeys) {
            for (char c : set.key)
                PutU16(body, static_cast<uint16_t>(static_cast<unsigned char>(c)));
        } else {
            body += set.key;
        }
        PutI32(body, set.word);
        PutI32(body, static_cast<int32_t>(set.entries.size()));
        for (const DocEntry& e : set.entries) {
            PutI32(body, e.index);
            PutI32(body, static_cast<int32_t>(e.data.size()));
            body += e.data;
        }
    }
    std::string file;
    // The total includes the 8 bytes written here: without sets the body is 4 bytes and the total
    // 12. An override from 0 up is stored as given, so an image can declare a length it does not
    // have.
    PutI32(file,
           static_cast<int32_t>(totalOverride >= 0 ? totalOverride : static_cast<int64_t>(8 + body.size())));
    PutI32(file, 1);
    return file + body;
}

std::string ErrRecord(int16_t kind, const std::u16string& text) {
    std::string record;
    PutU16(record, static_cast<uint16_t>(kind));
    record.append(66, '\x5a');  // bytes nobody reads
    // Text starts at 2 + 66 = 68, and 270 units take 540 bytes, so the record is at most 608 long
    // and the padding count below cannot wrap. A text of full length has no NUL after it.
    std::string units = Utf16(text.substr(0, 270));
    record += units;
    record.append(608 - record.size(), '\0');
    return record;
}

void MakeUnopenableFile(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string p = path.string();
    if (p.size() >= sizeof(address.sun_path)) {
        ::close(fd);
        throw std::runtime_error("socket path too long");
    }
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    // Binding creates the entry in the file system, and closing the descriptor does not remove it.
    // A path that already exists makes bind fail.
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::close(fd);
    if (rc != 0) throw std::runtime_error("bind");
}

}  // namespace hxtest
