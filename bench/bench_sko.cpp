// SKO buffers of 1,000 to 1,000,000 records of every kind, 8-bit and Unicode: decoded into a drawing and
// dumped as text, next to the plain costs of the same work: a loop that only decodes every record's fields,
// and the dump's bytes written with the same durable steps the dump takes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/BenchScratch.h"
#include "sko/WSKORecords.h"
#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WFile.h"

namespace fs = std::filesystem;

namespace {

// One window block of 25 records: every record kind, groups, a fill with a hatching, every drawing action
// the builder draws, texts and a dimension line with its text.
void AddBlock(SkoRecordBuilder& b, int i) {
    // The shift o runs from 0 to 99 and then starts again, so coordinates stay in the same small
    // range however many blocks are built. Block 250 gets o = 50, the same geometry as block 50.
    float o = static_cast<float>(i % 100);
    b.Vermassung(o, o, 1000, 1200);
    b.Group(101, 0, W_ColorValue(0, 0, 0));
    // The second argument matches the number of outline records drawn next: four lines here, one
    // Rect for the fill below. Keep the two in step when the outline changes.
    b.Fill(100, 4, W_ColorValue(0, 0, 0), W_ColorValue(230, 230, 230));
    // The four lines form a closed outline, each starting where the one before ended. With o = 5
    // it goes (5,5), (1005,5), (1005,1205), (5,1205) and back to (5,5).
    b.Line(o, o, o + 1000, o)
        .Line(o + 1000, o, o + 1000, o + 1200)
        .Line(o + 1000, o + 1200, o, o + 1200)
        .Line(o, o + 1200, o, o);
    b.Fill(230, 1).Rect(o + 100, o + 100, o + 900, o + 1100);
    b.HatchStart()
        .Line(o + 100, o + 1100, o + 500, o + 100)
        .Line(o + 300, o + 1100, o + 700, o + 100)
        .HatchEnd();
    b.Group(151).Circle(o + 95, o + 600, 10).Triangle(o, o, o + 10, o, o, o + 10);
    b.Group(200).Arc(o + 500, o + 600, 300, 150, 210, 0, 2);
    b.Group(300).Text(o + 400, o + 1180, "Fenster 1");
    // The text repeats the length of its dimension line, here from o to o + 1000, and 1200 for the
    // upright one below.
    b.Group(991).DimLine(o, o + 1200, o + 1000, o + 1200, 1, 0).TextRecord(5, "1000");
    b.Group(992).DimLine(o, o, o, o + 1200, 1, 90).TextRecord(5, "1200");
}

// The buffer of at least `records` records, built once per variant and size.
const SkoRecordBuilder& Buffer(bool unicode, int64_t records) {
    // Benchmarks of the same variant and size share one buffer, so their times refer to identical
    // bytes, and repeated calls by the library do not build it again. The returned reference holds
    // until the process ends. Nothing locks the map, so this relies on the benchmarks being
    // registered without threads.
    static std::map<std::pair<bool, int64_t>, std::unique_ptr<SkoRecordBuilder>> buffers;
    auto& b = buffers[{unicode, records}];
    if (!b) {
        b = std::make_unique<SkoRecordBuilder>(unicode);
        // The count is tested only between whole blocks, so the buffer may end up with more than
        // `records` records. Callers therefore take the real number from Count().
        for (int i = 0; b->Count() < records; ++i)
            AddBlock(*b, i);
    }
    return *b;
}

const fs::path& DumpPath() {
    // Both dump benchmarks and both plain writers use this one path in both variants, so they have
    // to run one after another.
    static const fs::path path = bench::ScratchPath("sko", "dump.txt");
    return path;
}

void Finish(benchmark::State& state, const SkoRecordBuilder& b) {
    // Rates and the complexity fit use the records really in the buffer, not the requested size,
    // which the last block may have passed. Ten iterations over 1,000 records count as 10,000
    // items.
    state.SetItemsProcessed(state.iterations() * b.Count());
    state.SetComplexityN(b.Count());
    state.counters["records"] = b.Count();
}

// The plain loop: every record's fields decoded, nothing built.
void ReadFields(benchmark::State& state, bool unicode) {
    // Fetched before the loop, so building the buffer is not part of the measured time.
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    const int length = b.RecordLength();
    for (auto _ : state) {
        // Each branch adds something it decoded to this sum, which goes to DoNotOptimize after the
        // pass. Without that use the compiler could drop the decoding and the loop would measure
        // nothing.
        double sum = 0;
        for (int i = 0; i < b.Count(); ++i) {
            // The cast makes the multiplication run in size_t instead of int. Record i starts at i
            // times the record length of this variant.
            const uint8_t* r = b.Data() + static_cast<size_t>(i) * length;
            switch (SKO::RecordKindOf(r)) {
                case SKO::kVermassung: {
                    TSKOSatzArtVermassung v;
                    v.Decode(r);
                    sum += v.x + v.width;
                    break;
                }
                case SKO::kFuellung: {
                    TSKOSatzArtProfilFuellung f;
                    f.Decode(r);
                    sum += f.anzahlSaetze;
                    break;
                }
                case SKO::kGruppe: {
                    TSKOSatzArtGruppe g;
                    g.Decode(r);
                    sum += g.typ;
                    break;
                }
                case SKO::kDrawAction: {
                    TSKODrawAction a;
                    a.Decode(r);
                    sum += a.x1 + a.y2 + a.radius;
                    break;
                }
                // Every kind without a case of its own is decoded as a text action, so a new kind
                // added to AddBlock needs its own case here.
                default: {
                    TSKOTextAction t;
                    t.Decode(r);
                    sum += t.x;
                    // Only this sub-kind has its string read as well. The reader must fit the
                    // buffer's variant, and taking the length keeps the string from being unused.
                    if (t.sub == SKO::kText)
                        sum += unicode ? SKO::ReadTextW(r).GetLength() : SKO::ReadTextA(r).GetLength();
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, b);
}

// The template parameter is the type of the factory, not of the decoder. Each iteration asks the
// factory for a new decoder and fills a new drawing, so creating and destroying both belongs to
// the measured time.
template <class Decoder>
void DecodeToDrawing(benchmark::State& state, bool unicode, Decoder&& makeDecoder) {
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    for (auto _ : state) {
        W_Drawing drawing;
        auto decoder = makeDecoder();
        // An empty drawing counts as a failure too, since a decoder that skipped every record
        // would otherwise look very fast. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (!decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr) ||
            drawing.GetCount() == 0) {
            state.SkipWithError("decoding failed or made no objects");
            break;
        }
        benchmark::DoNotOptimize(drawing.GetCount());
    }
    Finish(state, b);
}

// The dump of the buffer into a text file; the file must hold one line per record.
template <class Dump>
void DumpToFile(benchmark::State& state, bool unicode, Dump dump) {
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    const fs::path& path = DumpPath();
    // The path is converted once, outside the measured loop.
    const W_FileName output(W_LStringW(path.string()));
    for (auto _ : state) {
        dump(b.Data(), b.Size(), output);
        std::error_code ec;
        // For a missing file file_size returns the largest value, not 0, and sets ec, so both have
        // to be tested.
        if (fs::file_size(path, ec) == 0 || ec) {
            state.SkipWithError("the dump wrote nothing");
            break;
        }
    }
    // Counted after the loop, outside the measured time, on the file the last iteration left. This
    // also shows that each dump replaces the file: three iterations that appended would leave
    // three times the lines.
    std::ifstream in(path, std::ios::binary);
    int64_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    if (lines != b.Count()) state.SkipWithError("the dump does not hold one line per record");
    bench::SyncAndRemove(path);
    Finish(state, b);
}

// The plainest way to the same file with the same durable steps as the dump: the dump's bytes, made once,
// written to a file beside the target with one call, synced, renamed over the target, the folder synced.
void WriteDumpBytesPlainly(benchmark::State& state, bool unicode) {
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    const fs::path& path = DumpPath();
    // The temporary file sits in the target's folder because rename works only within one file
    // system.
    const fs::path temp = path.string() + ".tmp";
    const W_FileName output(W_LStringW(path.string()));
    // One real dump supplies the bytes, so the plain writer puts out exactly what the dump of the
    // same variant does.
    if (unicode)
        ISKODecoder_Unicode::DoDump(b.Data(), b.Size(), output);
    else
        ISKODecoder::DoDump(b.Data(), b.Size(), output);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // An error set before the loop makes the loop run zero times, so no empty writes are measured.
    if (bytes.empty()) state.SkipWithError("the dump wrote nothing");
    for (auto _ : state) {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A short write counts as a failure and is not continued. The sync comes before the
        // rename, so the target name never refers to data that has not been synced.
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
        // Syncing the file does not cover its directory entry. The folder is synced as well so
        // that the rename itself is durable.
        int dfd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
        if (dfd >= 0) ::close(dfd);
        if (!ok) {
            state.SkipWithError("plain write failed");
            break;
        }
    }
    bench::SyncAndRemove(path);
    Finish(state, b);
}

void BM_SkoReadFields(benchmark::State& state) {
    ReadFields(state, false);
}
void BM_SkoReadFieldsUnicode(benchmark::State& state) {
    ReadFields(state, true);
}
void BM_SkoDecodeToDrawing(benchmark::State& state) {
    DecodeToDrawing(state, false, [] { return W_SKO_To_Drawing_Decoder(ISKODecoder::W_Options()); });
}
void BM_SkoDecodeToDrawingUnicode(benchmark::State& state) {
    DecodeToDrawing(state, true, [] {
        return W_SKO_To_Drawing_Decoder_Unicode(ISKODecoder_Unicode::W_Options(), nullptr, false);
    });
}
void BM_SkoDump(benchmark::State& state) {
    DumpToFile(state, false, [](const unsigned char* buffer, int length, const W_FileName& output) {
        ISKODecoder::DoDump(buffer, length, output);
    });
}
void BM_SkoDumpUnicode(benchmark::State& state) {
    DumpToFile(state, true, [](const unsigned char* buffer, int length, const W_FileName& output) {
        ISKODecoder_Unicode::DoDump(buffer, length, output);
    });
}
void BM_SkoDumpBytesPlainSynced(benchmark::State& state) {
    WriteDumpBytesPlainly(state, false);
}
void BM_SkoDumpBytesPlainSyncedUnicode(benchmark::State& state) {
    WriteDumpBytesPlainly(state, true);
}

// Gives the sizes 1,000, 10,000, 100,000 and 1,000,000. The linear fit takes its N from Finish, so
// a benchmark using these sizes has to call it.
void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

}  // namespace

// Within each variant the plain field loop stands before the decoder and the dump before its plain
// writer, which puts the figures to compare close together in the report.
BENCHMARK(BM_SkoReadFields)->Apply(Sizes);
BENCHMARK(BM_SkoDecodeToDrawing)->Apply(Sizes);
BENCHMARK(BM_SkoDump)->Apply(Sizes);
BENCHMARK(BM_SkoDumpBytesPlainSynced)->Apply(Sizes);
BENCHMARK(BM_SkoReadFieldsUnicode)->Apply(Sizes);
BENCHMARK(BM_SkoDecodeToDrawingUnicode)->Apply(Sizes);
BENCHMARK(BM_SkoDumpUnicode)->Apply(Sizes);
BENCHMARK(BM_SkoDumpBytesPlainSyncedUnicode)->Apply(Sizes);
BENCHMARK_MAIN();
