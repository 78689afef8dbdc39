// Number texts: the parsers over an arbitrary text (UTF-16 from byte pairs), and numbers from the input's
// bytes formatted and parsed back. A refused text leaves the caller's value alone; a text read as an int
// reads as the same 64-bit integer; a float that is read is the double read, narrowed; every integer and
// every finite double written with Format reads back exactly.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wrl/WString.h"

namespace {

void IntegersRoundTrip(int64_t wide) {
    int64_t back64 = 0;
    if (!W_LStringW::Formatted("%lld", static_cast<long long>(wide)).GetInt64(back64) || back64 != wide)
        std::abort();
    if (!MakeString(static_cast<long long>(wide)).GetInt64(back64) || back64 != wide) std::abort();
    const int narrow = static_cast<int>(static_cast<uint64_t>(wide));
    int back = 0;
    if (!W_LStringW::Formatted("%d", narrow).GetInt(back) || back != narrow) std::abort();
    if (!MakeString(narrow).GetInt(back) || back != narrow) std::abort();
}

void RealRoundTrip(double value) {
    if (!std::isfinite(value)) return;
    double back = 0;
    if (!W_LStringW::Formatted("%.17g", value).GetReal(back) || back != value) std::abort();
    float narrow = 0;
    if (std::fabs(value) <= 3.0e38 && !W_LStringW::Formatted("%.9g", value).GetFloat(narrow)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const W_LStringW text(units);

    constexpr int kIntMark = -424242;
    constexpr int64_t kInt64Mark = -4242424242424242;
    constexpr double kRealMark = -4242.4242;
    constexpr float kFloatMark = -42.42f;
    int i = kIntMark;
    int64_t i64 = kInt64Mark;
    double d = kRealMark;
    float f = kFloatMark;
    const bool isInt = text.GetInt(i);
    const bool isInt64 = text.GetInt64(i64);
    const bool isReal = text.GetReal(d);
    const bool isFloat = text.GetFloat(f);
    if (!isInt && i != kIntMark) std::abort();
    if (!isInt64 && i64 != kInt64Mark) std::abort();
    if (!isReal && std::memcmp(&d, &kRealMark, sizeof d) != 0) std::abort();
    if (!isFloat && std::memcmp(&f, &kFloatMark, sizeof f) != 0) std::abort();
    if (isInt && (!isInt64 || i64 != i)) std::abort();
    if (isReal && !std::isfinite(d)) std::abort();
    if (isFloat && (!isReal || f != static_cast<float>(d))) std::abort();
    if (isInt64) IntegersRoundTrip(i64);
    if (isReal) RealRoundTrip(d);

    // The input's own bytes as numbers.
    if (size >= 8) {
        int64_t wide = 0;
        double real = 0;
        std::memcpy(&wide, data, 8);
        std::memcpy(&real, data, 8);
        IntegersRoundTrip(wide);
        RealRoundTrip(real);
    }
    return 0;
}
