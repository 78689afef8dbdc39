// One technical call end to end along the main road (the construction call through the server chain and
// the module-server bus, the answer into the call parameters, Save, the position document written and
// read, the sketch evaluated), next to the bare cost of the XML copies the bus makes of the same trees.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "testing/MainRoad.h"
#include "wrl/WExchangeXml.h"

namespace {

hxtest::MainRoad& TheRoad() {
    static hxtest::MainRoad road;
    return road;
}

void BM_MainRoadCall(benchmark::State& state) {
    hxtest::MainRoad& road = TheRoad();
    if (!road.Ready()) {
        state.SkipWithError("the main road could not be set up");
        return;
    }
    std::string failure;
    for (auto _ : state) {
        if (!road.Run(failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}
BENCHMARK(BM_MainRoadCall)->Unit(benchmark::kMicrosecond);

// Every argument and answer of one call, each written to the XML form and parsed back, as the bus does.
void BM_MainRoadBusXmlCopies(benchmark::State& state) {
    hxtest::MainRoad& road = TheRoad();
    std::string failure;
    road.KeepBusTrees(true);
    const bool ran = road.Ready() && road.Run(failure);
    road.KeepBusTrees(false);
    if (!ran || road.BusTrees().empty()) {
        state.SkipWithError(ran ? "the bus carried nothing" : failure.c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& tree : road.BusTrees()) {
            const std::string text = WExchangeItemToXMLUtf8(*tree);
            W_Error error;
            std::unique_ptr<W_ExchangeItem> copy = WExchangeItemFromXML(text, error);
            if (!copy || !copy->GetExchangeItemClass()) {
                state.SkipWithError("an XML copy did not read back as a class");
                return;
            }
            bytes += text.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["trees"] = static_cast<double>(road.BusTrees().size());
}
BENCHMARK(BM_MainRoadBusXmlCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
