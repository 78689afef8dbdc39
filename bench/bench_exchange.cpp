// Exchange-item trees: building, finding, renaming, replacing and removing children by name, keyed lookup,
// the XML form beside a plain pugixml parse and visit of the same text, the archive form, deep copies, and
// the memory one int32 child costs.
//
// Sizes run a decade apart up to 1,000,000 children; HX_BENCH_MAX_N lowers the top size (a build whose
// operations grow faster than their input would otherwise run for hours).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "wrl/WExchange.h"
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

int64_t MaxSize() {
    const char* text = std::getenv("HX_BENCH_MAX_N");
    const long long n = text ? std::atoll(text) : 0;
    return n > 0 ? n : 1000000;
}

// 1,000 to the top size, a decade apart.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n = 1000; n <= MaxSize(); n *= 10)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

void ScalingSizes(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->Complexity(benchmark::oN);
}

// Names of the length exchange keys have ("wert_0000042"): longer than a string keeps without a block.
std::vector<W_LStringW> Names(int64_t n, const char* prefix) {
    std::vector<W_LStringW> names;
    names.reserve(static_cast<size_t>(n));
    char buf[32];
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%07lld", prefix, static_cast<long long>(i));
        names.emplace_back(buf);
    }
    return names;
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

// A class of n int32 values with distinct names.
std::unique_ptr<W_ExchangeItemClass> FlatClass(const std::vector<W_LStringW>& names) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"werte");
    for (size_t i = 0; i < names.size(); ++i)
        root->AddItem(new W_ExchangeValue(names[i], X_Int32(static_cast<int32_t>(i))));
    return root;
}

// A tree as modules exchange them, with about n items: a sequence of records of five values of every
// common type, beside a keyed sequence of texts.
std::unique_ptr<W_ExchangeItemClass> RecordTree(int64_t n) {
    auto root = std::make_unique<W_ExchangeItemClass>(u"global");
    root->AddVersionEntry(2);
    auto* records = root->AddItem(std::make_unique<W_ExchangeItemSequence>(u"positionen"));
    auto* keyed = root->AddItem(std::make_unique<W_ExchangeStringKeySequence>(u"texte"));
    char buf[40];
    for (int64_t i = 0; i < n / 7; ++i) {
        auto* record = records->AddItem(std::make_unique<W_ExchangeItemClass>(u"position"));
        record->AddValue(u"nr", X_Int32(static_cast<int32_t>(i)));
        std::snprintf(buf, sizeof buf, "Fenster %lld links", static_cast<long long>(i));
        record->AddValue(u"bezeichnung", X_String(W_LStringW(buf)));
        record->AddValue(u"breite_mm", X_Double(1230.5 + static_cast<double>(i % 100)));
        record->AddValue(u"aktiv", X_Bool(i % 2 == 0));
        record->AddValue(u"objekt_id", X_Id(W_ID(1000000 + i)));
        std::snprintf(buf, sizeof buf, "text_%07lld", static_cast<long long>(i));
        keyed->AddValue(W_LStringW(buf), X_String(W_LStringW(u"Beschlag")));
    }
    return root;
}

// The two shapes of tree the XML, archive and copy benchmarks run on, of about n items each.
std::unique_ptr<W_ExchangeItemClass> FlatTree(int64_t n) {
    return FlatClass(Names(n, "wert_"));
}
using TreeMaker = std::unique_ptr<W_ExchangeItemClass> (*)(int64_t);

int64_t CountItems(const W_ExchangeItem& root) {
    int64_t count = 0;
    std::vector<const W_ExchangeItem*> work{&root};
    while (!work.empty()) {
        const W_ExchangeItem* item = work.back();
        work.pop_back();
        ++count;
        if (const W_ExchangeNode* node = item->GetExchangeNode())
            for (int i = 0; i < node->GetCount(); ++i)
                work.push_back(node->GetItemByIdx(i));
    }
    return count;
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
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string xml = WExchangeItemToXMLUtf8(*tree);
        if (xml.empty()) state.SkipWithError("no text written");
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The baseline of the read: pugixml parses the same text with the same options, and every element with
// each of its attributes is visited once. Answers the number of elements (0 when the parse failed).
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
        if (ParseAndVisit(xml) != items) state.SkipWithError("elements missing");
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// Times `make()`, which answers a new tree equal to `tree`, on every iteration. Destroying the new tree
// is not timed: what is measured is the making, as beside the store, which makes bytes.
template <class Make>
void TimeMaking(benchmark::State& state, const W_ExchangeItem& tree, Make make) {
    for (auto _ : state) {
        std::unique_ptr<W_ExchangeItem> made = make();
        if (!made) {
            state.SkipWithError("no tree made");
            break;
        }
        state.PauseTiming();
        made.reset();
        state.ResumeTiming();
    }
    std::unique_ptr<W_ExchangeItem> made = make();
    if (!made || !made->Equals(tree)) state.SkipWithError("another tree made");
    state.SetComplexityN(state.range(0));
}

void BM_XmlRead(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    TimeMaking(state, *tree, [&xml] {
        W_Error error;
        return WExchangeItemFromXML(xml, error);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// ---- archive form and copies ----

void BM_ArchiveStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const size_t size = tree->ArchiveSize();
    for (auto _ : state) {
        W_Archive archive;
        tree->StoreToArchive(archive);
        if (archive.Bufsize() != size) state.SkipWithError("archive of another size");
        benchmark::DoNotOptimize(archive.pBuffer());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_ArchiveLoad(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    W_Archive archive;
    tree->StoreToArchive(archive);
    TimeMaking(state, *tree, [&archive]() -> std::unique_ptr<W_ExchangeItem> {
        archive.Reset();
        W_Error error;
        std::unique_ptr<W_ExchangeItem> back = W_ExchangeItem::LoadFromArchive(archive, error);
        return archive.AtEnd() ? std::move(back) : nullptr;
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.Bufsize()));
}

void BM_DeepCopy(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    TimeMaking(state, *tree, [&tree] { return tree->CreateCopy(); });
}

// ---- ratios ----
//
// The same operations beside their baselines in alternation, iteration by iteration, so that both see the
// same load of the machine. The time reported is the operation's; "ratio" is its time over the baseline's.

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// `baseline()` answers whether it succeeded; `made()` answers a new tree equal to `tree`, whose destruction
// is not timed.
template <class Baseline, class Made>
void Alternate(benchmark::State& state, const W_ExchangeItem& tree, Baseline baseline, Made made) {
    using Clock = std::chrono::steady_clock;
    double baseSeconds = 0;
    double madeSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const bool baseOk = baseline();
        const Clock::time_point t1 = Clock::now();
        std::unique_ptr<W_ExchangeItem> result = made();
        const Clock::time_point t2 = Clock::now();
        if (!baseOk || !result) {
            state.SkipWithError("an operation failed");
            break;
        }
        baseSeconds += Seconds(t1 - t0);
        madeSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    std::unique_ptr<W_ExchangeItem> result = made();
    if (!result || !result->Equals(tree)) state.SkipWithError("another tree made");
    state.counters["ratio"] = baseSeconds > 0 ? madeSeconds / baseSeconds : 0;
}

void BM_XmlReadBesideParseAndVisit(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const std::string xml = WExchangeItemToXMLUtf8(*tree);
    const int64_t items = CountItems(*tree);
    Alternate(
        state, *tree, [&] { return ParseAndVisit(xml) == items; },
        [&xml] {
            W_Error error;
            return WExchangeItemFromXML(xml, error);
        });
}

void BM_ArchiveLoadBesideStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    W_Archive stored;
    tree->StoreToArchive(stored);
    Alternate(
        state, *tree,
        [&] {
            W_Archive archive;
            tree->StoreToArchive(archive);
            return archive.Bufsize() == stored.Bufsize();
        },
        [&stored]() -> std::unique_ptr<W_ExchangeItem> {
            stored.Reset();
            W_Error error;
            std::unique_ptr<W_ExchangeItem> back = W_ExchangeItem::LoadFromArchive(stored, error);
            return stored.AtEnd() ? std::move(back) : nullptr;
        });
}

void BM_DeepCopyBesideStore(benchmark::State& state, TreeMaker make) {
    std::unique_ptr<W_ExchangeItemClass> tree = make(state.range(0));
    const size_t size = tree->ArchiveSize();
    Alternate(
        state, *tree,
        [&] {
            W_Archive archive;
            tree->StoreToArchive(archive);
            return archive.Bufsize() == size;
        },
        [&tree] { return tree->CreateCopy(); });
}

// ---- memory ----

// What a class of n int32 children holds on the heap, per child: the bytes asked for and the number of
// blocks (each block costs the allocator's own bookkeeping on top).
void BM_BytesPerChild(benchmark::State& state) {
    const std::vector<W_LStringW> names = Names(state.range(0), "wert_");
    double bytes = 0;
    double blocks = 0;
    for (auto _ : state) {
        const int64_t bytesBefore = g_liveBytes.load();
        const int64_t blocksBefore = g_allocations.load();
        std::unique_ptr<W_ExchangeItemClass> c = FlatClass(names);
        bytes = static_cast<double>(g_liveBytes.load() - bytesBefore);
        blocks = static_cast<double>(g_allocations.load() - blocksBefore);
        if (c->GetCount() != state.range(0)) state.SkipWithError("children missing");
    }
    const double n = static_cast<double>(state.range(0));
    state.counters["bytes_per_child"] = bytes / n;
    state.counters["blocks_per_child"] = blocks / n;
}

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
BENCHMARK_CAPTURE(BM_XmlReadBesideParseAndVisit, records, &RecordTree)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_XmlReadBesideParseAndVisit, flat, &FlatTree)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_ArchiveLoadBesideStore, records, &RecordTree)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_ArchiveLoadBesideStore, flat, &FlatTree)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_DeepCopyBesideStore, records, &RecordTree)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_DeepCopyBesideStore, flat, &FlatTree)->Apply(Sizes)->UseManualTime();
BENCHMARK(BM_BytesPerChild)->Apply(Sizes)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
