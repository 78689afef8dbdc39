// Document files: writing and reading a 64 MiB document next to the same bytes written and read plainly,
// and finding entries by index in large sets.
//
// The write's baseline is the plain durable replacement of a file (temporary file, write, fsync, rename,
// folder fsync), done here with the system calls themselves so that it shares no code with what it is
// compared with; a write without any sync is a second, lower line. Every benchmark that writes leaves its
// file synced, so no benchmark pays for the dirty pages of the one before. The "Beside" lines run an
// operation and its baseline in turn and report the ratio of their times, which holds up under load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "documents/WBelegFileBuffer.h"
#include "settings/W6erSettings.h"
#include "testing/SettingsFixture.h"
#include "wrl/WFile.h"
#include "wrl/WMemory.h"

namespace {

constexpr int kSets = 4;
constexpr size_t kDocumentBytes = 64u << 20;  // of records, for every entry size

// A document of 64 MiB of records of one size in four sets, its file image and a scratch folder, made
// once per entry size for the whole run (with the settings singleton, which decides the key encoding).
struct Scene {
    explicit Scene(int entrySize) {
        folder = Env().Root() / ("bench" + std::to_string(entrySize));
        std::filesystem::create_directories(folder);
        const int perSet = static_cast<int>(kDocumentBytes / kSets / static_cast<size_t>(entrySize));
        std::vector<uint8_t> record(static_cast<size_t>(entrySize));
        for (int s = 0; s < kSets; ++s) {
            W_LStringW key = W_LStringW(u"K") + MakeString(s);
            for (int i = 0; i < perSet; ++i) {
                std::memset(record.data(), (s * 31 + i) & 0xff, record.size());
                buffer.Insert(key, record.data(), entrySize, i + 1);
            }
        }
        W_Error error;
        if (!buffer.WriteImage(image, imageSize, W_V6Settings::Instance().IsTecUnicode(), error))
            std::abort();
    }
    static hxtest::Environment& Env() {
        static hxtest::Environment env;
        static bool settings = [] {
            W_Error error;
            return W_V6Settings::InitInstance(error);
        }();
        if (!settings) std::abort();
        return env;
    }
    W_FileName Path(const char* name) const { return W_FileName(W_LStringW((folder / name).string())); }
    std::string NativePath(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    W_BelegFileBuffer buffer;
    W_ByteBlock image;
    size_t imageSize = 0;
};

Scene& TheScene(int entrySize) {
    static std::vector<std::unique_ptr<Scene>> scenes;
    for (auto& scene : scenes)
        if (scene->folder.filename() == "bench" + std::to_string(entrySize)) return *scene;
    scenes.push_back(std::make_unique<Scene>(entrySize));
    return *scenes.back();
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The plain durable replacement: what a document write must do at least, with its bytes ready.
bool PlainAtomicReplace(const std::string& path, const std::string& folder, const uint8_t* bytes,
                        size_t size) {
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, size) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) return false;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = ::fsync(dir) == 0;
    return ::close(dir) == 0 && ok;
}

bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The document file read into one block with one call, as the document's read does first.
bool PlainRead(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    W_ByteBlock bytes = W_AllocateByteBlock(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.get() + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.get());
    return done == size;
}

// Read, parsed and released, as a host reads a document.
bool DocumentRead(W_FileName& path) {
    W_BelegFileBuffer buffer;
    const bool ok = buffer.Read(path) && buffer.GetCount() == kSets;
    benchmark::DoNotOptimize(buffer);
    return ok;
}

// Runs `operation` on every iteration; false from it ends the run as failed.
template <class Operation>
void Repeat(benchmark::State& state, const Scene& scene, const char* failure, Operation operation) {
    for (auto _ : state)
        if (!operation()) {
            state.SkipWithError(failure);
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

// The operation and its baseline in turn, iteration by iteration, so that both see the same load of the
// machine. The time reported is the operation's; "ratio" is its time over the baseline's.
template <class Baseline, class Operation>
void Alternate(benchmark::State& state, const Scene& scene, Baseline baseline, Operation operation) {
    using Clock = std::chrono::steady_clock;
    double baseSeconds = 0;
    double operationSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const bool baseOk = baseline();
        const Clock::time_point t1 = Clock::now();
        const bool ok = operation();
        const Clock::time_point t2 = Clock::now();
        if (!baseOk || !ok) {
            state.SkipWithError("an operation failed");
            break;
        }
        baseSeconds += std::chrono::duration<double>(t1 - t0).count();
        operationSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["ratio"] = baseSeconds > 0 ? operationSeconds / baseSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

Scene& SceneOf(const benchmark::State& state) {
    return TheScene(static_cast<int>(state.range(0)));
}

void BM_PlainAtomicReplace(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    const std::string path = scene.NativePath("plain.ang");
    Repeat(state, scene, "plain atomic replace failed", [&] {
        return PlainAtomicReplace(path, scene.folder.string(), scene.image.get(), scene.imageSize);
    });
    state.SetLabel("baseline: temporary file, write, fsync, rename, folder fsync");
}

void BM_DocumentWrite(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    W_FileName path = scene.Path("doc.ang");
    Repeat(state, scene, "document write failed", [&] { return scene.buffer.Write(path); });
}

// The same bytes written in place with no sync at all: cheaper than any durable write; the file is synced
// after the timed loop so that its dirty pages do not fall on the next benchmark.
void BM_PlainWriteWithoutSync(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    const std::string path = scene.NativePath("nosync.ang");
    Repeat(state, scene, "plain write failed", [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && WriteAll(fd, scene.image.get(), scene.imageSize);
        return fd >= 0 && ::close(fd) == 0 && ok;
    });
    if (!SyncFile(path)) state.SkipWithError("sync after the loop failed");
    state.SetLabel("no sync: not durable");
}

void BM_DocumentWriteBesidePlainAtomicReplace(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    const std::string plain = scene.NativePath("plain.ang");
    W_FileName path = scene.Path("doc.ang");
    Alternate(
        state, scene,
        [&] { return PlainAtomicReplace(plain, scene.folder.string(), scene.image.get(), scene.imageSize); },
        [&] { return scene.buffer.Write(path); });
}

void BM_PlainRead(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    W_FileName path = scene.Path("read.ang");
    if (!scene.buffer.Write(path)) state.SkipWithError("document write failed");
    const std::string native = scene.NativePath("read.ang");
    Repeat(state, scene, "plain read failed", [&] { return PlainRead(native, scene.imageSize); });
    state.SetLabel("baseline: one read into one block");
}

void BM_DocumentRead(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    W_FileName path = scene.Path("read.ang");
    if (!scene.buffer.Write(path)) state.SkipWithError("document write failed");
    Repeat(state, scene, "document read failed", [&] { return DocumentRead(path); });
}

void BM_DocumentReadBesidePlainRead(benchmark::State& state) {
    Scene& scene = SceneOf(state);
    W_FileName path = scene.Path("read.ang");
    if (!scene.buffer.Write(path)) state.SkipWithError("document write failed");
    const std::string native = scene.NativePath("read.ang");
    Alternate(
        state, scene, [&] { return PlainRead(native, scene.imageSize); }, [&] { return DocumentRead(path); });
}

// n entries of 52 bytes in four sets, as a file image: a buffer read from it has no index yet.
struct IndexScene {
    explicit IndexScene(int n) {
        W_BelegFileBuffer buffer;
        uint8_t record[52] = {};
        for (int i = 0; i < n; ++i)
            buffer.Insert(kKeys[i % kSets], record, sizeof record, i / kSets + 1);
        W_ByteBlock block;
        W_Error error;
        if (!buffer.WriteImage(block, size, true, error)) std::abort();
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
    if (!fresh->ReadImage(scene.image, scene.size, true, error)) state.SkipWithError("image not read");
    for (auto _ : state) {
        if (firstPass) {
            state.PauseTiming();
            fresh = std::make_unique<W_BelegFileBuffer>();
            const bool read = fresh->ReadImage(scene.image, scene.size, true, error);
            state.ResumeTiming();
            if (!read) {
                state.SkipWithError("image not read");
                break;
            }
        }
        const int64_t total = FindEveryEntry(*fresh, n);
        if (total != static_cast<int64_t>(n) * 52) {
            state.SkipWithError("an entry was not found");
            break;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// The first pass over sets just read: it builds each set's index.
void BM_EntriesByIndexFirstPass(benchmark::State& state) {
    EntriesByIndex(state, true);
}

// Later passes: the index is there.
void BM_EntriesByIndex(benchmark::State& state) {
    EntriesByIndex(state, false);
}

// Entry sizes: small records (where the cost per entry shows) and 1 KiB ones.
#define HX_ENTRY_SIZES ->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PlainAtomicReplace) HX_ENTRY_SIZES->UseRealTime();
BENCHMARK(BM_DocumentWrite) HX_ENTRY_SIZES->UseRealTime();
BENCHMARK(BM_PlainWriteWithoutSync) HX_ENTRY_SIZES->UseRealTime();
BENCHMARK(BM_PlainRead) HX_ENTRY_SIZES->UseRealTime();
BENCHMARK(BM_DocumentRead) HX_ENTRY_SIZES->UseRealTime();
BENCHMARK(BM_DocumentWriteBesidePlainAtomicReplace) HX_ENTRY_SIZES->UseManualTime();
BENCHMARK(BM_DocumentReadBesidePlainRead) HX_ENTRY_SIZES->UseManualTime();
#undef HX_ENTRY_SIZES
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
