// Building exchange trees in bulk, for the platform's own readers of trees and for copies: the children of
// a new node are appended into room made for all of them and indexed by name together, so the index is
// sized once and read ahead.
#pragma once

#include <cstddef>

#include "wrl/WExchange.h"

struct W_ExchangeBuilder {
    // Room for `count` more children (may throw std::bad_alloc; nothing changes then).
    static void Reserve(W_ExchangeNode& node, size_t count);
    // Where the children appended next begin.
    static size_t Mark(const W_ExchangeNode& node);
    // Appends a child that has no parent; it is not found by name until Finish. Without room made by
    // Reserve the table of children grows (may throw std::bad_alloc; the child is not taken then).
    static void Append(W_ExchangeNode& node, W_ExchangeItem* child);
    // Makes the children appended since `mark` found by name.
    static void Finish(W_ExchangeNode& node, size_t mark);
};
