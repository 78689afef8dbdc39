// The storage of a drawing's objects: blocks taken through the runtime heap, handed out by bumping a pointer
// and freed together. A drawing of a million objects is then released in a few dozen frees instead of a
// million, and a heap that fails a block fails the drawing's construction the way it fails everything else.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>

// The arena lives as long as any storage it handed out: every allocation counts as one reference, and so
// does its owner (the drawing it belongs to). Objects made with allocate_shared on a W_DrawingAllocator
// therefore keep it alive on their own, in whatever drawing (or none) they end up; the last release frees
// every block. Allocation serves one thread at a time; releases may come from any thread.
//
// The references of the owner's thread are counted without atomic operations while the owner lives: that
// thread keeps a pocket of references that its allocations take from and its releases give back to, filled
// from the shared count in batches and given back with the owner's own reference. Other threads, and every
// thread once the owner is gone, count on the shared count.
class W_DrawingArena final : public std::pmr::memory_resource {
  public:
    // The owner's reference; used and released on one thread at a time, the thread that created it while
    // any thread holds objects of the arena.
    class Owner {
      public:
        Owner() = default;
        Owner(Owner&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
        Owner& operator=(Owner&& other) noexcept {
            Owner old(std::move(*this));
            arena_ = std::exchange(other.arena_, nullptr);
            return *this;
        }
        ~Owner() {
            if (arena_) arena_->ReleaseOwner();
        }
        W_DrawingArena* get() const noexcept { return arena_; }
        explicit operator bool() const noexcept { return arena_ != nullptr; }

      private:
        friend class W_DrawingArena;
        explicit Owner(W_DrawingArena* arena) noexcept : arena_(arena) {}
        W_DrawingArena* arena_ = nullptr;
    };

    // A new arena with no blocks yet; an empty owner when the heap cannot give it.
    static Owner Create() noexcept;

    // Blocks taken so far and the bytes they hold (for tests and benchmarks).
    size_t BlockCount() const noexcept { return blocks_; }
    size_t ReservedBytes() const noexcept { return reserved_; }

    W_DrawingArena(const W_DrawingArena&) = delete;
    W_DrawingArena& operator=(const W_DrawingArena&) = delete;

  private:
    struct Block;
    W_DrawingArena() = default;
    ~W_DrawingArena() override;
    // The calling thread, told apart cheaply: its thread pointer where the compiler gives it.
    static const void* ThisThread() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
        return __builtin_thread_pointer();
#else
        static thread_local const char marker = 0;
        return &marker;
#endif
    }
    bool OnOwnersThread() const noexcept {
        return owned_.load(std::memory_order_relaxed) && ThisThread() == ownerThread_;
    }
    // One reference for an allocation.
    void TakeRef() {
        if (!OnOwnersThread()) {
            refs_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (pocket_ == 0) {
            refs_.fetch_add(kBatch, std::memory_order_relaxed);
            pocket_ = kBatch;
        }
        --pocket_;
    }
    void Release() noexcept {
        if (OnOwnersThread())
            ++pocket_;
        else
            ReleaseShared(1);
    }
    void ReleaseShared(long count) noexcept {
        if (refs_.fetch_sub(count, std::memory_order_acq_rel) == count) Destroy();
    }
    void ReleaseOwner() noexcept {
        const long count = 1 + pocket_;
        pocket_ = 0;
        owned_.store(false, std::memory_order_relaxed);
        ReleaseShared(count);
    }
    void Destroy() noexcept;
    // Throws std::bad_alloc when the heap fails a block, as a memory resource must.
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) noexcept override {
        Release();
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateFromNewBlock(size_t bytes, size_t alignment);

    // Blocks start small, so that a drawing of a few objects costs little, and grow four times each: to a
    // quarter of a megabyte on the heap, then on huge pages from 2 MiB to 32 MiB. The runtime keeps freed
    // blocks of this kind, up to a budget, for the next ones of their size, whose pages are then filled
    // already; blocks of at most 32 MiB keep a drawing of more than a hundred megabytes within it. A larger
    // request gets a block of its own.
    static constexpr size_t kFirstBlock = 4096;
    static constexpr size_t kLastSmallBlock = size_t{256} << 10;
    static constexpr size_t kFirstHugeBlock = size_t{2} << 20;
    static constexpr size_t kLargestBlock = size_t{32} << 20;
    static constexpr size_t NextBlockSize(size_t size) {
        if (size == kLastSmallBlock) return kFirstHugeBlock;
        return size * 4 < kLargestBlock ? size * 4 : kLargestBlock;
    }
    static constexpr long kBatch = 256;

    std::atomic<long> refs_{1};  // the owner's, its pocket's and those of other threads
    long pocket_ = 0;            // the owner's thread's references beyond its own
    std::atomic<bool> owned_{true};
    const void* const ownerThread_ = ThisThread();
    Block* head_ = nullptr;  // the newest block, which the pointer bumps through
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    size_t nextBlockSize_ = kFirstBlock;  // of the next shared block
    size_t blocks_ = 0;
    size_t reserved_ = 0;
};

// An allocator on an arena for allocate_shared and containers. It holds the arena by a plain pointer: what
// it hands out is what keeps the arena alive, so copies cost nothing.
template <class T>
class W_DrawingAllocator {
  public:
    using value_type = T;
    explicit W_DrawingAllocator(W_DrawingArena& arena) noexcept : arena_(&arena) {}
    template <class U>
    W_DrawingAllocator(const W_DrawingAllocator<U>& other) noexcept : arena_(other.Arena()) {}
    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { arena_->deallocate(p, n * sizeof(T), alignof(T)); }
    W_DrawingArena* Arena() const noexcept { return arena_; }
    template <class U>
    bool operator==(const W_DrawingAllocator<U>& other) const noexcept {
        return arena_ == other.Arena();
    }

  private:
    W_DrawingArena* arena_;
};

// A new object of type T in the arena, shared-owned; throws std::bad_alloc when the heap fails.
template <class T, class... Args>
std::shared_ptr<T> W_MakeInArena(W_DrawingArena& arena, Args&&... args) {
    return std::allocate_shared<T>(W_DrawingAllocator<T>(arena), std::forward<Args>(args)...);
}
