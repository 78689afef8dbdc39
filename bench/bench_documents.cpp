// Document files beside the plain work of the same bytes, in alternating rounds (bench/BenchRatio.h):
// - the write beside the plain durable replace of the same bytes (temporary file, one write, fsync, rename,
//   folder fsync), the baseline's bytes ready in ordinary memory;
// - the read (parse and release included) beside one read() of the file into ordinary memory, and beside
//   one read() into a block of huge pages kept from round to round, as the library keeps its own;
// - the first lookup by key in a document of many small sets beside a hash map of the same keys;
// - entries found by index in large sets.
// Documents hold 0.64, 6.4 and 64 MiB of records of 64 bytes and of 1 KiB in four sets. Every round checks
// what it timed: a written file by its size and sampled bytes, a read document by every entry's index and
// bytes, a plain read by all its bytes. Scratch files go where HX_BENCH_DIR names.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchScratch.h"
#include "documents/WBelegFileBuffer.h"
#include "settings/W6erSettings.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFile.h"

namespace {

constexpr int kSets = 4;
constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kHugePage = 2 * kMiB;

// The settings singleton decides the key encoding of document files.
bool SettingsReady() {
    static hxtest::Environment env;
    static const bool ready = [] {
        W_Error error;
        return W_V6Settings::InitInstance(error);
    }();
    return ready;
}

uint8_t RecordByte(int set, int record) {
    return static_cast<uint8_t>((set * 31 + record) & 0xff);
}

W_LStringW SetKey(int set) {
    return W_LStringW(u"K") + MakeString(set);
}

// A document of `recordBytes` bytes of records of `entrySize` bytes in four sets (entry i of set s has the
// index i + 1 and every byte RecordByte(s, i)), and its file image in ordinary memory, made once per shape.
struct Scene {
    Scene(int entrySize, size_t recordBytes) : entrySize(entrySize) {
        bench::Require(SettingsReady(), "settings");
        perSet = static_cast<int>(recordBytes / kSets / static_cast<size_t>(entrySize));
        for (int b = 0; b < 256; ++b)
            patterns.emplace_back(static_cast<size_t>(entrySize), static_cast<uint8_t>(b));
        std::vector<uint8_t> record(static_cast<size_t>(entrySize));
        for (int s = 0; s < kSets; ++s) {
            const W_LStringW key = SetKey(s);
            for (int i = 0; i < perSet; ++i) {
                std::memset(record.data(), RecordByte(s, i), record.size());
                bench::Require(buffer.Insert(key, record.data(), entrySize, i + 1), "insert");
            }
        }
        W_ByteBlock block;
        size_t size = 0;
        W_Error error;
        bench::Require(buffer.WriteImage(block, size, W_V6Settings::Instance().IsTecUnicode(), error),
                       "image");
        image.assign(block.get(), block.get() + size);
        const std::string name = std::to_string(entrySize) + "_" + std::to_string(recordBytes);
        docPath = bench::ScratchPath("documents", "doc_" + name + ".ang");
        plainPath = bench::ScratchPath("documents", "plain_" + name + ".ang");
        readPath = bench::ScratchPath("documents", "read_" + name + ".ang");
        W_FileName read(W_LStringW(readPath.string()));
        bench::Require(buffer.Write(read), "document write of the file to read");
        bench::Require(FileHolds(readPath), "the document's file holds its image");
    }

    // Whether the file at `path` holds exactly the image (compared whole).
    bool FileHolds(const std::filesystem::path& path) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        std::vector<uint8_t> bytes(image.size() + 1);
        size_t done = 0;
        for (ssize_t n = 0; (n = ::read(fd, bytes.data() + done, bytes.size() - done)) > 0;)
            done += static_cast<size_t>(n);
        ::close(fd);
        return done == image.size() && std::memcmp(bytes.data(), image.data(), done) == 0;
    }

    // Whether the file at `path` has the image's size and, at sixteen places spread over it, its bytes.
    bool FileLooksWritten(const std::filesystem::path& path) const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == image.size();
        constexpr size_t kSample = 64;
        for (size_t k = 0; ok && k < 16; ++k) {
            const size_t at = (image.size() - kSample) / 15 * k;
            uint8_t bytes[kSample];
            ok = ::pread(fd, bytes, kSample, static_cast<off_t>(at)) == static_cast<ssize_t>(kSample) &&
                 std::memcmp(bytes, image.data() + at, kSample) == 0;
        }
        ::close(fd);
        return ok;
    }

    // Whether a buffer holds the four sets with every entry, each with its index and all its bytes. (The
    // plain read is checked by all its bytes too: both sides leave their memory as warm for the next round.)
    bool Holds(const W_BelegFileBuffer& read) const {
        if (read.GetCount() != kSets) return false;
        for (int s = 0; s < kSets; ++s) {
            const W_BelegFileBufferSet* set = read.FindSet(SetKey(s));
            if (!set || set->GetCount() != perSet) return false;
            for (int i = 0; i < perSet; ++i)
                if (!EntryHolds(*set, s, i)) return false;
        }
        return true;
    }
    bool EntryHolds(const W_BelegFileBufferSet& set, int s, int i) const {
        const W_BelegFileBufferEntry* entry = set.GetAt(i);
        if (!entry || entry->GetIndex() != i + 1 || entry->GetDataSize() != entrySize) return false;
        return std::memcmp(entry->GetData(), patterns[RecordByte(s, i)].data(), patterns[0].size()) == 0;
    }

    int entrySize;
    int perSet = 0;
    // A record of every byte value, for the checks.
    std::vector<std::vector<uint8_t>> patterns;
    W_BelegFileBuffer buffer;
    std::vector<uint8_t> image;
    std::filesystem::path docPath;
    std::filesystem::path plainPath;
    std::filesystem::path readPath;
};

Scene& TheScene(const benchmark::State& state) {
    const int entrySize = static_cast<int>(state.range(0));
    const size_t recordBytes = static_cast<size_t>(state.range(1)) * kMiB / 100;
    static std::vector<std::unique_ptr<Scene>> scenes;
    for (auto& scene : scenes)
        if (scene->entrySize == entrySize &&
            scene->perSet == static_cast<int>(recordBytes / kSets / entrySize))
            return *scene;
    scenes.push_back(std::make_unique<Scene>(entrySize, recordBytes));
    return *scenes.back();
}

void SetShapeCounters(benchmark::State& state, const Scene& scene) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.image.size()));
    state.counters["entries"] = static_cast<double>(kSets) * scene.perSet;
}

// ---- write ----------------------------------------------------------------------------------------------

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The plain durable replace: a temporary file beside the target, the bytes, fsync, rename, folder fsync.
bool PlainAtomicReplace(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
    const std::string temp = path.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) return false;
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

void BM_DocumentWrite(benchmark::State& state) {
    Scene& scene = TheScene(state);
    W_FileName path(W_LStringW(scene.docPath.string()));
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            watch.Start();
            const bool ok = scene.buffer.Write(path);
            watch.Stop();
            bench::Require(ok && scene.FileLooksWritten(scene.docPath), "document write");
        },
        [&](bench::Stopwatch& watch) {
            watch.Start();
            const bool ok = PlainAtomicReplace(scene.plainPath, scene.image.data(), scene.image.size());
            watch.Stop();
            bench::Require(ok && scene.FileLooksWritten(scene.plainPath), "plain durable replace");
        });
    bench::Require(scene.FileHolds(scene.docPath), "the written document holds its image");
    SetShapeCounters(state, scene);
    state.SetLabel("vs plain durable replace (temp file, write, fsync, rename, folder fsync)");
}

// ---- read -----------------------------------------------------------------------------------------------

// Where the baseline reads the file to: ordinary memory from malloc and freed every round, or, from 2 MiB
// on, a block of huge pages made once and read into every round, as the library keeps the blocks of its
// images for the next read. (A huge-page block taken and freed every round would come from glibc fresh or
// reused by chance, and a fresh one pays its page faults: the ratio would follow the heap's state.)
enum class Memory { kOrdinary, kHugePages };

// The kept huge-page block of the baseline, as large as the largest image read into it.
struct KeptBlock {
    ~KeptBlock() { std::free(bytes); }
    uint8_t* Take(size_t size) {
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (rounded > capacity) {
            std::free(bytes);
            bytes = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
            capacity = bytes ? rounded : 0;
            if (bytes) ::madvise(bytes, rounded, MADV_HUGEPAGE);
        }
        return bytes;
    }
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};

void BM_DocumentRead(benchmark::State& state, Memory memory) {
    static KeptBlock hugeBlock;
    Scene& scene = TheScene(state);
    W_FileName path(W_LStringW(scene.readPath.string()));
    const size_t size = scene.image.size();
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            watch.Start();
            auto buffer = std::make_unique<W_BelegFileBuffer>();
            const bool ok = buffer->Read(path);
            watch.Stop();
            bench::Require(ok && scene.Holds(*buffer), "document read");
            watch.Start();
            buffer.reset();
            watch.Stop();
        },
        [&](bench::Stopwatch& watch) {
            const bool kept = memory == Memory::kHugePages && size >= kHugePage;
            watch.Start();
            uint8_t* bytes = kept ? hugeBlock.Take(size) : static_cast<uint8_t*>(std::malloc(size));
            const int fd = bytes ? ::open(scene.readPath.c_str(), O_RDONLY | O_CLOEXEC) : -1;
            const ssize_t n = fd >= 0 ? ::read(fd, bytes, size) : -1;
            if (fd >= 0) ::close(fd);
            watch.Stop();
            bench::Require(
                n == static_cast<ssize_t>(size) && std::memcmp(bytes, scene.image.data(), size) == 0,
                "plain read");
            if (!kept) {
                watch.Start();
                std::free(bytes);
                watch.Stop();
            }
        });
    SetShapeCounters(state, scene);
    state.SetLabel(memory == Memory::kOrdinary ? "vs one read() into ordinary memory"
                                               : "vs one read() into a kept huge-page block (from 2 MiB)");
}

// ---- many small sets ------------------------------------------------------------------------------------

// A document of n sets of one 16-byte entry each, as a file image, and its keys in a shuffled order.
struct SmallSetsScene {
    explicit SmallSetsScene(int n) : n(n) {
        W_BelegFileBuffer buffer;
        uint8_t record[16] = {};
        for (int i = 0; i < n; ++i) {
            const W_LStringW key = W_LStringW(u"S") + MakeString(i);
            bench::Require(buffer.Insert(key, record, sizeof record, -1), "insert");
            keys.push_back(key);
            plainKeys.push_back(key.Str());
        }
        std::mt19937 random(12345);
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<W_LStringW> shuffledKeys;
        std::vector<std::u16string> shuffledPlain;
        for (int i : order) {
            shuffledKeys.push_back(keys[static_cast<size_t>(i)]);
            shuffledPlain.push_back(plainKeys[static_cast<size_t>(i)]);
        }
        lookups = std::move(shuffledKeys);
        plainLookups = std::move(shuffledPlain);
        W_ByteBlock block;
        W_Error error;
        bench::Require(buffer.WriteImage(block, size, true, error), "image");
        image = std::shared_ptr<uint8_t[]>(std::move(block));
    }
    int n;
    std::vector<W_LStringW> keys;
    std::vector<std::u16string> plainKeys;
    std::vector<W_LStringW> lookups;
    std::vector<std::u16string> plainLookups;
    std::shared_ptr<const uint8_t[]> image;
    size_t size = 0;
};

// Each set of a document just read looked up once by key, and its one entry by index; beside a hash map of
// the same keys, each looked up once. The maps are made outside the timing.
void BM_FirstLookupOfManySmallSets(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SmallSetsScene scene(n);
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            W_BelegFileBuffer buffer;
            W_Error error;
            bench::Require(buffer.ReadImage(scene.image, scene.size, true, error), "image read");
            int64_t total = 0;
            watch.Start();
            for (const W_LStringW& key : scene.lookups) {
                const W_BelegFileBufferSet* set = buffer.FindSet(key);
                const void* data = nullptr;
                total += set ? set->GetSet(data, -1) : 0;
            }
            watch.Stop();
            bench::Require(total == int64_t{16} * n, "every set found");
        },
        [&](bench::Stopwatch& watch) {
            std::unordered_map<std::u16string, std::pair<const uint8_t*, int>> map;
            for (const std::u16string& key : scene.plainKeys)
                map.emplace(key, std::make_pair(scene.image.get(), 16));
            int64_t total = 0;
            watch.Start();
            for (const std::u16string& key : scene.plainLookups) {
                auto it = map.find(key);
                total += it != map.end() ? it->second.second : 0;
            }
            watch.Stop();
            bench::Require(total == int64_t{16} * n, "every key found");
        });
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("vs std::unordered_map, each key once");
}

// ---- entries by index in large sets ---------------------------------------------------------------------

// n entries of 52 bytes in four sets, as a file image: a buffer read from it has no index yet.
struct IndexScene {
    explicit IndexScene(int n) {
        W_BelegFileBuffer buffer;
        uint8_t record[52] = {};
        for (int i = 0; i < n; ++i)
            buffer.Insert(kKeys[i % kSets], record, sizeof record, i / kSets + 1);
        W_ByteBlock block;
        W_Error error;
        bench::Require(buffer.WriteImage(block, size, true, error), "image");
        image = std::shared_ptr<uint8_t[]>(std::move(block));
    }
    static constexpr const char16_t* kKeys[kSets] = {u"KD", u"KF", u"KV", u"KX"};
    std::shared_ptr<const uint8_t[]> image;
    size_t size = 0;
};

// Every entry of every set, found by its index: linear in n when each lookup is constant time.
int64_t FindEveryEntry(const W_BelegFileBuffer& buffer, int n) {
    int64_t total = 0;
    for (const char16_t* key : IndexScene::kKeys) {
        const W_BelegFileBufferSet* set = buffer.FindSet(key);
        for (int i = 1; set && i <= n / kSets; ++i) {
            const void* data = nullptr;
            total += set->GetSet(data, i);
        }
    }
    return total;
}

void EntriesByIndex(benchmark::State& state, bool firstPass) {
    const int n = static_cast<int>(state.range(0));
    IndexScene scene(n);
    auto fresh = std::make_unique<W_BelegFileBuffer>();
    W_Error error;
    bench::Require(fresh->ReadImage(scene.image, scene.size, true, error), "image read");
    for (auto _ : state) {
        if (firstPass) {
            state.PauseTiming();
            fresh = std::make_unique<W_BelegFileBuffer>();
            bench::Require(fresh->ReadImage(scene.image, scene.size, true, error), "image read");
            state.ResumeTiming();
        }
        const int64_t total = FindEveryEntry(*fresh, n);
        bench::Require(total == static_cast<int64_t>(n) * 52, "every entry found");
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// The first pass over sets just read.
void BM_EntriesByIndexFirstPass(benchmark::State& state) {
    EntriesByIndex(state, true);
}

// Later passes.
void BM_EntriesByIndex(benchmark::State& state) {
    EntriesByIndex(state, false);
}

// Entry sizes of 64 bytes (where the cost per entry shows) and 1 KiB; records of 0.64, 6.4 and 64 MiB
// (the second argument in hundredths of a MiB).
void DocumentShapes(benchmark::internal::Benchmark* b) {
    for (int entrySize : {64, 1024})
        for (int hundredths : {64, 640, 6400})
            b->Args({entrySize, hundredths});
    b->ArgNames({"entry", "mib_x100"});
    b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

BENCHMARK(BM_DocumentWrite)->Apply(DocumentShapes);
BENCHMARK_CAPTURE(BM_DocumentRead, ordinary_memory, Memory::kOrdinary)->Apply(DocumentShapes);
BENCHMARK_CAPTURE(BM_DocumentRead, huge_pages, Memory::kHugePages)->Apply(DocumentShapes);
// A round at 10^6 sets takes seconds to set up (the read and the map): a fixed number of rounds there.
BENCHMARK(BM_FirstLookupOfManySmallSets)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(1.0);
BENCHMARK(BM_FirstLookupOfManySmallSets)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);
BENCHMARK(BM_EntriesByIndexFirstPass)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntriesByIndex)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
