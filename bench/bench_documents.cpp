// Document files: writing and reading a 64 MiB document next to writing and reading the same bytes plainly,
// and finding entries by index in large sets.
#include <benchmark/benchmark.h>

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
constexpr int kEntriesPerSet = 16384;
constexpr int kEntrySize = 1024;  // 4 * 16384 * 1 KiB = 64 MiB of records

// The settings singleton (for the key encoding) in a scratch environment, for the whole run.
struct Scene {
    Scene() {
        W_Error error;
        if (!W_V6Settings::InitInstance(error)) std::abort();
        folder = env.Root() / "bench";
        std::filesystem::create_directories(folder);
        std::vector<uint8_t> record(kEntrySize);
        for (int s = 0; s < kSets; ++s) {
            W_LStringW key = W_LStringW(u"K") + MakeString(s);
            for (int i = 0; i < kEntriesPerSet; ++i) {
                std::memset(record.data(), (s * 31 + i) & 0xff, record.size());
                buffer.Insert(key, record.data(), kEntrySize, i + 1);
            }
        }
        W_Error ignored;
        buffer.WriteImage(image, imageSize, W_V6Settings::Instance().IsTecUnicode(), ignored);
    }
    W_FileName Path(const char* name) const { return W_FileName(W_LStringW((folder / name).string())); }

    hxtest::Environment env;
    std::filesystem::path folder;
    W_BelegFileBuffer buffer;
    W_ByteBlock image;
    size_t imageSize = 0;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void WritePlain(const W_FileName& path, const uint8_t* bytes, size_t size, bool sync) {
    W_BinaryFile file;
    W_Error error;
    if (file.Open(W_FSPathName(path), W_File::modeWrite | W_File::modeCreateAlways, W_File::shareReadWrite,
                  error) != W_SUCCESS ||
        file.WriteData(bytes, size, error) != W_SUCCESS || file.Flush(error) != W_SUCCESS ||
        (sync && file.Sync(error) != W_SUCCESS))
        std::abort();
}

void BM_PlainWriteAndFlush(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("plain.bin");
    for (auto _ : state)
        WritePlain(path, scene.image.get(), scene.imageSize, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

void BM_PlainWriteAndSync(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("plain.bin");
    for (auto _ : state)
        WritePlain(path, scene.image.get(), scene.imageSize, true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

// The platform's durable replacement of a file (temporary file, sync, rename, folder sync) with the bytes
// ready: what a document write costs beyond assembling its image.
void BM_PlainAtomicReplace(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("atomic.bin");
    for (auto _ : state)
        if (W_WriteFileAtomically(path, scene.image.get(), scene.imageSize, NoError()) != W_SUCCESS)
            std::abort();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

void BM_DocumentWrite(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("doc.ang");
    for (auto _ : state)
        if (!scene.buffer.Write(path)) std::abort();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

void BM_PlainRead(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("doc.ang");
    if (!scene.buffer.Write(path)) std::abort();
    for (auto _ : state) {
        W_BinaryFile file;
        W_Error error;
        if (file.Open(W_FSPathName(path), W_File::modeRead | W_File::modeOpenExisting, W_File::shareNone,
                      error) != W_SUCCESS)
            std::abort();
        W_ByteBlock bytes = W_AllocateByteBlock(scene.imageSize);
        if (file.ReadDataExact(bytes.get(), scene.imageSize, error) != W_SUCCESS) std::abort();
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

void BM_DocumentRead(benchmark::State& state) {
    Scene& scene = TheScene();
    W_FileName path = scene.Path("doc.ang");
    if (!scene.buffer.Write(path)) std::abort();
    for (auto _ : state) {
        W_BelegFileBuffer buffer;
        if (!buffer.Read(path) || buffer.GetCount() != kSets) std::abort();
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.imageSize));
}

// Every entry of a set of n entries, found by its index: linear in n when each lookup is constant time.
void BM_EntriesByIndex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    W_BelegFileBuffer buffer;
    uint8_t record[52] = {};
    for (int i = 1; i <= n; ++i)
        buffer.Insert(u"KD", record, sizeof record, i);
    for (auto _ : state) {
        int64_t total = 0;
        for (int i = 1; i <= n; ++i) {
            const void* data = nullptr;
            total += buffer.GetSet(u"KD", data, i);
        }
        if (total != static_cast<int64_t>(n) * 52) std::abort();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_PlainWriteAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainAtomicReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DocumentRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EntriesByIndex)
    ->Arg(30000)
    ->Arg(60000)
    ->Arg(120000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
