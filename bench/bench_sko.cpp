// SKO decoding against the plain cost of reading the same records: a buffer of well over 100,000 records of
// every kind, decoded into a drawing, next to a loop that only decodes every record's fields.
#include <benchmark/benchmark.h>

#include "sko/WSKORecords.h"
#include "sko/WSKOToDrawingDecoder.h"
#include "sko/WSKOToDrawingDecoderUnicode.h"
#include "testing/SkoRecordBuilder.h"

namespace {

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
    b.HatchStart()
        .Line(o + 100, o + 1100, o + 500, o + 100)
        .Line(o + 300, o + 1100, o + 700, o + 100)
        .HatchEnd();
    b.Group(151).Circle(o + 95, o + 600, 10).Triangle(o, o, o + 10, o, o, o + 10);
    b.Group(200).Arc(o + 500, o + 600, 300, 150, 210, 0, 2);
    b.Group(300).Text(o + 400, o + 1180, "Fenster 1");
    b.Group(991).DimLine(o, o + 1200, o + 1000, o + 1200, 1, 0).TextRecord(5, "1000");
    b.Group(992).DimLine(o, o, o, o + 1200, 1, 90).TextRecord(5, "1200");
}

const SkoRecordBuilder& Buffer(bool unicode) {
    static SkoRecordBuilder* buffers[2] = {nullptr, nullptr};
    SkoRecordBuilder*& b = buffers[unicode ? 1 : 0];
    if (!b) {
        b = new SkoRecordBuilder(unicode);
        for (int i = 0; b->Count() < 110000; ++i)
            AddBlock(*b, i);
    }
    return *b;
}

// The plain loop: every record's fields decoded, nothing built.
void ReadFields(benchmark::State& state, bool unicode) {
    const SkoRecordBuilder& b = Buffer(unicode);
    const int length = b.RecordLength();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < b.Count(); ++i) {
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
                default: {
                    TSKOTextAction t;
                    t.Decode(r);
                    sum += t.x;
                    if (t.sub == SKO::kText)
                        sum += unicode ? SKO::ReadTextW(r).GetLength() : SKO::ReadTextA(r).GetLength();
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * b.Count());
    state.counters["records"] = b.Count();
}

void BM_SkoReadFields(benchmark::State& state) {
    ReadFields(state, false);
}
void BM_SkoReadFieldsUnicode(benchmark::State& state) {
    ReadFields(state, true);
}

void BM_SkoDecodeToDrawing(benchmark::State& state) {
    const SkoRecordBuilder& b = Buffer(false);
    for (auto _ : state) {
        W_Drawing drawing;
        W_SKO_To_Drawing_Decoder decoder{ISKODecoder::W_Options()};
        bool ok = decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(drawing.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * b.Count());
}

void BM_SkoDecodeToDrawingUnicode(benchmark::State& state) {
    const SkoRecordBuilder& b = Buffer(true);
    for (auto _ : state) {
        W_Drawing drawing;
        W_SKO_To_Drawing_Decoder_Unicode decoder(ISKODecoder_Unicode::W_Options(), nullptr, false);
        bool ok = decoder.ReadDrawing(drawing, b.Data(), b.Size(), NoError(), nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(drawing.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * b.Count());
}

}  // namespace

BENCHMARK(BM_SkoReadFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkoDecodeToDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkoReadFieldsUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkoDecodeToDrawingUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
