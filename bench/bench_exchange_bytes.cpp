// The bytes one int32 child of an exchange class asks of the heap, and the blocks it takes, as the class is
// built by adding children and as it is read from its XML text. A program of its own: its counting
// allocator puts a header in front of every block, which would change what the timing programs measure.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/ExchangeTrees.h"
#include "wrl/WExchangeXml.h"

// ---- allocation counting ----
//
// Every allocation of the program goes through these operators, the platform heap's included. Each block
// carries its size in front so that a release can be subtracted.

namespace {
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_allocations{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAllocate(size_t size) noexcept {
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = size;
    g_liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    g_liveBytes.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}

void* CountedAllocateOrThrow(size_t size) {
    void* p = CountedAllocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t size) {
    return CountedAllocateOrThrow(size);
}
void* operator new[](size_t size) {
    return CountedAllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}

namespace {

void BM_BytesPerChild(benchmark::State& state, bool readFromXml) {
    const int64_t n = state.range(0);
    const std::vector<W_LStringW> names = bench::Names(n, "wert_");
    std::string xml;
    if (readFromXml) xml = WExchangeItemToXMLUtf8(*bench::FlatClass(names));
    double bytes = 0;
    double blocks = 0;
    for (auto _ : state) {
        const int64_t bytesBefore = g_liveBytes.load();
        const int64_t blocksBefore = g_allocations.load();
        std::unique_ptr<W_ExchangeItem> tree;
        if (readFromXml) {
            W_Error error;
            tree = WExchangeItemFromXML(xml, error);
        } else {
            tree = bench::FlatClass(names);
        }
        bytes = static_cast<double>(g_liveBytes.load() - bytesBefore);
        blocks = static_cast<double>(g_allocations.load() - blocksBefore);
        bench::Require(tree && tree->GetExchangeNode()->GetCount() == n, "children missing");
    }
    state.counters["bytes_asked_per_child"] = bytes / static_cast<double>(n);
    state.counters["blocks_per_child"] = blocks / static_cast<double>(n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 1000; n <= bench::MaxTreeSize(); n *= 10)
        b->Arg(n);
    b->Iterations(1);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BytesPerChild, built, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_BytesPerChild, read_from_xml, true)->Apply(Sizes);

BENCHMARK_MAIN();
