// The map family, the string set, error entries and the logger's universal entries, each beside the plainest
// way to the same result, in alternation (bench::Alternate): inserting, finding and removing n text keys
// with the default bucket count, a given one and sorted buckets beside a standard hash map; int keys
// inserted and found beside a standard hash map; the string set beside a list and a standard hash set;
// error entries added at the head beside the same entries added at the tail; the logger's entries found by
// name beside entries found through a standard hash map of their folded names. Everything a side makes is
// destroyed inside its timing. Sizes run a decade apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/BenchRatio.h"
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

std::unique_ptr<W_Map<W_LStringW, int>> MakeMap(int buckets, bool sorted) {
    auto map = std::make_unique<W_Map<W_LStringW, int>>();
    if (buckets != kDefaultBuckets || sorted) map->InitHashTable(buckets ? buckets : 17, sorted);
    return map;
}

void Finish(benchmark::State& state, size_t n) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.SetComplexityN(static_cast<int64_t>(n));
}

size_t Size(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0));
}

// ---- text keys ----

void MapInsert(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = Size(state);
    const auto& keys = TextKeys(n);
    bench::Alternate(
        state,
        [&] {
            std::unique_ptr<W_Map<W_LStringW, int>> map = MakeMap(buckets, sorted);
            for (size_t i = 0; i < n; ++i)
                map->SetAt(keys[i], static_cast<int>(i));
            bench::Require(static_cast<size_t>(map->GetCount()) == n, "entries missing after insert");
        },
        [&] {
            std::unordered_map<W_LStringW, int> map;
            for (size_t i = 0; i < n; ++i)
                map[keys[i]] = static_cast<int>(i);
            bench::Require(map.size() == n, "entries missing after insert");
        });
    Finish(state, n);
}

void MapLookup(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = Size(state);
    const auto& keys = TextKeys(n);
    std::unique_ptr<W_Map<W_LStringW, int>> map = MakeMap(buckets, sorted);
    std::unordered_map<W_LStringW, int> plain;
    for (size_t i = 0; i < n; ++i) {
        map->SetAt(keys[i], static_cast<int>(i));
        plain[keys[i]] = static_cast<int>(i);
    }
    bench::Alternate(
        state,
        [&] {
            size_t found = 0;
            for (size_t i = 0; i < n; ++i) {
                const int* value = map->pFindValueAt(keys[i]);
                found += value && *value == static_cast<int>(i);
            }
            bench::Require(found == n, "a key was not found");
        },
        [&] {
            size_t found = 0;
            for (size_t i = 0; i < n; ++i) {
                auto at = plain.find(keys[i]);
                found += at != plain.end() && at->second == static_cast<int>(i);
            }
            bench::Require(found == n, "a key was not found");
        });
    Finish(state, n);
}

// Removes every key from a full map; the refill is not timed, the emptied map's destruction is.
void MapRemove(benchmark::State& state, int buckets, bool sorted) {
    const size_t n = Size(state);
    const auto& keys = TextKeys(n);
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            std::unique_ptr<W_Map<W_LStringW, int>> map = MakeMap(buckets, sorted);
            for (size_t i = 0; i < n; ++i)
                map->SetAt(keys[i], static_cast<int>(i));
            watch.Start();
            size_t removed = 0;
            for (size_t i = 0; i < n; ++i)
                removed += map->RemoveKey(keys[i]);
            const bool empty = map->IsEmpty();
            map.reset();
            watch.Stop();
            bench::Require(removed == n && empty, "a key was not removed");
        },
        [&](bench::Stopwatch& watch) {
            auto map = std::make_unique<std::unordered_map<W_LStringW, int>>();
            for (size_t i = 0; i < n; ++i)
                (*map)[keys[i]] = static_cast<int>(i);
            watch.Start();
            size_t removed = 0;
            for (size_t i = 0; i < n; ++i)
                removed += map->erase(keys[i]);
            const bool empty = map->empty();
            map.reset();
            watch.Stop();
            bench::Require(removed == n && empty, "a key was not removed");
        });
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

// ---- int keys ----

// n int keys (spread as ids are: i * 17) inserted, then every one found, and the map destroyed. Integer keys
// hash to themselves: the command lists' case.
void BM_MapIntKeys_InsertAndLookup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::Alternate(
        state,
        [n] {
            auto map = std::make_unique<W_Map<int, int>>();
            for (int i = 0; i < n; ++i)
                map->SetAt(i * 17, i);
            int64_t sum = 0;
            int found = 0;
            for (int i = 0; i < n; ++i) {
                if (const int* value = map->pFindValueAt(i * 17)) {
                    sum += *value;
                    ++found;
                }
            }
            bench::Require(map->GetCount() == n && found == n && sum == int64_t{n} * (n - 1) / 2,
                           "an entry was lost");
        },
        [n] {
            auto map = std::make_unique<std::unordered_map<int, int>>();
            for (int i = 0; i < n; ++i)
                (*map)[i * 17] = i;
            int64_t sum = 0;
            int found = 0;
            for (int i = 0; i < n; ++i) {
                auto at = map->find(i * 17);
                if (at != map->end()) {
                    sum += at->second;
                    ++found;
                }
            }
            bench::Require(
                static_cast<int>(map->size()) == n && found == n && sum == int64_t{n} * (n - 1) / 2,
                "an entry was lost");
        });
    Finish(state, static_cast<size_t>(n));
}

// ---- string set ----

// The set beside a list of texts and a standard hash set of them.
void BM_StringSetAdd(benchmark::State& state) {
    const size_t n = Size(state);
    const auto& keys = TextKeys(n);
    bench::Alternate(
        state,
        [&] {
            W_String_Set set;
            size_t added = 0;
            for (size_t i = 0; i < n; ++i)
                added += set.Add(keys[i]);
            bench::Require(added == n && !set.Add(keys[0]), "the set did not keep its texts distinct");
        },
        [&] {
            std::vector<W_LStringW> items;
            std::unordered_set<W_LStringW> held;
            size_t added = 0;
            for (size_t i = 0; i < n; ++i) {
                if (held.insert(keys[i]).second) {
                    items.push_back(keys[i]);
                    ++added;
                }
            }
            bench::Require(added == n && !held.insert(keys[0]).second, "texts not kept distinct");
        });
    Finish(state, n);
}

// ---- error entries ----

// n entries added at the head of an error object beside the same entries added at the tail.
void BM_ErrorAddHead(benchmark::State& state) {
    const size_t n = Size(state);
    const auto& keys = TextKeys(n);
    auto add = [&](bool head) {
        W_Error error;
        for (size_t i = 0; i < n; ++i) {
            if (head)
                error.AddHeadErrKey(keys[i]);
            else
                error.AddTailErrKey(keys[i]);
        }
        const size_t first = head ? n - 1 : 0;
        bench::Require(static_cast<size_t>(error.GetCount()) == n && error.GetEntry(0).text == keys[first],
                       "the entries are not in their order");
    };
    bench::Alternate(
        state, [&] { add(true); }, [&] { add(false); });
    Finish(state, n);
}

// ---- logger entries ----

// n universal entries of the logger, each created and then written to a second time under its name in upper
// case, and the logger released. The baseline does the same with a standard hash map from the folded name
// to the entry: the name checked as a file name when it is new, the line built, the entries freed.
void BM_LoggerEntriesByName(benchmark::State& state) {
    const size_t n = Size(state);
    std::vector<W_LStringW> names, upper;
    for (size_t i = 0; i < n; ++i) {
        names.push_back(W_LStringW(u"entry") + MakeString(static_cast<int>(i)));
        upper.push_back(names.back().Upper());
    }
    struct Entry {
        W_LStringW name;
        W_String_Array lines;
    };
    bench::Alternate(
        state,
        [&] {
            bench::Require(W_HxCtrlLogger::InitInstance(u"bench"), "no logger");
            W_HxCtrlLogger* logger = W_HxCtrlLogger::GetInstance();
            bool ok = true;
            for (size_t i = 0; ok && i < n; ++i)
                ok = logger->AddUniLog(names[i], u"a", u"b", 1);
            for (size_t i = 0; ok && i < n; ++i)
                ok = logger->AddUniLog(upper[i], u"a", u"b", 2);
            const W_HxCtrlLogger::W_UniversalEntryList& entries = logger->GetEntries();
            ok = ok && static_cast<size_t>(entries.GetCount()) == n && entries.GetAt(0)->lines.size() == 2 &&
                 entries.GetTail()->lines.size() == 2;
            W_HxCtrlLogger::ReleaseInstance();
            bench::Require(ok, "an entry was not found by its name");
        },
        [&] {
            std::vector<std::unique_ptr<Entry>> entries;
            std::unordered_map<W_LStringW, Entry*> byName;
            auto add = [&](const W_LStringW& name, int value) {
                W_LStringW folded = name.FoldCase();
                auto at = byName.find(folded);
                Entry* entry = at == byName.end() ? nullptr : at->second;
                if (!entry) {
                    for (char16_t c : name.Str())
                        if (c < 0x20 || c == u'/' || c == u'\\') return false;
                    entries.push_back(std::make_unique<Entry>());
                    entry = entries.back().get();
                    entry->name = name;
                    byName.emplace(std::move(folded), entry);
                }
                entry->lines.push_back(W_LStringW(u"a") + u'\t' + u"b" + u'\t' + "i" + u'\t' +
                                       MakeString(value));
                return true;
            };
            bool ok = true;
            for (size_t i = 0; ok && i < n; ++i)
                ok = add(names[i], 1);
            for (size_t i = 0; ok && i < n; ++i)
                ok = add(upper[i], 2);
            ok = ok && entries.size() == n && entries.front()->lines.size() == 2 &&
                 entries.back()->lines.size() == 2;
            bench::Require(ok, "an entry was not found by its name");
        });
    Finish(state, n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void IntKeySizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(10000, 10000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

BENCHMARK(BM_MapInsert_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapInsert_GivenBuckets)->Apply(Sizes);
BENCHMARK(BM_MapInsert_SortedBuckets)->Apply(Sizes);
BENCHMARK(BM_MapLookup_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapLookup_GivenBuckets)->Apply(Sizes);
BENCHMARK(BM_MapLookup_SortedBuckets)->Apply(Sizes);
BENCHMARK(BM_MapRemove_DefaultBuckets)->Apply(Sizes);
BENCHMARK(BM_MapRemove_SortedBuckets)->Apply(Sizes);
// The largest sizes take a second or more a round: enough rounds for a spread.
BENCHMARK(BM_MapIntKeys_InsertAndLookup)->Apply(IntKeySizes)->MinTime(4);
BENCHMARK(BM_StringSetAdd)->Apply(Sizes);
BENCHMARK(BM_ErrorAddHead)->Apply(Sizes);
BENCHMARK(BM_LoggerEntriesByName)->Apply(Sizes)->MinTime(6);

BENCHMARK_MAIN();
