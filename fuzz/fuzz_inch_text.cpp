// Inch texts both ways. The input picks the marks, a precision and the feet form, then gives a text and
// the bytes of a length. A text that is read gives a finite length, and one that is refused leaves the
// caller's value alone; a length written as an inch text reads back within half a step of the precision.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wrl/WError.h"
#include "wrl/WInchFormat.h"

namespace {

struct Marks {
    const char16_t* foot;
    const char16_t* inch;
};
const Marks kMarks[] = {{u"'", u"''"}, {u"'", u"\""}, {u"ft", u"in"}, {u"ft", u"\""}};

// Lengths whose inch steps the writer and the reader hold exactly.
constexpr double kLargest = 1.0e11;

void RoundTrip(double millimetres, int precision, bool withFeet, const Marks& marks) {
    if (!std::isfinite(millimetres) || std::fabs(millimetres) > kLargest) return;
    const W_LStringW text =
        W_InchFormat::MMToInchText(millimetres, precision, withFeet, marks.foot, marks.inch);
    double back = std::nan("");
    if (W_InchFormat::InchTextToMM(text, back, false, marks.foot, marks.inch) != W_SUCCESS) std::abort();
    const int clamped = precision < 0 ? 0 : precision > 8 ? 8 : precision;
    const double halfStep = 25.4 / static_cast<double>(int64_t{2} << clamped);
    if (!(std::fabs(back - millimetres) <= halfStep * (1 + 1e-9) + std::fabs(millimetres) * 1e-12))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Marks& marks = kMarks[data[0] & 3];
    const bool bareInches = (data[0] & 4) != 0;
    const bool withFeet = (data[0] & 8) != 0;
    const int precision = static_cast<int8_t>(data[0]) >> 4;  // -8 to 7: out of range clamps

    // The last 8 bytes, when there are enough, are a length to write; what is between is a text (UTF-16
    // from byte pairs).
    double length = std::nan("");
    size_t textEnd = size;
    if (size >= 9) {
        std::memcpy(&length, data + size - 8, 8);
        textEnd = size - 8;
    }
    std::u16string units;
    for (size_t i = 1; i + 1 < textEnd; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const W_LStringW text(units);

    const double untouched = -12345.678;
    double read = untouched;
    if (W_InchFormat::InchTextToMM(text, read, bareInches, marks.foot, marks.inch) == W_SUCCESS) {
        if (!std::isfinite(read)) std::abort();
        RoundTrip(read, precision, withFeet, marks);
    } else if (std::memcmp(&read, &untouched, sizeof read) != 0) {
        std::abort();
    }
    RoundTrip(length, precision, withFeet, marks);
    return 0;
}
