// Text files: reading one line of 0.3 to 30 MB, and writing 10,000 to 1,000,000 lines, each in alternation
// with the plainest way to the same result: the file's bytes read in chunks of the same size with the line
// end found once and the line converted once, and the same lines converted and written with one call. Every
// line read is checked whole, every written file by its size and bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchScratch.h"
#include "wrl/WFile.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& name) {
    return bench::ScratchPath("textfile", name);
}

// A file holding one line of `length` bytes and its end, written and synced before the benchmark.
fs::path LongLineFile(int64_t length) {
    // The length is part of the name, so each size has its own file, and a later call for the same
    // size finds it and skips the writing.
    const fs::path path = PathOf("line" + std::to_string(length) + ".txt");
    if (!fs::exists(path)) {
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

// Whether `line` is the file's line: `length` times 'x'.
bool IsTheLine(const W_LStringW& line, int64_t length) {
    const std::u16string& units = line.Str();
    // Each 'x' is one byte in the file and one UTF-16 unit in the string, so a file made for
    // 300000 must give 300000 units. The length test is needed beside all_of, which is true for an
    // empty line too.
    return static_cast<int64_t>(units.size()) == length &&
           std::all_of(units.begin(), units.end(), [](char16_t c) { return c == u'x'; });
}

void BM_TextFileReadOneLongLine(benchmark::State& state) {
    const int64_t length = state.range(0);
    const fs::path path = LongLineFile(length);
    const W_FSPathName name(W_LStringW(path.string()));
    auto library = [&](bench::Stopwatch& watch) {
        watch.Start();
        // The string lives on the heap so that it can outlast the file object, be checked with the
        // watch stopped, and then be freed with the watch running again.
        auto line = std::make_unique<W_LStringW>();
        {
            // The inner block ends the file object's life before the watch stops, so its
            // destruction is part of the measured time.
            W_TextFile file;
            bench::Require(
                file.Open(name, W_File::modeRead | W_File::modeOpenExisting, 0, NoError()) == W_SUCCESS &&
                    file.ReadLine(*line, NoError()) == W_SUCCESS,
                "the line read");
        }
        watch.Stop();
        bench::Require(IsTheLine(*line, length), "the line read whole");
        watch.Start();
        line.reset();
        watch.Stop();
    };
    auto plain = [&](bench::Stopwatch& watch) {
        watch.Start();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes;
        char chunk[8192];
        // A failed open skips the loop, and a read error ends it just as the end of the file does.
        // Neither is tested here: the line end is the file's last byte, so bytes cut short hold
        // none and the check below fails.
        for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
        if (fd >= 0) ::close(fd);
        const void* end = std::memchr(bytes.data(), '\n', bytes.size());
        bench::Require(end != nullptr, "a line end");
        // The view stops before the '\n', so for the 300000 file it covers exactly 300000 bytes.
        auto line = std::make_unique<W_LStringW>(W_LStringW::FromUtf8(std::string_view(
            bytes.data(), static_cast<size_t>(static_cast<const char*>(end) - bytes.data()))));
        bytes = std::string();
        watch.Stop();
        bench::Require(IsTheLine(*line, length), "the plain line whole");
        watch.Start();
        line.reset();
        watch.Stop();
    };
    bench::Alternate(state, library, plain);
    // The line end is not counted in the bytes processed.
    state.SetBytesProcessed(state.iterations() * length);
}

W_LStringW LineText(int64_t i) {
    return W_LStringW("line ") + MakeString(static_cast<int>(i)) + u"\tsome text of a log entry";
}

// Whether the file at `path` holds exactly `expected`.
bool HoldsExactly(const fs::path& path, const std::string& expected) {
    std::error_code ec;
    // The size is compared first because the loop below reads no further than expected.size() and
    // would not notice extra bytes at the end.
    if (fs::file_size(path, ec) != expected.size() || ec) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes(expected.size(), '\0');
    size_t got = 0;
    // A read may return less than was asked for, so each one continues at `got`. End of file or an
    // error leaves `got` short, which the final comparison turns into false.
    for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    ::close(fd);
    return got == expected.size() && bytes == expected;
}

void BM_TextFileWriteLines(benchmark::State& state) {
    std::vector<W_LStringW> lines;
    std::string expected;
    // The lines and the expected bytes are built once, outside the timed lambdas, and both written
    // files are held against the same bytes: each line in UTF-8 followed by a single '\n'.
    for (int64_t i = 0; i < state.range(0); ++i) {
        lines.push_back(LineText(i));
        expected += lines.back().ToUtf8();
        expected += '\n';
    }
    const fs::path libraryPath = PathOf("written.txt");
    const fs::path plainPath = PathOf("written_plain.txt");
    const W_FSPathName name(W_LStringW(libraryPath.string()));
    auto library = [&](bench::Stopwatch& watch) {
        watch.Start();
        {
            W_TextFile file;
            W_Error error;
            bool ok = file.Open(name, W_File::modeWrite | W_File::modeCreateAlways, 0, error) == W_SUCCESS;
            // After the first failure `ok` stays false and the remaining lines are passed over
            // without a write.
            for (const W_LStringW& line : lines)
                ok = ok && file.WriteLine(line, error) == W_SUCCESS;
            // Close is part of the condition, so an error it returns fails the run as a failed
            // WriteLine does.
            bench::Require(ok && file.Close(error) == W_SUCCESS, "the lines written");
        }
        watch.Stop();
        bench::Require(HoldsExactly(libraryPath, expected), "the written file's size and bytes");
    };
    auto plain = [&](bench::Stopwatch& watch) {
        watch.Start();
        {
            // The buffer belongs to the inner block, so building it, writing it and freeing it are
            // all timed.
            std::string bytes;
            for (const W_LStringW& line : lines) {
                bytes += line.ToUtf8();
                bytes += '\n';
            }
            int fd = ::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            // A short write counts as a failure and is not continued, which keeps this way to one
            // call.
            bool ok =
                fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            if (fd >= 0) ::close(fd);
            bench::Require(ok, "the plain lines written");
        }
        watch.Stop();
        bench::Require(HoldsExactly(plainPath, expected), "the plain file's size and bytes");
    };
    bench::Alternate(state, library, plain);
    // The files go only after the last round, as each round writes to the same two paths.
    bench::SyncAndRemove(libraryPath);
    bench::SyncAndRemove(plainPath);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Manual time makes the reported figure the one handed to the benchmark state, so the checks done
// while the watch is stopped stay out of it.
BENCHMARK(BM_TextFileReadOneLongLine)
    ->Arg(300000)
    ->Arg(3000000)
    ->Arg(30000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The multiplier of 10 gives three sizes: 10000, 100000 and 1000000 lines.
BENCHMARK(BM_TextFileWriteLines)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
