// Roads of the calculation modes: the evaluator for each material over a position with every product kind,
// and the facades' catalogues of modes and translations.
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "agents/W6erBModiAuswerter.h"
#include "agents/W6erBerModus.h"
#include "agents/WCalcModeSettings.h"
#include "testing/BModiRecordBuilder.h"
#include "testing/ConstructionReferences.h"
#include "testing/sweep/Roads.h"

namespace hxtest {

namespace {

using Lists = W_6erBModiAuswerter;

std::string Describe(const W_FormularValueVarList& list) {
    std::ostringstream out;
    for (int i = 0; i < list.GetCount(); ++i)
        out << Utf8(list.GetNameAt(i)) << '=' << list.GetValueAt(i).GetValue()
            << Utf8(list.GetValueAt(i).GetUnit()) << ' ';
    return out.str();
}

// The process-wide lists the evaluator fills.
std::vector<W_FormularValueVarList*> StaticLists() {
    return {&Lists::GetPositionsBerModi(),    &Lists::GetRollladenBerModi(),
            &Lists::GetJalousieBerModi(),     &Lists::GetFliegengitterBerModi(),
            &Lists::GetFuellungenBerModi(),   &Lists::GetKonstruktionsbezugBerModi(),
            &Lists::GetAlleBerechnungsModi(), &Lists::GetBModiHandel()};
}

// The settings and a construction-reference module whose references F1, F2, F3 and F5 are occupied.
class CalcModeRoad : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    ~CalcModeRoad() override {
        for (W_FormularValueVarList* list : StaticLists())
            list->RemoveAll();
    }
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !constructref_.RegisterAsProvider()) return false;
        AnswerConstructionReferences(
            constructref_, {{u"F1", true}, {u"F2", true}, {u"F3", true}, {u"F4", false}, {u"F5", true}});
        for (W_FormularValueVarList* values : StaticLists())
            values->RemoveAll();
        // The F catalogue is made here: a construction-reference module whose call fails leaves it empty
        // without a report, which the roads below cannot tell from a smaller catalogue.
        W_6erFBerModus::IsValidModus(1);
        return true;
    }

  protected:
    FakeModule constructref_{"constructref32"};
};

// The records of a position with every product kind: window (PB, Kb), roller shutter, blind, insect screen,
// fillings and construction references.
W_RefBasis_SC<W_Archive> PositionRecords(int profileModes) {
    const size_t head = 12;
    W_ArchiveContainer container;
    auto add = [&container](const char16_t* kind, const std::string& bytes) {
        container.AddArchive(kind, new W_Archive(bytes.data(), bytes.size()));
    };
    add(u"PB|1|1", BModiPBRecord(head, 45, BModiValues(45, 100), 205, BModiValues(205, 1000),
                                 BModiValues(profileModes, 5000)));
    add(u"Kb|1|1", BModiKbRecord(BModiHead(20), BModiValues(45, 100.5f), BModiValues(205, 1000.5f),
                                 BModiValues(profileModes, 5000.5f)));
    add(u"RB|1|1", BModiCountedRecord(head, 37, BModiValues(37, 200)));
    add(u"JB|1|1", BModiCountedRecord(head, 25, BModiValues(25, 300)));
    add(u"GB|1|1", BModiCountedRecord(head, 25, BModiValues(25, 400)));
    add(u"CB|1|1", BModiCountedRecord(head, 45, BModiValues(45, 500)));
    add(u"FM|1|1", BModiFMRecord(head, 3, {{1, 601}, {3, 603}, {5, 605}}));
    W_RefBasis_SC<W_Archive> packed(new W_Archive());
    container.StoreToArchive(*packed);
    return packed;
}

// The evaluator made for one material, run over the position.
template <const char16_t* Material>
class CalcModeEvaluator : public CalcModeRoad {
  public:
    using CalcModeRoad::CalcModeRoad;
    bool Run(std::string& full, W_Error& error) override {
        std::unique_ptr<W_6erBModiAuswerter> evaluator =
            W_6erBModiAuswerter::CreateAuswerterForFertigung(Material);
        if (evaluator == nullptr) return false;  // the factory has said why
        if (!evaluator->SetTechnikData(data_) || !evaluator->DoWork() || evaluator->GetResult() == nullptr) {
            error.Append(evaluator->GetError());
            return false;
        }
        full = Xml(evaluator->GetResult());
        for (W_FormularValueVarList* list : StaticLists())
            full += "\n" + Describe(*list);
        return true;
    }
    // The construction data the evaluator reads.
    std::optional<std::string> CallerView() override { return Bytes(data_); }

  private:
    // The P preparation of "aluplus" reads 211 profile values, the others 205.
    W_RefBasis_SC<W_Archive> data_ = PositionRecords(std::u16string_view(Material) == u"AluPlus" ? 211 : 205);
};

constexpr char16_t kHolz[] = u"holz";
constexpr char16_t kKunststoff[] = u"kunststoff";
constexpr char16_t kAluPlus[] = u"AluPlus";
constexpr char16_t kHolzAlu[] = u"holzalu";
constexpr char16_t kAlu[] = u"alu";

// The catalogue of every letter group and its translations, as the facades give them.
class CalcModeFacades : public CalcModeRoad {
  public:
    using CalcModeRoad::CalcModeRoad;
    bool Run(std::string& full, W_Error&) override {
        std::unique_ptr<W_ExchangeItemClass> modes = W_6erBerModus::GetCalcModes();
        std::unique_ptr<W_ExchangeItemClass> translations = W_6erBerModus::GetCalcModesTranslations();
        if (modes == nullptr || translations == nullptr) return false;
        std::ostringstream out;
        out << Xml(modes.get()) << Xml(translations.get());
        for (int number : {1, 2, 5, 17, 205, 206, 999}) {
            out << number << ':' << W_6erBBerModus::GetModusEinheit(number).GetValue()
                << Utf8(W_6erKBerModus::GetTranslatedModusKey(number)) << W_6erRBerModus::IsValidModus(number)
                << W_6erFBerModus::IsValidModusEinheit(number)
                << Utf8(W_6erFBerModus::GetTranslatedModusKey(number)) << ' ';
        }
        full = out.str();
        return true;
    }
};

// The F catalogue built on the road itself, its module's answer crossing the bus: a build the heap fails
// anywhere must fail whole, never leave a catalogue short of modes.
class FCatalogueBuild : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !constructref_.AttachToBus()) return false;
        AnswerConstructionReferences(constructref_,
                                     {{u"F1", true}, {u"F2", false}, {u"F07", true}, {u"F12", true}});
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        const W_FCalcModeSettings* f = Settings().GetFModeSettings();
        if (!f->IsInitialised()) return false;
        std::ostringstream out;
        out << Utf8(f->GetGroup()) << '|' << Utf8(f->GetAllKeys()) << '|' << Utf8(f->GetValidKeys()) << '\n';
        for (int i = 0; i < f->GetSet().GetCount(); ++i) {
            const W_CalcModeEntry& entry = *f->GetSet().GetAt(i);
            out << entry.GetNumber() << ' ' << Utf8(entry.GetKey()) << ' ' << entry.GetEinheit().GetValue()
                << ' ' << Utf8(entry.GetText()) << ' ' << entry.GetFlag() << '\n';
        }
        for (int number : {1, 2, 7, 12, 13})
            out << W_6erFBerModus::IsValidModus(number)
                << Utf8(W_6erFBerModus::GetTranslatedModusKey(number));
        full = out.str() + "\n" + CallLog(constructref_);
        return true;
    }

  private:
    FakeModule constructref_{"constructref32"};
};

}  // namespace

std::vector<Scenario> CalcModeScenarios() {
    return {
        {"CalcModeEvaluatorHolz", MakeRoad<CalcModeEvaluator<kHolz>>()},
        {"CalcModeEvaluatorKunststoff", MakeRoad<CalcModeEvaluator<kKunststoff>>()},
        {"CalcModeEvaluatorAluPlus", MakeRoad<CalcModeEvaluator<kAluPlus>>()},
        {"CalcModeEvaluatorHolzAlu", MakeRoad<CalcModeEvaluator<kHolzAlu>>()},
        {"CalcModeEvaluatorAlu", MakeRoad<CalcModeEvaluator<kAlu>>()},
        Scenario("CalcModeFacades", MakeRoad<CalcModeFacades>())
            .NothingToKeep("the facades take nothing from the caller"),
        Scenario("CalcModeFCatalogueBuild", MakeRoad<FCatalogueBuild>())
            .NothingToKeep("the catalogue is the settings' own; that a failed build keeps none of it, the "
                           "unit tests of the getter show"),
    };
}

}  // namespace hxtest
