// Byte images of the calculation-mode records of a position's construction data, built field by field
// (little-endian counts, 32-bit float values) independent of the evaluator that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hxtest {

// `count` values: base + 1, base + 2, ... (exactly representable as floats for small bases).
std::vector<float> BModiValues(int count, float base);

// A head of `length` bytes: 0xEE filler, with `second` at offset 1 (where a Kb head is looked at).
std::string BModiHead(size_t length, uint8_t second = 0xEE);

// Head, 16-bit count, one float per value: "RB", "JB", "GB", "CB".
std::string BModiCountedRecord(size_t head, int16_t count, const std::vector<float>& values);

// "PB": head, the B count, B values, the H count, H values, then the K or P values (no count).
std::string BModiPBRecord(size_t head, uint16_t bCount, const std::vector<float>& b, int16_t hCount,
                          const std::vector<float>& h, const std::vector<float>& profile);

// "Kb": head, then B, H and K or P values without counts.
std::string BModiKbRecord(const std::string& head, const std::vector<float>& b, const std::vector<float>& h,
                          const std::vector<float>& profile);

// One construction-reference record of "FM": mode number and value (the other 10 bytes are filler).
struct BModiFMItem {
    int16_t number;
    float value;
};
std::string BModiFMRecord(size_t head, int16_t count, const std::vector<BModiFMItem>& items);

}  // namespace hxtest
