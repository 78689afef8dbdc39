// Keys of exchange items (and other fixed names) made once: a lookup by a literal name would otherwise
// build and free a text on every call.
#pragma once

#include <cstddef>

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

// The key `Literal` as a text, made on first use: WKey<u"breite">().
template <W_KeyLiteral Literal>
const W_LStringW& WKey() {
    static const W_LStringW key(Literal.text);
    return key;
}
