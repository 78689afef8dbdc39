// Exchange-item trees: building, finding, renaming, replacing and removing children by name, keyed lookup,
// the XML form beside a plain pugixml parse and visit of the same text, the archive form, deep copies, and
// the heap one int32 child takes as the C library holds it (the bytes asked for are counted apart, by
// bench_exchange_bytes, whose counting allocator would change what is measured here).
//
// A made tree is destroyed inside the timing: destroying it is part of what reading or copying one costs,
// as the baseline's document is destroyed inside its timing.
//
// Sizes run a decade apart up to 1,000,000 children; HX_BENCH_MAX_N lowers the top size (a build whose
// operations grow faster than their input would otherwise run for hours).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/ExchangeTrees.h"
#include "wrl/WExchange.h"
#include "wrl/WExchangeXml.h"

namespace {

using bench::CountItems;
using bench::FlatClass;
using bench::FlatTree;
using bench::Names;
using bench::RecordTree;
using bench::TreeMaker;

// 1,000 to the top size, a decade apart.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 1000; n <= bench::MaxTreeSize(); n *= 10)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

void ScalingSizes(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->Complexity(benchmark::oN);
}

// 0 to n-1, in random order or in order. In order, the children and their names are met in the order of
// memory, which shows the growth of the work apart from the growing cost of reaching memory at random.
std::vector<size_t> Order(int64_t n, bool random) {
    std::vector<size_t> order(static_cast<size_t>(n));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (random) std::shuffle(order.begin(), order.end(), std::mt19937(42));
    return order;
}

// ---- children by name ----

// Builds a class of n int32 children and destroys it.
void BM_Build(benchmark::State& state) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    for (auto _ : state) {
        std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
        if (c->GetCount() != state.range(0)) state.SkipWithError("children missing");
        benchmark::DoNotOptimize(c.get());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Finds the child `find(i)` answers for every i of `order` and sums their values, on every iteration.
template <class Find>
void FindEach(benchmark::State& state, const std::vector<size_t>& order, Find find) {
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i : order) {
            const W_ExchangeItem* item = find(i);
            if (!item) {
                state.SkipWithError("child not found");
                break;
            }
            sum += item->GetExchangeValue()->GetInt32Value();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every child of a class of n, found by name.
void BM_Lookup(benchmark::State& state, bool random) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
    FindEach(state, Order(state.range(0), random), [&](size_t i) { return c->GetItem(names[i]); });
}

// Every child of a class of n renamed once (to the other name set and back on the next iteration).
void BM_Rename(benchmark::State& state, bool random) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    const std::vector<W_LStringW> others = Names(state.range(0), "feld_");
    const std::vector<size_t> order = Order(state.range(0), random);
    std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
    bool flipped = false;
    for (auto _ : state) {
        const std::vector<W_LStringW>& from = flipped ? others : names;
        const std::vector<W_LStringW>& to = flipped ? names : others;
        for (size_t i : order) {
            W_ExchangeItem* item = c->GetItem(from[i]);
            if (!item) {
                state.SkipWithError("child not found");
                break;
            }
            item->SetName(to[i]);
        }
        flipped = !flipped;
    }
    if (!c->GetItem((flipped ? others : names)[0])) state.SkipWithError("renamed child not found");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every child of a class of n replaced by a new value of its name.
void BM_SetItem(benchmark::State& state, bool random) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    const std::vector<size_t> order = Order(state.range(0), random);
    std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t i : order)
            c->SetItem(new W_ExchangeValue(names[i], X_Int32(round)));
    }
    if (c->GetCount() != state.range(0) || c->GetItemValue(names[0])->GetInt32Value() != round)
        state.SkipWithError("replacement lost");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A class of n emptied from the front, one child after the other (building it is not timed).
void BM_RemoveFront(benchmark::State& state) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
        state.ResumeTiming();
        while (c->GetCount() > 0) {
            if (!c->RemoveItem(c->GetItemByIdx(0))) {
                state.SkipWithError("removal failed");
                break;
            }
        }
        if (c->GetItem(names.back())) state.SkipWithError("removed child still found");
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every child of a keyed sequence of n, found by its key.
void BM_KeyedLookup(benchmark::State& state, bool random) {
    const std::vector<W_LStringW> names = Names(state.range(0), "key_");
    W_ExchangeStringKeySequence keyed(u"texte");
    for (size_t i = 0; i < names.size(); ++i)
        keyed.AddValue(names[i], X_Int32(static_cast<int32_t>(i)));
    FindEach(state, Order(state.range(0), random), [&](size_t i) { return keyed.GetItemByKey(names[i]); });
}

// ---- XML form ----

void BM_XmlWrite(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string expected = WExchangeItemToXMLUtf8(*tree);
    W_Error error;
    const std::unique_ptr<W_ExchangeItem> back = WExchangeItemFromXML(expected, error);
    bench::Require(back && back->Equals(*tree), "the written XML does not read back as the tree");
    for (auto _ : state) {
        std::string xml = WExchangeItemToXMLUtf8(*tree);
        state.PauseTiming();
        bench::Require(xml == expected, "another XML text written");
        state.ResumeTiming();
        xml = std::string();  // freed inside the timing, as the library's own buffers are
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
}

// The baseline of the read: pugixml parses the same text with the same options, every element with each of
// its attributes is visited once, and the document is destroyed. Answers the number of elements (0 when the
// parse failed).
int64_t ParseAndVisit(const std::string& xml) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return 0;
    int64_t elements = 0;
    size_t attributes = 0;
    std::vector<pugi::xml_node> work{document.document_element()};
    while (!work.empty()) {
        pugi::xml_node element = work.back();
        work.pop_back();
        ++elements;
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
            attributes += a.value()[0] != 0;
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) work.push_back(child);
    }
    benchmark::DoNotOptimize(attributes);
    return elements;
}

void BM_XmlParseAndVisit(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    const int64_t items = CountItems(*tree);
    for (auto _ : state)
        bench::Require(ParseAndVisit(xml) == items, "elements missing");
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// Times `make()`, which answers a new tree, and the new tree's destruction, on every iteration; the check
// that the tree equals `tree` runs between the two, untimed.
template <class Make>
void TimeMaking(benchmark::State& state, const W_ExchangeItem& tree, Make make) {
    for (auto _ : state) {
        std::unique_ptr<W_ExchangeItem> made = make();
        state.PauseTiming();
        bench::Require(made && made->Equals(tree), "another tree made");
        state.ResumeTiming();
        made.reset();
    }
    state.SetComplexityN(state.range(0));
}

// The library's XML read of `xml`, which must give `tree`.
std::unique_ptr<W_ExchangeItem> ReadXml(const std::string& xml) {
    W_Error error;
    return WExchangeItemFromXML(xml, error);
}

void BM_XmlRead(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    TimeMaking(state, *tree, [&xml] { return ReadXml(xml); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// ---- archive form and copies ----

void BM_ArchiveStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const size_t size = tree->ArchiveSize();
    for (auto _ : state) {
        W_Archive archive;
        tree->StoreToArchive(archive);
        bench::Require(archive.Bufsize() == size, "archive of another size");
        benchmark::DoNotOptimize(archive.pBuffer());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// The library's load of the whole archive, which must give `tree`.
std::unique_ptr<W_ExchangeItem> LoadArchive(W_Archive& archive) {
    archive.Reset();
    W_Error error;
    std::unique_ptr<W_ExchangeItem> back = W_ExchangeItem::LoadFromArchive(archive, error);
    return archive.AtEnd() ? std::move(back) : nullptr;
}

void BM_ArchiveLoad(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    W_Archive archive;
    tree->StoreToArchive(archive);
    TimeMaking(state, *tree, [&archive] { return LoadArchive(archive); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.Bufsize()));
}

void BM_DeepCopy(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    TimeMaking(state, *tree, [&tree] { return tree->CreateCopy(); });
}

// ---- ratios ----
//
// The same operations beside their baselines in alternation (bench::Alternate). The library's side makes a
// tree, has it checked against the original untimed, and destroys it timed.

template <class Make>
auto MadeAndDestroyed(const W_ExchangeItem& tree, Make make) {
    return [&tree, make](bench::Stopwatch& watch) {
        watch.Start();
        std::unique_ptr<W_ExchangeItem> made = make();
        watch.Stop();
        bench::Require(made && made->Equals(tree), "another tree made");
        watch.Start();
        made.reset();
        watch.Stop();
    };
}

void BM_XmlReadBesideParseAndVisit(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    const int64_t items = CountItems(*tree);
    bench::Alternate(state, MadeAndDestroyed(*tree, [&xml] { return ReadXml(xml); }),
                     [&](bench::Stopwatch& watch) {
                         watch.Start();
                         const int64_t elements = ParseAndVisit(xml);
                         watch.Stop();
                         bench::Require(elements == items, "elements missing");
                     });
    state.SetComplexityN(state.range(0));
}

// The baseline of load and copy: storing the tree, which makes the same bytes the load reads; the archive
// is freed inside the timing.
auto StoreBaseline(const W_ExchangeItem& tree, size_t size) {
    return [&tree, size](bench::Stopwatch& watch) {
        watch.Start();
        size_t stored = 0;
        {
            W_Archive archive;
            tree.StoreToArchive(archive);
            stored = archive.Bufsize();
        }
        watch.Stop();
        bench::Require(stored == size, "archive of another size");
    };
}

void BM_ArchiveLoadBesideStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    W_Archive stored;
    tree->StoreToArchive(stored);
    bench::Alternate(state, MadeAndDestroyed(*tree, [&stored] { return LoadArchive(stored); }),
                     StoreBaseline(*tree, stored.Bufsize()));
    state.SetComplexityN(state.range(0));
}

void BM_DeepCopyBesideStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    bench::Alternate(state, MadeAndDestroyed(*tree, [&tree] { return tree->CreateCopy(); }),
                     StoreBaseline(*tree, tree->ArchiveSize()));
    state.SetComplexityN(state.range(0));
}

// ---- memory ----

// The heap of the C library: the bytes its blocks take in use and the bytes it has mapped from the system,
// both counting what it keeps for its own bookkeeping.
struct HeapFigures {
    double inUse;
    double mapped;
};

HeapFigures Heap() {
    const struct mallinfo2 info = ::mallinfo2();
    return {static_cast<double>(info.uordblks + info.hblkhd), static_cast<double>(info.arena + info.hblkhd)};
}

// What one int32 child of a class of n takes on the heap, as the class is built by adding children and as
// it is read from its XML text. Runs first, on a heap that earlier benchmarks have not left fragmented.
void BM_HeapPerChild(benchmark::State& state, bool readFromXml) {
    const int64_t n = state.range(0);
    const std::vector<W_LStringW> names = Names(n, "wert_");
    std::string xml;
    if (readFromXml) xml = WExchangeItemToXMLUtf8(*FlatClass(names));
    HeapFigures grown{0, 0};
    for (auto _ : state) {
        ::malloc_trim(0);
        const HeapFigures before = Heap();
        std::unique_ptr<W_ExchangeItem> tree;
        if (readFromXml)
            tree = ReadXml(xml);
        else
            tree = FlatClass(names);
        const HeapFigures after = Heap();
        bench::Require(tree && tree->GetExchangeNode()->GetCount() == n, "children missing");
        grown = {after.inUse - before.inUse, after.mapped - before.mapped};
    }
    state.counters["heap_in_use_per_child"] = grown.inUse / static_cast<double>(n);
    state.counters["heap_mapped_per_child"] = grown.mapped / static_cast<double>(n);
}

BENCHMARK_CAPTURE(BM_HeapPerChild, built, false)->Apply(Sizes)->Iterations(1);
BENCHMARK_CAPTURE(BM_HeapPerChild, read_from_xml, true)->Apply(Sizes)->Iterations(1);

BENCHMARK(BM_Build)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_Lookup, random, true)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_Lookup, in_order, false)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_Rename, random, true)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_Rename, in_order, false)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_SetItem, random, true)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_SetItem, in_order, false)->Apply(ScalingSizes);
BENCHMARK(BM_RemoveFront)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_KeyedLookup, random, true)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_KeyedLookup, in_order, false)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlWrite, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlWrite, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlParseAndVisit, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlParseAndVisit, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlRead, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlRead, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_ArchiveStore, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_ArchiveStore, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_ArchiveLoad, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_ArchiveLoad, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_DeepCopy, records, &RecordTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_DeepCopy, flat, &FlatTree)->Apply(ScalingSizes);
BENCHMARK_CAPTURE(BM_XmlReadBesideParseAndVisit, records, &RecordTree)
    ->Apply(ScalingSizes)
    ->UseManualTime()
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_XmlReadBesideParseAndVisit, flat, &FlatTree)->Apply(ScalingSizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_ArchiveLoadBesideStore, records, &RecordTree)->Apply(ScalingSizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_ArchiveLoadBesideStore, flat, &FlatTree)->Apply(ScalingSizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_DeepCopyBesideStore, records, &RecordTree)->Apply(ScalingSizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_DeepCopyBesideStore, flat, &FlatTree)->Apply(ScalingSizes)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
