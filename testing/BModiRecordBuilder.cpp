/*
 * Builds test records by appending to a std::string: a filler head first, then 16-bit counts, then
 * floats written by their bit patterns. The record functions share the two small writers below and
 * hold no state. A count comes from the caller and is not compared with the number of values, so a
 * record can announce more or fewer values than it carries.
 */
#include "testing/BModiRecordBuilder.h"

#include <cstring>

#include "testing/RecordBuilders.h"

namespace hxtest {
namespace {

// The bits are copied with memcpy because reading a float through an integer pointer is undefined;
// 1.0f goes out as 0x3F800000.
void PutF32(std::string& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutI32(out, static_cast<int32_t>(bits));
}

void PutValues(std::string& out, const std::vector<float>& values) {
    for (float v : values)
        PutF32(out, v);
}

}  // namespace

// Counting starts at 1, so count 3 with base 10 gives 11, 12, 13; a zero or negative count gives
// an empty vector.
std::vector<float> BModiValues(int count, float base) {
    std::vector<float> values;
    for (int i = 1; i <= count; ++i)
        values.push_back(base + static_cast<float>(i));
    return values;
}

// A head of 0 or 1 bytes has no offset 1, so `second` is then ignored.
std::string BModiHead(size_t length, uint8_t second) {
    std::string head(length, '\xEE');
    if (length > 1) head[1] = static_cast<char>(second);
    return head;
}

std::string BModiCountedRecord(size_t head, int16_t count, const std::vector<float>& values) {
    std::string out = BModiHead(head);
    // The cast keeps the bit pattern, so a count of -1 is written as 0xFFFF.
    PutU16(out, static_cast<uint16_t>(count));
    PutValues(out, values);
    return out;
}

std::string BModiPBRecord(size_t head, uint16_t bCount, const std::vector<float>& b, int16_t hCount,
                          const std::vector<float>& h, const std::vector<float>& profile) {
    std::string out = BModiHead(head);
    PutU16(out, bCount);
    PutValues(out, b);
    PutU16(out, static_cast<uint16_t>(hCount));
    PutValues(out, h);
    PutValues(out, profile);
    return out;
}

std::string BModiKbRecord(const std::string& head, const std::vector<float>& b, const std::vector<float>& h,
                          const std::vector<float>& profile) {
    std::string out = head;
    PutValues(out, b);
    PutValues(out, h);
    PutValues(out, profile);
    return out;
}

std::string BModiFMRecord(size_t head, int16_t count, const std::vector<BModiFMItem>& items) {
    std::string out = BModiHead(head);
    PutU16(out, static_cast<uint16_t>(count));
    for (const BModiFMItem& item : items) {
        PutU16(out, static_cast<uint16_t>(item.number));
        // The two filler values differ from each other and from the head's 0xEE, which tells the
        // gaps apart in a dump.
        out.append(2, '\x11');
        PutF32(out, item.value);
        out.append(8, '\x22');
    }
    return out;
}

}  // namespace hxtest
