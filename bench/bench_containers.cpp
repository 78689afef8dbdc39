// The map family and the string set: inserting, finding and removing n keys, with the default bucket count,
// a given one and sorted buckets, beside a standard hash map doing the same work on the same keys; error
// entries added at the head beside the same entries added at the tail; the logger's universal entries found
// by name beside lines appended to entries at hand. Each scaling benchmark runs sizes a decade apart; the
// fitted complexity shows whether a path stays linear.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "settings/WHxCtrlLogger.h"
#include "wrl/WContainers.h"
#include "wrl/WError.h"
#include "wrl/WString.h"

namespace {

// Text keys as documents and command lists use them: a short prefix and a number.
const std::vector<W_LStringW>& TextKeys(size_t n) {
    static std::vector<W_LStringW> keys;
    while (keys.size() < n)
        keys.push_back(W_LStringW(u"KV|") + MakeString(static_cast<int>(keys.size())) + u"|0");
    return keys;
}

// Bucket counts of the benchmarks: 0 stands for the map's default.
constexpr int kDefaultBuckets = 0;
constexpr int kGivenBuckets = 20;  // the document buffer's count

W_Map<W_LStringW, int> MakeMap(int buckets, bool sorted) {
    W_Map<W_LStringW, int> map;
    if (buckets != kDefaultBuckets || sorted) map.InitHashTable(buckets ? buckets : 17, sorted);
    return map;
}

void Finish(benchmark::State& state, size_t n) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}

void MapInsert(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        W_Map<W_LStringW, int> map = MakeMap(buckets, sorted);
        for (size_t i = 0; i < n; ++i)
            map.SetAt(keys[i], static_cast<int>(i));
        if (static_cast<size_t>(map.GetCount()) != n) state.SkipWithError("entries missing after insert");
        benchmark::DoNotOptimize(map);
    }
    Finish(state, n);
}

void MapLookup(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    W_Map<W_LStringW, int> map = MakeMap(buckets, sorted);
    for (size_t i = 0; i < n; ++i)
        map.SetAt(keys[i], static_cast<int>(i));
    for (auto _ : state) {
        size_t found = 0;
        for (size_t i = 0; i < n; ++i)
            found += map.pFindValueAt(keys[i]) != nullptr;
        if (found != n) state.SkipWithError("a key was not found");
    }
    Finish(state, n);
}

// Removes every key from a full map; the refill runs outside the timing.
void MapRemove(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        state.PauseTiming();
        W_Map<W_LStringW, int> map = MakeMap(buckets, sorted);
        for (size_t i = 0; i < n; ++i)
            map.SetAt(keys[i], static_cast<int>(i));
        state.ResumeTiming();
        size_t removed = 0;
        for (size_t i = 0; i < n; ++i)
            removed += map.RemoveKey(keys[i]);
        if (removed != n || !map.IsEmpty()) state.SkipWithError("a key was not removed");
    }
    Finish(state, n);
}

void BM_MapInsert_DefaultBuckets(benchmark::State& state) {
    MapInsert(state, kDefaultBuckets, false);
}
void BM_MapInsert_GivenBuckets(benchmark::State& state) {
    MapInsert(state, kGivenBuckets, false);
}
void BM_MapInsert_SortedBuckets(benchmark::State& state) {
    MapInsert(state, kDefaultBuckets, true);
}
void BM_MapLookup_DefaultBuckets(benchmark::State& state) {
    MapLookup(state, kDefaultBuckets, false);
}
void BM_MapLookup_GivenBuckets(benchmark::State& state) {
    MapLookup(state, kGivenBuckets, false);
}
void BM_MapLookup_SortedBuckets(benchmark::State& state) {
    MapLookup(state, kDefaultBuckets, true);
}
void BM_MapRemove_DefaultBuckets(benchmark::State& state) {
    MapRemove(state, kDefaultBuckets, false);
}
void BM_MapRemove_SortedBuckets(benchmark::State& state) {
    MapRemove(state, kDefaultBuckets, true);
}

// Integer keys hash to themselves: the command lists' case.
void BM_MapInsertIntKeys_DefaultBuckets(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        W_Map<int, int> map;
        for (int i = 0; i < n; ++i)
            map.SetAt(i * 17, i);
        if (map.GetCount() != n) state.SkipWithError("entries missing after insert");
        benchmark::DoNotOptimize(map);
    }
    Finish(state, static_cast<size_t>(n));
}

// The baseline: a standard hash map inserting and finding the same keys.
void BM_PlainHashMapInsert(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        std::unordered_map<W_LStringW, int> map;
        for (size_t i = 0; i < n; ++i)
            map[keys[i]] = static_cast<int>(i);
        if (map.size() != n) state.SkipWithError("entries missing after insert");
        benchmark::DoNotOptimize(map);
    }
    Finish(state, n);
}

void BM_PlainHashMapLookup(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    std::unordered_map<W_LStringW, int> map;
    for (size_t i = 0; i < n; ++i)
        map[keys[i]] = static_cast<int>(i);
    for (auto _ : state) {
        size_t found = 0;
        for (size_t i = 0; i < n; ++i)
            found += map.find(keys[i]) != map.end();
        if (found != n) state.SkipWithError("a key was not found");
    }
    Finish(state, n);
}

void BM_StringSetAdd(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        W_String_Set set;
        size_t added = 0;
        for (size_t i = 0; i < n; ++i)
            added += set.Add(keys[i]);
        if (added != n || set.Add(keys[0])) state.SkipWithError("the set did not keep its texts distinct");
        benchmark::DoNotOptimize(set);
    }
    Finish(state, n);
}

// The baseline of the set: a list of texts and a standard hash set of them.
void BM_PlainStringSetAdd(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        std::vector<W_LStringW> items;
        std::unordered_set<W_LStringW> held;
        for (size_t i = 0; i < n; ++i)
            if (held.insert(keys[i]).second) items.push_back(keys[i]);
        if (items.size() != n) state.SkipWithError("texts missing after add");
        benchmark::DoNotOptimize(items);
    }
    Finish(state, n);
}

// n entries added at the head of an error object; the baseline adds the same entries at the tail.
void AddErrors(benchmark::State& state, bool head) {
    const size_t n = static_cast<size_t>(state.range(0));
    const auto& keys = TextKeys(n);
    for (auto _ : state) {
        W_Error error;
        for (size_t i = 0; i < n; ++i) {
            if (head)
                error.AddHeadErrKey(keys[i]);
            else
                error.AddTailErrKey(keys[i]);
        }
        const size_t first = head ? n - 1 : 0;
        if (static_cast<size_t>(error.GetCount()) != n || error.GetEntry(0).text != keys[first])
            state.SkipWithError("the entries are not in their order");
        benchmark::DoNotOptimize(error);
    }
    Finish(state, n);
}
void BM_ErrorAddTail(benchmark::State& state) {
    AddErrors(state, false);
}
void BM_ErrorAddHead(benchmark::State& state) {
    AddErrors(state, true);
}

// n universal entries of the logger, each created and then written to a second time under its name in
// other case; the baseline appends the same lines to entries it holds by index.
void BM_LoggerEntriesByName(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<W_LStringW> names, upper;
    for (size_t i = 0; i < n; ++i) {
        names.push_back(W_LStringW(u"entry") + MakeString(static_cast<int>(i)));
        upper.push_back(names.back().Upper());
    }
    for (auto _ : state) {
        if (!W_HxCtrlLogger::InitInstance(u"bench")) state.SkipWithError("no logger");
        W_HxCtrlLogger* logger = W_HxCtrlLogger::GetInstance();
        bool ok = logger != nullptr;
        for (size_t i = 0; ok && i < n; ++i)
            ok = logger->AddUniLog(names[i], u"a", u"b", 1);
        for (size_t i = 0; ok && i < n; ++i)
            ok = logger->AddUniLog(upper[i], u"a", u"b", 2);
        if (!ok || static_cast<size_t>(logger->GetEntries().GetCount()) != n)
            state.SkipWithError("an entry was not found by its name");
        W_HxCtrlLogger::ReleaseInstance();
    }
    Finish(state, n);
}

void BM_PlainEntriesAtHand(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<W_HxCtrlLogger::W_UniversalEntry> entries(n);
        for (size_t i = 0; i < n; ++i) {
            entries[i].name = W_LStringW(u"entry") + MakeString(static_cast<int>(i));
            entries[i].lines.push_back(W_LStringW(u"a\tb\ti\t") + MakeString(1));
        }
        for (size_t i = 0; i < n; ++i)
            entries[i].lines.push_back(W_LStringW(u"a\tb\ti\t") + MakeString(2));
        if (entries.size() != n || entries[n - 1].lines.size() != 2) state.SkipWithError("lines missing");
        benchmark::DoNotOptimize(entries);
    }
    Finish(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_PlainHashMapInsert)->Apply(Sizes);
BENCHMARK(BM_MapInsert_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapInsert_GivenBuckets)->Apply(Sizes);
BENCHMARK(BM_MapInsert_SortedBuckets)->Apply(Sizes);
BENCHMARK(BM_MapInsertIntKeys_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_PlainHashMapLookup)->Apply(Sizes);
BENCHMARK(BM_MapLookup_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapLookup_GivenBuckets)->Apply(Sizes);
BENCHMARK(BM_MapLookup_SortedBuckets)->Apply(Sizes);
BENCHMARK(BM_MapRemove_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapRemove_SortedBuckets)->Apply(Sizes);
BENCHMARK(BM_PlainStringSetAdd)->Apply(Sizes);
BENCHMARK(BM_StringSetAdd)->Apply(Sizes);

BENCHMARK(BM_ErrorAddTail)->Apply(Sizes);
BENCHMARK(BM_ErrorAddHead)->Apply(Sizes);
BENCHMARK(BM_PlainEntriesAtHand)->Apply(Sizes);
BENCHMARK(BM_LoggerEntriesByName)->Apply(Sizes);

BENCHMARK_MAIN();
