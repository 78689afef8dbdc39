// One technical call end to end along the main road (the agent's Init with its temporary folder, the
// construction call through the server chain and the module-server bus, the answer into the call parameters,
// Save, the position document written and read, the sketch evaluated), beside its floor: the same file-system
// work done with plain system calls (the temporary folder emptied in place, the document's durable replace
// and its read) plus the bus's XML copies of the same trees. The ratio is taken as CPU time (the process's,
// kernel included) and as wall time, and the wall time also against the plain file work alone. A small
// construction and a large one (many records, a long sketch).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchScene.h"
#include "bench/BenchScratch.h"
#include "testing/MainRoad.h"
#include "wrl/WExchangeXml.h"

namespace {

hxtest::ConstructionSize SizeOf(int64_t arg) {
    // Large: 400 more KD records of 256 bytes (a document of about 120 KiB) and a sketch of 1000 lines.
    if (arg == 0) return {};
    return {400, 256, 1000};
}

// The road of one size, its trees on the bus and its document's bytes, each taken from one call of the
// library before the rounds.
class Scene {
  public:
    explicit Scene(int64_t arg) : arg_(arg), road_(false, SizeOf(arg)) {
        bench::Require(road_.Ready(), "the main road could not be set up");
        std::string failure;
        // The first call also asks the dispatcher once per server; the trees are taken from a later call,
        // which carries what every call of the rounds carries.
        bench::Require(road_.Run(failure), "the main road's first call");
        road_.KeepBusTrees(true);
        const bool ran = road_.Run(failure);
        road_.KeepBusTrees(false);
        if (!ran) std::fprintf(stderr, "%s\n", failure.c_str());
        bench::Require(ran && !road_.BusTrees().empty(), "the main road's second call");
        for (const auto& tree : road_.BusTrees())
            trees_.push_back(tree->CreateClassCopy());
        document_ = hxtest::Environment::ReadFile(road_.DocumentFile());
        bench::Require(!document_.empty(), "the document was written");
        temp_ = road_.TempFolder().string();
        plainDocument_ = (road_.DocumentFile().parent_path() / "plain.ang").string();
        plainTemp_ = plainDocument_ + ".tmp";
        folder_ = road_.DocumentFile().parent_path().string();
    }

    int64_t Arg() const { return arg_; }

    // The library's side: the host's item is made before the timing, the result checked outside it.
    void Library(bench::Stopwatch& watch) {
        road_.Prepare();
        std::string failure;
        watch.Start();
        const bool called = road_.Call(failure);
        watch.Stop();
        const bool whole = called && road_.Check(failure);
        if (!whole) std::fprintf(stderr, "%s\n", failure.c_str());
        bench::Require(whole, "the technical call");
        watch.Start();
        road_.Release();
        watch.Stop();
    }

    // The plain file work: what the call does to files, by the plainest system calls.
    void PlainFiles(bench::Stopwatch& watch) {
        watch.Start();
        // The temporary folder emptied in place: its files removed, its "ang" folder kept and emptied.
        int tfd = ::open(temp_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bench::Require(tfd >= 0, "temporary folder opened");
        DIR* dir = ::fdopendir(tfd);
        bench::Require(dir != nullptr, "temporary folder listed");
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            if (e->d_type == DT_DIR && std::strcmp(e->d_name, "ang") == 0) {
                int afd = ::openat(tfd, "ang", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                DIR* ang = afd >= 0 ? ::fdopendir(afd) : nullptr;
                bench::Require(ang != nullptr, "\"ang\" folder listed");
                while (dirent* a = ::readdir(ang))
                    if (std::strcmp(a->d_name, ".") != 0 && std::strcmp(a->d_name, "..") != 0)
                        bench::Require(::unlinkat(afd, a->d_name, 0) == 0, "file in \"ang\" removed");
                ::closedir(ang);
            } else {
                bench::Require(::unlinkat(tfd, e->d_name, e->d_type == DT_DIR ? AT_REMOVEDIR : 0) == 0,
                               "file in the temporary folder removed");
            }
        }
        ::closedir(dir);

        // The document's durable replace: written beside, synced, renamed over, the folder synced.
        int fd = ::open(plainTemp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bench::Require(fd >= 0, "document's temporary file opened");
        bench::Require(
            ::write(fd, document_.data(), document_.size()) == static_cast<ssize_t>(document_.size()),
            "document written");
        bench::Require(::fsync(fd) == 0, "document synced");
        ::close(fd);
        bench::Require(::rename(plainTemp_.c_str(), plainDocument_.c_str()) == 0, "document renamed");
        int dfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bench::Require(dfd >= 0 && ::fsync(dfd) == 0, "document's folder synced");
        ::close(dfd);

        // The document read whole into ordinary memory.
        fd = ::open(plainDocument_.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        bench::Require(fd >= 0 && ::fstat(fd, &st) == 0, "document opened for reading");
        auto bytes = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(st.st_size));
        ssize_t got = ::read(fd, bytes.get(), static_cast<size_t>(st.st_size));
        ::close(fd);
        watch.Stop();
        bench::Require(got == static_cast<ssize_t>(document_.size()) &&
                           std::memcmp(bytes.get(), document_.data(), document_.size()) == 0,
                       "document read back");
        watch.Start();
        bytes.reset();
        watch.Stop();
    }

    // The bus's XML copies of the call's trees, as the bus makes them: each written to XML, parsed back and
    // freed.
    void XmlCopies(bench::Stopwatch& watch) {
        for (const auto& tree : trees_) {
            watch.Start();
            W_Error error;
            std::unique_ptr<W_ExchangeItem> copy = WExchangeItemCopyThroughXml(*tree, error);
            watch.Stop();
            const W_ExchangeItemClass* root = copy ? copy->GetExchangeItemClass() : nullptr;
            bench::Require(root != nullptr && root->GetCount() == tree->GetCount(), "an XML copy read back");
            watch.Start();
            copy.reset();
            watch.Stop();
        }
    }

    void Floor(bench::Stopwatch& watch) {
        PlainFiles(watch);
        XmlCopies(watch);
    }

  private:
    int64_t arg_;
    hxtest::MainRoad road_;
    std::vector<std::unique_ptr<W_ExchangeItemClass>> trees_;
    std::string document_;
    std::string temp_;
    std::string plainDocument_;
    std::string plainTemp_;
    std::string folder_;
};

void Label(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "small construction" : "large construction");
}

// The call in alternation with `baseline`, a side of the scene, by `clock`.
void CallBeside(benchmark::State& state, void (Scene::*baseline)(bench::Stopwatch&), bench::Clock clock) {
    Scene& scene = bench::OneScene<Scene>::For(state.range(0));
    bench::Alternate(
        state, [&](bench::Stopwatch& w) { scene.Library(w); },
        [&](bench::Stopwatch& w) { (scene.*baseline)(w); }, clock);
    Label(state);
}

// CPU time of the call against its floor (plain file work and the bus's XML copies).
void BM_TechnicalCallCpuVsFloor(benchmark::State& state) {
    CallBeside(state, &Scene::Floor, bench::Clock::kCpu);
}

// Wall time of the call against the same floor.
void BM_TechnicalCallWallVsFloor(benchmark::State& state) {
    CallBeside(state, &Scene::Floor, bench::Clock::kWall);
}

// Wall time of the call against the plain file work alone.
void BM_TechnicalCallWallVsFiles(benchmark::State& state) {
    CallBeside(state, &Scene::PlainFiles, bench::Clock::kWall);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TechnicalCallCpuVsFloor)->Apply(Sizes);
BENCHMARK(BM_TechnicalCallWallVsFloor)->Apply(Sizes);
BENCHMARK(BM_TechnicalCallWallVsFiles)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // The road's folders go where the scratch files of the benchmarks go.
    ::setenv("TMPDIR", bench::ScratchRoot().c_str(), 1);
    return bench::OneScene<Scene>::Main(argc, argv);
}
