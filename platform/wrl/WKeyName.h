// Fixed names (keys of exchange items and other fixed texts) made once: a lookup by a literal name would
// otherwise build and free a text on every call, and an item named by one may refer to it instead of
// holding a copy of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "wrl/WString.h"

// A literal as a template argument.
template <size_t N>
struct W_KeyLiteral {
    char16_t text[N];
    constexpr W_KeyLiteral(const char16_t (&literal)[N]) {
        for (size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
};

// The hash by which exchange nodes find their children by name, over the name's bytes eight at a time:
// names are short, so the mixing per word is kept small and the whole is mixed once at the end.
inline uint32_t W_ExchangeNameHash(std::u16string_view name) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char16_t* units = name.data();
    size_t left = name.size();
    uint64_t h = left * kMultiplier;
    for (; left >= 4; left -= 4, units += 4) {
        uint64_t word;
        std::memcpy(&word, units, sizeof word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    if (left > 0) {
        uint64_t word = 0;
        for (size_t i = 0; i < left; ++i)
            word |= uint64_t{units[i]} << (16 * i);
        h = (h ^ word) * kMultiplier;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

class W_KeyName;
template <W_KeyLiteral Literal>
inline const W_KeyName& WKey();
template <size_t N, const W_LStringW& (*TextOf)(int)>
inline const W_KeyName& WKeyAt(int index);

// A text that lives until the process ends: made once, on first use, in static storage and never
// destroyed, so that whatever refers to it (an item of a tree freed at exit included) finds it. Only WKey
// and WKeyAt make one, and none is ever copied into a place of its own: a W_KeyName is always one of theirs.
class W_KeyName : public W_LStringW {
  public:
    W_KeyName(const W_KeyName&) = delete;
    W_KeyName& operator=(const W_KeyName&) = delete;

    // W_ExchangeNameHash of the text, made with it.
    uint32_t NameHash() const { return hash_; }

  private:
    explicit W_KeyName(const W_LStringW& text) : W_LStringW(text), hash_(W_ExchangeNameHash(Str())) {}
    template <W_KeyLiteral Literal>
    friend const W_KeyName& WKey();
    template <size_t N, const W_LStringW& (*TextOf)(int)>
    friend const W_KeyName& WKeyAt(int index);

    uint32_t hash_;
};

// The key `Literal`: WKey<u"breite">().
// Inline: asking for a key made before is a test and a load.
template <W_KeyLiteral Literal>
inline const W_KeyName& WKey() {
    alignas(W_KeyName) static unsigned char storage[sizeof(W_KeyName)];
    static const W_KeyName* const key = ::new (storage) W_KeyName(W_LStringW(Literal.text));
    return *key;
}

// Key `index` (0 to N - 1) of a fixed table of N texts chosen at run time: copies of TextOf(0) to
// TextOf(N - 1), made together on first use.
template <size_t N, const W_LStringW& (*TextOf)(int)>
inline const W_KeyName& WKeyAt(int index) {
    alignas(W_KeyName) static unsigned char storage[N][sizeof(W_KeyName)];
    [[maybe_unused]] static const bool made = [] {
        for (size_t i = 0; i < N; ++i)
            ::new (storage[i]) W_KeyName(TextOf(static_cast<int>(i)));
        return true;
    }();
    return *std::launder(reinterpret_cast<const W_KeyName*>(storage[index]));
}
