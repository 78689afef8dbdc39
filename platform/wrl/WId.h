// 64-bit object ids.
#pragma once

#include <compare>
#include <cstdint>

#include "wrl/WString.h"

// Wraps a 64-bit number so that plain integers do not turn into ids implicitly. A default id holds
// 0 and is null; the "no entry" id holds -1, so IsNull is false for it. Equality and std::hash use
// the same number, so equal ids hash alike.
class W_ID {
public:
    constexpr W_ID() = default;
    constexpr explicit W_ID(int64_t value) : value_(value) {}
    constexpr int64_t GetValue() const { return value_; }
    constexpr bool IsNull() const { return value_ == 0; }
    W_LStringW ToString() const { return MakeString(static_cast<long long>(value_)); }
    friend constexpr bool operator==(const W_ID&, const W_ID&) = default;
    friend constexpr auto operator<=>(const W_ID&, const W_ID&) = default;

private:
    int64_t value_ = 0;
};

// Well-known ids.
class W_WidFactory {
public:
    // The id that marks "no entry" (not the null id).
    static constexpr W_ID GetWidKeinenEintrag() { return W_ID(-1); }
};

template <>
struct std::hash<W_ID> {
    size_t operator()(const W_ID& id) const noexcept { return std::hash<int64_t>()(id.GetValue()); }
};
