// Calculation-mode translations: "translationresult" of a construction-reference module with many occupied
// references, first with the catalogues made on the way and then with the catalogues in place, each in
// alternation with building the same tree from a plain list of its keys and texts. Both trees are checked
// whole outside the timing and freed inside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "agents/W6erBerModus.h"
#include "bench/BenchRatio.h"
#include "bench/BenchScene.h"
#include "settings/W6erSettings.h"
#include "testing/FakeModules.h"
#include "testing/SettingsFixture.h"
#include "wrl/WExchange.h"

namespace {

// One class "translation": its key and, for a construction reference, its text.
struct Translation {
    W_LStringW key;
    bool withText = false;
    W_LStringW text;
};

// A scratch environment with the settings singleton, the dispatcher on the bus and a construction-reference
// module whose list holds `count` occupied references F1 ... F<count>, each with a text of its own.
class Scene {
  public:
    explicit Scene(int64_t count) : count_(static_cast<int>(count)) {
        if (!dispatcher_.AttachToBus() || !constructref_.RegisterAsProvider()) std::abort();
        auto* list = new W_ExchangeStringKeySequence(u"liste_konstruktionsbezuege");
        for (int i = 1; i <= count; ++i) {
            const W_LStringW name = W_LStringW(u"F") + MakeString(i);
            auto* element = new W_ExchangeItemClass(name);
            element->AddValue(u"kurzbezeichnung", X_String(name));
            element->AddValue(u"bezeichnung", X_String(W_LStringW(u"Konstruktionsbezug ") + MakeString(i)));
            element->AddValue(u"einheit_id", X_Id(W_ID(10101)));
            element->AddValue(u"belegt", X_Bool(true));
            list->AddItem(element);
        }
        constructref_.Answer(u"liste_KonsBezug").SetItem(list);
        Restart();
        // The tree as the library builds it is the plain baseline's list and every run's reference.
        std::unique_ptr<W_ExchangeItemClass> result = W_6erBerModus::GetCalcModesTranslations();
        const W_ExchangeItemSequence* translations =
            result ? result->GetItemSequence(u"translations") : nullptr;
        for (int i = 0; translations && i < translations->GetCount(); ++i) {
            const W_ExchangeItemClass* item = translations->GetItemClassByIdx(i);
            const W_ExchangeValue* trans = item->GetItemValue(u"trans");
            plain_.push_back({item->GetItemValue(u"key")->GetStringValue(), trans != nullptr,
                              trans ? trans->GetStringValue() : W_LStringW()});
        }
    }
    ~Scene() { W_V6Settings::ReleaseInstance(); }

    int64_t Arg() const { return count_; }
    const std::vector<Translation>& Plain() const { return plain_; }

    // A fresh settings singleton: the catalogues are made again on first use.
    void Restart() {
        W_V6Settings::ReleaseInstance();
        W_Error error;
        if (!W_V6Settings::InitInstance(error)) std::abort();
    }

    // Whether the tree holds every translation, the last construction reference with its text.
    bool Complete(const W_ExchangeItemClass* result) const {
        const W_ExchangeItemSequence* translations =
            result ? result->GetItemSequence(u"translations") : nullptr;
        if (!translations || translations->GetCount() != static_cast<int>(plain_.size())) return false;
        int references = 0;
        for (const Translation& t : plain_)
            references += t.withText ? 1 : 0;
        const W_LStringW last = W_LStringW(u"F") + MakeString(count_);
        for (int i = 0; i < translations->GetCount(); ++i) {
            const W_ExchangeItemClass* item = translations->GetItemClassByIdx(i);
            if (item->GetItemValue(u"key")->GetStringValue() != last) continue;
            const W_ExchangeValue* trans = item->GetItemValue(u"trans");
            return references == count_ && trans &&
                   trans->GetStringValue() == W_LStringW(u"Konstruktionsbezug ") + MakeString(count_);
        }
        return false;
    }

  private:
    int count_;
    hxtest::Environment env_;
    hxtest::FakeDispatcher dispatcher_;
    hxtest::FakeModule constructref_{"constructref32"};
    std::vector<Translation> plain_;
};

// Checks a tree outside the timing and frees it inside: both sides pay for their tree's destruction.
void CheckAndFree(bench::Stopwatch& watch, const Scene& scene, std::unique_ptr<W_ExchangeItemClass> result) {
    bench::Require(scene.Complete(result.get()), "translationresult complete");
    watch.Start();
    result.reset();
    watch.Stop();
}

// The baseline: the same tree, class by class, from the plain list of keys and texts.
void PlainTree(bench::Stopwatch& watch, const Scene& scene) {
    watch.Start();
    auto result = std::make_unique<W_ExchangeItemClass>(W_LStringW(u"translationresult"));
    W_ExchangeItemSequence* translations =
        result->AddItem(std::make_unique<W_ExchangeItemSequence>(W_LStringW(u"translations")));
    for (const Translation& t : scene.Plain()) {
        W_ExchangeItemClass* item =
            translations->AddItem(std::make_unique<W_ExchangeItemClass>(W_LStringW(u"translation")));
        item->AddValue(W_LStringW(u"key"), X_String(t.key));
        if (t.withText) item->AddValue(W_LStringW(u"trans"), X_String(t.text));
    }
    watch.Stop();
    CheckAndFree(watch, scene, std::move(result));
}

// Each round with a fresh settings singleton (made outside the timing): the F catalogue asks the module for
// its list, then every key is translated.
void BM_TranslationResultFirstCall(benchmark::State& state) {
    Scene& scene = bench::OneScene<Scene>::For(state.range(0));
    auto library = [&](bench::Stopwatch& watch) {
        scene.Restart();
        watch.Start();
        std::unique_ptr<W_ExchangeItemClass> result = W_6erBerModus::GetCalcModesTranslations();
        watch.Stop();
        CheckAndFree(watch, scene, std::move(result));
    };
    bench::Alternate(state, library, [&](bench::Stopwatch& watch) { PlainTree(watch, scene); });
}

// The catalogues in place: what a host pays for every further request.
void BM_TranslationResultAgain(benchmark::State& state) {
    Scene& scene = bench::OneScene<Scene>::For(state.range(0));
    auto library = [&](bench::Stopwatch& watch) {
        watch.Start();
        std::unique_ptr<W_ExchangeItemClass> result = W_6erBerModus::GetCalcModesTranslations();
        watch.Stop();
        CheckAndFree(watch, scene, std::move(result));
    };
    bench::Alternate(state, library, [&](bench::Stopwatch& watch) { PlainTree(watch, scene); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(2000)->Arg(20000)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TranslationResultFirstCall)->Apply(Sizes);
BENCHMARK(BM_TranslationResultAgain)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    return bench::OneScene<Scene>::Main(argc, argv);
}
