/*
 * Serves class-level new and delete from the global operators, behind a gate that can refuse
 * requests on demand. Allocate asks Admit first, and Admit works on shared counters: a depth of
 * exemption, requests to let pass, and failures still to deliver. The counters are relaxed
 * atomics, so they order no other memory between threads.
 */
#include "wrl/WObject.h"

#include <atomic>
#include <new>

namespace {
std::atomic<int> g_skip{0};
std::atomic<int> g_fail{0};
std::atomic<long> g_count{0};
std::atomic<int> g_exempt{0};
std::atomic<long> g_refused{0};

bool Refused() noexcept {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return false;
}
}  // namespace

namespace W_Heap {

// Through the global operator, so that a program that replaces it (to count, to trace) sees this heap too.
bool Admit() noexcept {
    // Exempt requests leave before the counters, so they use up neither a skip nor a pending
    // failure.
    if (g_exempt.load(std::memory_order_relaxed) > 0) return true;
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_fail.load(std::memory_order_relaxed) > 0) {
        // With skip 2 and count 1, two requests pass, the third is refused, and later ones pass
        // again.
        if (g_skip.load(std::memory_order_relaxed) > 0) {
            g_skip.fetch_sub(1, std::memory_order_relaxed);
        } else {
            g_fail.fetch_sub(1, std::memory_order_relaxed);
            return Refused();
        }
    }
    return true;
}

void* Allocate(std::size_t size) noexcept {
    if (!Admit()) return nullptr;
    void* block = ::operator new(size ? size : 1, std::nothrow);
    // A real shortage of memory counts as a refusal too, not only a failure that was asked for.
    if (!block) Refused();
    return block;
}

void Free(void* block) noexcept {
    ::operator delete(block);
}

void FailNextAllocations(int count) noexcept {
    FailAllocationsAfter(0, count);
}

void FailAllocationsAfter(int skip, int count) noexcept {
    g_skip.store(count > 0 ? skip : 0, std::memory_order_relaxed);
    g_fail.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

int FailuresPending() noexcept {
    return g_fail.load(std::memory_order_relaxed);
}

long AllocationCount() noexcept {
    return g_count.load(std::memory_order_relaxed);
}

long RefusalCount() noexcept {
    return g_refused.load(std::memory_order_relaxed);
}

void BeginExempt() noexcept {
    g_exempt.fetch_add(1, std::memory_order_relaxed);
}

void EndExempt() noexcept {
    g_exempt.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace W_Heap
