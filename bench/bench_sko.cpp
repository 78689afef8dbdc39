// SKO buffers of 10^4, 10^5 and 10^6 records of every kind, 8-bit and Unicode, decoded into a drawing and
// dumped as text, each in alternation with the plain cost of the same work: a loop that reads every field of
// every record straight from the bytes, and the dump's bytes written with the same durable steps the dump
// takes. The figure of each benchmark is the median of the per-round ratios library / baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchScratch.h"
#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "testing/SkoRecordBuilder.h"
#include "wrl/WFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBlockRecords = 25;
// What one block makes in a drawing: eight groups at the top (the frame group is empty and removed), below
// them 18 elements counted with the fills' clipping paths (the frame fill's 4 lines twice, the infill's
// rectangle twice, the hatching's copied outline and its line, circle, triangle, arc, text, 2 dimensionings).
constexpr int64_t kTopObjectsPerBlock = 8;
constexpr int64_t kObjectsPerBlock = 26;

// One window block of 25 records: every record kind, groups, a fill with a hatching, every drawing action
// the builder draws, texts and a dimension line with its text.
void AddBlock(SkoRecordBuilder& b, int i) {
    float o = static_cast<float>(i % 100);
    b.Vermassung(o, o, 1000, 1200);
    b.Group(101, 0, W_ColorValue(0, 0, 0));
    b.Fill(100, 4, W_ColorValue(0, 0, 0), W_ColorValue(230, 230, 230));
    b.Line(o, o, o + 1000, o)
        .Line(o + 1000, o, o + 1000, o + 1200)
        .Line(o + 1000, o + 1200, o, o + 1200)
        .Line(o, o + 1200, o, o);
    b.Fill(230, 1).Rect(o + 100, o + 100, o + 900, o + 1100);
    b.HatchStart().Line(o + 100, o + 1100, o + 500, o + 100).HatchEnd();
    b.Group(151).Circle(o + 95, o + 600, 10).Triangle(o, o, o + 10, o, o, o + 10);
    b.Group(200).Arc(o + 500, o + 600, 300, 150, 210, 0, 2);
    b.Group(300).Text(o + 400, o + 1180, "Fenster 1");
    b.Group(991).DimLine(o, o + 1200, o + 1000, o + 1200, 1, 0).TextRecord(5, "1000");
    b.Group(992).DimLine(o, o, o, o + 1200, 1, 90).TextRecord(5, "1200");
}

// The buffer of `records` records (a multiple of the block), built once per variant and size.
const SkoRecordBuilder& Buffer(bool unicode, int64_t records) {
    static std::map<std::pair<bool, int64_t>, std::unique_ptr<SkoRecordBuilder>> buffers;
    auto& b = buffers[{unicode, records}];
    if (!b) {
        b = std::make_unique<SkoRecordBuilder>(unicode);
        for (int i = 0; b->Count() < records; ++i)
            AddBlock(*b, i);
        bench::Require(b->Count() == records && records % kBlockRecords == 0, "buffer of whole blocks");
    }
    return *b;
}

void Finish(benchmark::State& state, const SkoRecordBuilder& b) {
    // Rates and the complexity fit use the records really in the buffer, not the requested size,
    // which the last block may have passed. Ten iterations over 1,000 records count as 10,000
    // items.
    state.SetItemsProcessed(state.iterations() * b.Count());
    state.SetComplexityN(b.Count());
    state.counters["records"] = b.Count();
}

// ---- The inline field loop ----------------------------------------------------------------------------

inline int32_t Le16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline float LeF32(const uint8_t* p) {
    const uint32_t bits = static_cast<uint32_t>(Le32(p));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What the loop reads from every record, summed so that no field read can be left out.
struct FieldSums {
    int64_t ints = 0;
    double floats = 0;
    bool operator==(const FieldSums&) const = default;
};

// Every field of every record read from the bytes by the record tables, texts as far as they go (at most
// 11 characters, up to a NUL, trailing blanks not counted).
FieldSums ReadEveryField(const uint8_t* data, int count, int length, bool unicode) {
    FieldSums s;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = data + static_cast<size_t>(i) * length;
        switch (Le16(r)) {
            case 1:
                for (int o = 2; o <= 16; o += 2)
                    s.ints += Le16(r + o);
                for (int o = 28; o <= 40; o += 4)
                    s.floats += LeF32(r + o);
                break;
            case 2:
                for (int o = 2; o <= 14; o += 2)
                    s.ints += Le16(r + o);
                s.ints += Le32(r + 16) + r[20] + r[21] + r[22] + r[24] + r[25] + r[26];
                break;
            case 3:
                for (int o = 2; o <= 14; o += 2)
                    s.ints += Le16(r + o);
                s.ints += r[20] + r[21] + r[22];
                break;
            case 4:
                for (int o = 2; o <= 8; o += 2)
                    s.ints += Le16(r + o);
                for (int o = 10; o <= 46; o += 4)
                    s.floats += LeF32(r + o);
                break;
            case 5: {
                for (int o = 2; o <= 10; o += 2)
                    s.ints += Le16(r + o);
                for (int o = 12; o <= 24; o += 4)
                    s.floats += LeF32(r + o);
                const int declared = Le16(r + 28);
                s.ints += declared;
                if (Le16(r + 2) != 12) break;
                const int limit = declared < 1 ? 0 : declared < 11 ? declared : 11;
                int n = 0;
                int shown = 0;
                for (; n < limit; ++n) {
                    const int unit = unicode ? (r[30 + 2 * n] | (r[31 + 2 * n] << 8)) : r[30 + n];
                    if (unit == 0) break;
                    s.ints += unit;
                    if (unit != ' ' && unit != '\t') shown = n + 1;
                }
                s.ints += shown;
                break;
            }
            default:
                s.ints -= 1000000;
                break;
        }
    }
    return s;
}

// ---- Decoding into a drawing --------------------------------------------------------------------------

struct ObjectCount {
    int64_t top = 0;
    int64_t all = 0;  // every object below the drawing, clipping paths included
};

ObjectCount CountObjects(const W_Drawing& drawing) {
    ObjectCount count;
    count.top = drawing.GetCount();
    std::vector<const W_DrawingObjectList*> lists{&drawing.GetObjects()};
    while (!lists.empty()) {
        const W_DrawingObjectList* list = lists.back();
        lists.pop_back();
        for (const W_DrawingObjectPtr& object : *list) {
            ++count.all;
            if (object->IsGroup()) {
                const auto& group = static_cast<const W_DrawingGroupBase&>(*object);
                lists.push_back(&group.GetObjects());
                lists.push_back(&group.GetClippingPath());
            }
        }
    }
    return count;
}

// The decode of the buffer into a fresh drawing and the drawing's destruction, beside the inline loop, in
// the process's CPU time (the page faults of fresh memory included): both sides only compute, and CPU time
// does not count the rounds in which other work on the machine held the processor.
template <class MakeDecoder>
void DecodeBesideFieldLoop(benchmark::State& state, bool unicode, MakeDecoder makeDecoder) {
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    const int64_t blocks = b.Count() / kBlockRecords;
    const FieldSums expected = ReadEveryField(b.Data(), b.Count(), b.RecordLength(), unicode);
    bench::Require(expected.ints > 0, "the field loop read the buffer");
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            watch.Start();
            {
                W_Drawing drawing;
                auto decoder = makeDecoder();
                const bool ok = decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr);
                watch.Stop();
                const ObjectCount count = CountObjects(drawing);
                bench::Require(ok, "the decode succeeded");
                bench::Require(count.top == kTopObjectsPerBlock * blocks, "top-level objects of the drawing");
                bench::Require(count.all == kObjectsPerBlock * blocks, "objects of the drawing");
                watch.Start();
            }
            watch.Stop();
        },
        [&] {
            const FieldSums sums = ReadEveryField(b.Data(), b.Count(), b.RecordLength(), unicode);
            benchmark::DoNotOptimize(sums);
            bench::Require(sums == expected, "the field loop's sums");
        },
        bench::Clock::kCpu);
    Finish(state, b);
    state.SetLabel("baseline: every field read inline from the bytes; CPU time");
}

void BM_SkoDecodeBesideFieldLoop(benchmark::State& state) {
    DecodeBesideFieldLoop(state, false, [] { return W_SKO_To_Drawing_Decoder(ISKODecoder::W_Options()); });
}
void BM_SkoDecodeBesideFieldLoopUnicode(benchmark::State& state) {
    DecodeBesideFieldLoop(state, true, [] {
        return W_SKO_To_Drawing_Decoder_Unicode(ISKODecoder_Unicode::W_Options(), nullptr, false);
    });
}

// ---- The dump -----------------------------------------------------------------------------------------

const fs::path& DumpPath() {
    // Both dump benchmarks and both plain writers use this one path in both variants, so they have
    // to run one after another.
    static const fs::path path = bench::ScratchPath("sko", "dump.txt");
    return path;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The listing's form, checked once against the records: one line per record, numbered from 0 in three
// columns, the kind's word after the number.
bool ListingMatches(const std::string& listing, const SkoRecordBuilder& b) {
    static const char* const kWords[] = {"", "vermassung", "profilfuellung", "satzgruppe", "drawaction"};
    size_t at = 0;
    for (int i = 0; i < b.Count(); ++i) {
        const size_t end = listing.find('\n', at);
        if (end == std::string::npos) return false;
        const std::string line = listing.substr(at, end - at);
        const uint8_t* r = b.Data() + static_cast<size_t>(i) * b.RecordLength();
        const int kind = Le16(r);
        std::string word = kind >= 1 && kind <= 4 ? kWords[kind]
                           : Le16(r + 2) == 12    ? "textaction"
                                                  : "schraffur";
        char number[16];
        std::snprintf(number, sizeof number, "%3d\t", i);
        if (line.rfind(std::string(number) + word + "\t", 0) != 0) return false;
        at = end + 1;
    }
    return at == listing.size();
}

// The plainest way to the same file with the same durable steps as the dump: the bytes written to a file
// beside the target with one call, synced, renamed over the target, the folder synced.
bool WritePlainlySynced(const std::string& bytes, const fs::path& path) {
    const fs::path temp = path.string() + ".plain";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    int dfd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dfd >= 0 && ::fsync(dfd) == 0;
    if (dfd >= 0) ::close(dfd);
    return ok;
}

template <class Dump>
void DumpBesidePlainWrite(benchmark::State& state, bool unicode, Dump dump) {
    const SkoRecordBuilder& b = Buffer(unicode, state.range(0));
    const fs::path& path = DumpPath();
    const fs::path plainPath = path.parent_path() / "plain.txt";
    const W_FileName output(W_LStringW(path.string()));
    dump(b.Data(), b.Size(), output);
    const std::string expected = ReadWhole(path);
    bench::Require(ListingMatches(expected, b), "the dump holds one numbered line per record");
    bench::Require(fs::remove(path), "the first dump's file removed");
    bench::Alternate(
        state,
        [&](bench::Stopwatch& watch) {
            watch.Start();
            dump(b.Data(), b.Size(), output);
            watch.Stop();
            bench::Require(ReadWhole(path) == expected, "the dump's content");
        },
        [&](bench::Stopwatch& watch) {
            watch.Start();
            const bool ok = WritePlainlySynced(expected, plainPath);
            watch.Stop();
            bench::Require(ok && fs::file_size(plainPath) == expected.size(), "the plain write");
        });
    bench::SyncAndRemove(path);
    bench::SyncAndRemove(plainPath);
    Finish(state, b);
    state.SetLabel("baseline: the same bytes written, synced and renamed plainly");
}

void BM_SkoDumpBesidePlainWrite(benchmark::State& state) {
    DumpBesidePlainWrite(state, false, [](const unsigned char* buffer, int length, const W_FileName& output) {
        ISKODecoder::DoDump(buffer, length, output);
    });
}
void BM_SkoDumpBesidePlainWriteUnicode(benchmark::State& state) {
    DumpBesidePlainWrite(state, true, [](const unsigned char* buffer, int length, const W_FileName& output) {
        ISKODecoder_Unicode::DoDump(buffer, length, output);
    });
}

// Sizes a decade apart; fewer rounds for the larger ones, enough for a median and its spread.
void Register(const char* name, void (*function)(benchmark::State&)) {
    for (const auto& [records, rounds] :
         {std::pair{10000, 101}, std::pair{100000, 31}, std::pair{1000000, 21}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(records)
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register("BM_SkoDecodeBesideFieldLoop", BM_SkoDecodeBesideFieldLoop);
    Register("BM_SkoDecodeBesideFieldLoopUnicode", BM_SkoDecodeBesideFieldLoopUnicode);
    Register("BM_SkoDumpBesidePlainWrite", BM_SkoDumpBesidePlainWrite);
    Register("BM_SkoDumpBesidePlainWriteUnicode", BM_SkoDumpBesidePlainWriteUnicode);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
