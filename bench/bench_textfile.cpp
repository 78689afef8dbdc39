// Text files: reading one line of 0.3 to 30 MB, and writing 10,000 to 1,000,000 lines, next to the plainest
// way to the same result: the file's bytes read in chunks of the same size with the line end found once and
// the line converted once, and the same lines converted and written with one call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchScratch.h"
#include "wrl/WFile.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& name) {
    return bench::ScratchPath("textfile", name);
}

// A file holding one line of `length` bytes and its end, written and synced before the benchmark.
fs::path LongLineFile(int64_t length) {
    // The length is part of the name, so each size has its own file, which the library's reader
    // and the plain one share.
    const fs::path path = PathOf("line" + std::to_string(length) + ".txt");
    // A file already there is used without looking into it. Whoever changes the content written
    // below must also change the name or remove the old files.
    if (!fs::exists(path)) {
        // One ASCII byte becomes one character, so the decoded line has exactly `length`
        // characters. The length check in the read benchmark depends on this.
        std::string bytes(static_cast<size_t>(length), 'x');
        bytes += '\n';
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::fsync(fd);
        ::close(fd);
    }
    return path;
}

void BM_TextFileReadOneLongLine(benchmark::State& state) {
    const fs::path path = LongLineFile(state.range(0));
    const W_FSPathName name(W_LStringW(path.string()));
    for (auto _ : state) {
        W_TextFile file;
        W_LStringW line;
        // The file is read only if opening succeeded. The expected length leaves out the line end:
        // a file of 300,001 bytes must give a line of 300,000 characters.
        if (file.Open(name, W_File::modeRead | W_File::modeOpenExisting, 0, NoError()) != W_SUCCESS ||
            file.ReadLine(line, NoError()) != W_SUCCESS || line.GetLength() != state.range(0)) {
            state.SkipWithError("reading the line failed");
            break;
        }
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_TextFileReadOneLongLinePlain(benchmark::State& state) {
    const fs::path path = LongLineFile(state.range(0));
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes;
        char chunk[8192];
        // Ends at the end of the file or on a read error. If opening failed, nothing is read and
        // the missing line end below reports it.
        for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
        if (fd >= 0) ::close(fd);
        const void* end = std::memchr(bytes.data(), '\n', bytes.size());
        if (!end) {
            state.SkipWithError("no line end");
            break;
        }
        // The distance from the start to the line end is the line's length without the '\n'. The
        // view copies nothing, so the conversion is the only further pass over the text.
        W_LStringW line = W_LStringW::FromUtf8(std::string_view(
            bytes.data(), static_cast<size_t>(static_cast<const char*>(end) - bytes.data())));
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

W_LStringW LineText(int64_t i) {
    return W_LStringW("line ") + MakeString(static_cast<int>(i)) + u"\tsome text of a log entry";
}

void BM_TextFileWriteLines(benchmark::State& state) {
    // The lines are made before the loop, so only converting and writing them is measured.
    std::vector<W_LStringW> lines;
    for (int64_t i = 0; i < state.range(0); ++i)
        lines.push_back(LineText(i));
    const fs::path path = PathOf("written.txt");
    const W_FSPathName name(W_LStringW(path.string()));
    for (auto _ : state) {
        W_TextFile file;
        W_Error error;
        bool ok = file.Open(name, W_File::modeWrite | W_File::modeCreateAlways, 0, error) == W_SUCCESS;
        // After the first failure `ok` stays false and the remaining lines are skipped.
        for (const W_LStringW& line : lines)
            ok = ok && file.WriteLine(line, error) == W_SUCCESS;
        // Close is called and tested here instead of being left to the destructor, so an error
        // reported only on closing fails the benchmark too.
        if (!ok || file.Close(error) != W_SUCCESS) {
            state.SkipWithError("writing failed");
            break;
        }
    }
    bench::SyncAndRemove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_TextFileWriteLinesPlain(benchmark::State& state) {
    std::vector<W_LStringW> lines;
    for (int64_t i = 0; i < state.range(0); ++i)
        lines.push_back(LineText(i));
    const fs::path path = PathOf("written.txt");
    for (auto _ : state) {
        // The text is converted and joined anew in every iteration, because the conversion is part
        // of the work being compared.
        std::string bytes;
        for (const W_LStringW& line : lines) {
            bytes += line.ToUtf8();
            bytes += '\n';
        }
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // The single call has to take all bytes, and a short write counts as a failure. There is
        // no sync inside the loop.
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) ::close(fd);
        if (!ok) {
            state.SkipWithError("writing failed");
            break;
        }
    }
    bench::SyncAndRemove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

}  // namespace

// The sizes are listed singly because Range with a multiplier of 10 fills in powers of ten: from
// 300,000 to 30,000,000 it would add 1,000,000 and 10,000,000 and leave out 3,000,000.
BENCHMARK(BM_TextFileReadOneLongLine)
    ->Arg(300000)
    ->Arg(3000000)
    ->Arg(30000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TextFileReadOneLongLinePlain)
    ->Arg(300000)
    ->Arg(3000000)
    ->Arg(30000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// Gives 10,000, 100,000 and 1,000,000 lines. The plain writer below needs the same sizes for the
// figures to be comparable.
BENCHMARK(BM_TextFileWriteLines)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TextFileWriteLinesPlain)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_MAIN();
