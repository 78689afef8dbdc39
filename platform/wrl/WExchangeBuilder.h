// Building exchange trees in bulk, for the platform's own readers of trees and for copies: the children of
// a new node are appended into room made for all of them and indexed by name together, so the index is
// sized once and read ahead; the items of one read come from storage they share (W_ExchangeArena).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "wrl/WExchange.h"

// Under AddressSanitizer the room of an arena that holds no item is poisoned, an ended item's included, so
// that a use after the end is caught even though the block lives on.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HX_ARENA_POISON(place, size) ASAN_POISON_MEMORY_REGION(place, size)
#define HX_ARENA_UNPOISON(place, size) ASAN_UNPOISON_MEMORY_REGION(place, size)
#else
#define HX_ARENA_POISON(place, size) ((void)(place), (void)(size))
#define HX_ARENA_UNPOISON(place, size) ((void)(place), (void)(size))
#endif

struct W_ExchangeBuilder {
    // Room for `count` more children (may throw std::bad_alloc; nothing changes then).
    static void Reserve(W_ExchangeNode& node, size_t count);
    // Where the children appended next begin.
    static size_t Mark(const W_ExchangeNode& node);
    // Appends a child that has no parent; it is not found by name until Finish. Without room made by
    // Reserve the table of children grows (may throw std::bad_alloc; the child is not taken then).
    static void Append(W_ExchangeNode& node, W_ExchangeItem* child) { node.AppendUnlinked(child); }
    // Appends `count` children that have no parent, in order, into room made for them all (may throw
    // std::bad_alloc; no child is taken then). They are not found by name until Finish.
    static void AppendAll(W_ExchangeNode& node, W_ExchangeItem* const* children, size_t count);
    // Makes the children appended since `mark` found by name.
    static void Finish(W_ExchangeNode& node, size_t mark);
};

// Storage for the items of one read of a tree (XML, archive, copy): items are placed one after the other in
// blocks taken from the platform heap, and the blocks go back together when the last item placed in them
// ends, wherever that item has gone by then. An item in an arena is an item like any other: it may be
// handed to another parent, taken out, replaced, renamed or deleted; its storage is reclaimed with the
// arena's, so an arena holds its blocks as long as one of its items lives.
//
// The reader holds one reference while it fills the arena and ends it with Release when it is done; each
// item holds one. Only the reader places items, on one thread; items may end on any thread.
class W_ExchangeArena {
  public:
    W_ExchangeArena(const W_ExchangeArena&) = delete;
    W_ExchangeArena& operator=(const W_ExchangeArena&) = delete;

    // A new arena with the reader's reference; null when the heap fails.
    static W_ExchangeArena* Create() noexcept;

    // A new item of type T in the arena, made from `args`; null when the heap cannot give the room (the
    // constructor's exceptions pass; the room is then lost until the arena ends).
    template <class T, class... Args>
    T* Make(Args&&... args) {
        static_assert(std::is_base_of_v<W_ExchangeItem, T> && alignof(T) <= kAlign);
        void* place = Allocate(kPrefix + sizeof(T));
        if (!place) return nullptr;
        *static_cast<W_ExchangeArena**>(place) = this;
        T* item = new (static_cast<char*>(place) + kPrefix) T(std::forward<Args>(args)...);
        item->inArena_ = true;
        // Only the reader's thread sees the arena while it is filled: no atomic addition is needed.
        references_.store(references_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return item;
    }

    // Ends `count` references; the last one frees the arena's blocks.
    void Release(size_t count = 1) noexcept;
    // The arena of an item, null for an item on the heap. The arena's address sits in front of each of its
    // items, so that an item on the heap pays nothing for arenas.
    static W_ExchangeArena* Of(const W_ExchangeItem& item) {
        return item.inArena_ ? *reinterpret_cast<W_ExchangeArena* const*>(
                                   reinterpret_cast<const char*>(&item) - kPrefix)
                             : nullptr;
    }

  private:
    // Items hold pointers and numbers of at most 8 bytes.
    static constexpr size_t kAlign = 8;
    static constexpr size_t kPrefix = sizeof(W_ExchangeArena*);
    struct Block {
        Block* next;
        size_t bytes;
    };
    W_ExchangeArena() = default;
    // Room in the current block, inline; a new block when it is full.
    void* Allocate(size_t size) noexcept {
        size = (size + kAlign - 1) / kAlign * kAlign;
        if (static_cast<size_t>(end_ - next_) < size) return AllocateInNewBlock(size);
        void* place = next_;
        next_ += size;
        HX_ARENA_UNPOISON(place, size);
        return place;
    }
    void* AllocateInNewBlock(size_t size) noexcept;

    std::atomic<size_t> references_{1};
    Block* blocks_ = nullptr;  // the arena itself sits in the last one of the list
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextBlock_ = 0;  // bytes of the next block taken
};

// Holds the reader's reference to an arena and ends it when the reader is done.
struct W_ExchangeArenaRelease {
    void operator()(W_ExchangeArena* arena) const noexcept { arena->Release(); }
};
using W_ExchangeArenaHold = std::unique_ptr<W_ExchangeArena, W_ExchangeArenaRelease>;
