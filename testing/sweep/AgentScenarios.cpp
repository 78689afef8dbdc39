// Roads of the agents and evaluators: the construction and evaluation calls of the technical agent, the
// base-data conversions and the construction-reference requests, both ERR readers, and the sketch and
// construction-error evaluators.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agents/W6erErrErrorDatenAufbereiter.h"
#include "agents/W6erKonstruktionsFehlerAuswerter.h"
#include "agents/W6erTecAgent.h"
#include "agents/W6erTechnikDatenAuswerter.h"
#include "agents/WGrunddatenAgentBase.h"
#include "agents/WKonstruktionsBezugAgent.h"
#include "agents/WTechnikVersionInfo.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/AnswerBuilder.h"
#include "testing/RecordBuilders.h"
#include "testing/SkoRecordBuilder.h"
#include "testing/sweep/Roads.h"

namespace hxtest {

namespace {

// The host's technical agent: an ordinary construction call in mode 1.
class HostAgent : public W_6erTecAgent {
  public:
    W_LStringW ClassName() const override { return u"HostAgent"; }
    using W_6erTecAgent::CallAuswertung;
    using W_6erTecAgent::CallKonstruktion;
    using W_6erTecAgent::CallParams;
    using W_6erTecAgent::Init;

  protected:
    int GetAgentMode() override { return 1; }
};

// The settings, and the capture module on the bus (reached through the IPC provider).
class AgentRoad : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // The base step runs first, and a failure there or at the bus stops the road before the agent
    // has been given anything. SetParameter comes last, when the item is complete. Derived roads
    // call this one before adding answers of their own.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !capture_.AttachToBus()) return false;
        item_.Str("modulsektion", u"KUNSTSTOFF")
            .Blob("grunddaten", W_Archive("g", 1))
            .Str("grunddaten_kurzbez", u"GD");
        item_.Dbl("breite", 800.0).Dbl("hoehe", 900.0);
        AnswerBuilder answer;
        answer.Dbl("breite", 1500.0).Dbl("hoehe", 1300.0).Int("pa_satz_version", 10);
        answer.Bool("rollladenkennung", true).Bool("return", true).Bool("call_return", true);
        // The builder is local to Prepare, so the module is given a class copy that it can own
        // after the builder is gone.
        capture_.SetAnswer(u"GetKonstruktion",
                           std::unique_ptr<W_ExchangeItemClass>(answer.Get()->CreateClassCopy()));
        // Registered for each road of this family, though the construction road asks for
        // GetKonstruktion: one shared setup serves them all.
        capture_.Answer(u"DoAuswertung").AddItem(new W_ExchangeValue("summe", X_Double(12.5)));
        agent_.SetParameter(item_.Get());
        return true;
    }

    // The host's item that the agent reads its call from.
    std::optional<std::string> CallerView() override { return Xml(item_.Get()); }

  protected:
    // What the agent reported goes with the road's error object.
    bool Failed(W_Error& error) {
        // Always false, so that a Run can leave with "return Failed(error)" and still hand on the
        // agent's messages.
        error.Append(agent_.GetError());
        return false;
    }
    // Keep this order of members. They are destroyed from the last to the first, so the agent goes
    // before the item it was pointed at and before the module it calls.
    FakeModule capture_{"capturemod"};
    ItemBuilder item_;
    HostAgent agent_;
};

// Init, the construction call and the answer taken back into the call parameters.
class ConstructionCall : public AgentRoad {
  public:
    using AgentRoad::AgentRoad;
    // Init must succeed before the call. The call parameters are described last, after the answer
    // has been taken back into them, so values such as breite 1500 from the answer can be told
    // from the 800 the host's item asked for.
    bool Run(std::string& full, W_Error& error) override {
        if (!agent_.Init()) return Failed(error);
        // Both flags start at the value a good call has to change: an ok nobody sets ends the road
        // as failed, and an aborted nobody clears shows as a leading 1 in the result.
        bool ok = false, aborted = true;
        std::unique_ptr<W_ExchangeItemClass> extra;
        std::unique_ptr<W_ExchangeItemClass> answer = agent_.CallKonstruktion(ok, extra, aborted);
        // Two separate conditions: an answer that did arrive still counts as a failure while ok is
        // false.
        if (answer == nullptr || !ok) return Failed(error);
        full = std::to_string(aborted) + Xml(answer.get()) + Rooted(env_, CallLog(capture_)) +
               DescribeCallParams(agent_.CallParams());
        return true;
    }
};

// The evaluation call with the two classes the host hands over: the whole evaluation, or the article-only
// one.
template <bool Whole>
class EvaluationCall : public AgentRoad {
  public:
    using AgentRoad::AgentRoad;
    // DoAuswertung is already answered by the base, so both services have a reply whichever way
    // Whole turns the call. The replies differ in name and value, summe 12.5 against artikel 3, so
    // the result shows which one was used.
    bool Prepare(W_Error& error) override {
        if (!AgentRoad::Prepare(error)) return false;
        capture_.Answer(u"DoArtikelAuswertung").AddItem(new W_ExchangeValue("artikel", X_Int32(3)));
        first_->AddItem(new W_ExchangeValue("a", X_Int32(1)));
        second_->AddItem(new W_ExchangeValue("b", X_String(u"zwei")));
        return true;
    }
    // Good for one run per road object: both classes are moved into the agent, and a second run
    // would pass null pointers. For the same reason CallerView, inherited from the base, shows the
    // call item and not these two. The agent's Init is not called on this road.
    bool Run(std::string& full, W_Error& error) override {
        bool aborted = true;
        std::unique_ptr<W_ExchangeItemClass> answer =
            agent_.CallAuswertung(std::move(first_), std::move(second_), aborted, Whole);
        if (answer == nullptr) return Failed(error);
        full = std::to_string(aborted) + Xml(answer.get()) + CallLog(capture_);
        return true;
    }

  private:
    // Made with the road object itself, so Prepare can fill them without a check. After Run they
    // are null.
    std::unique_ptr<W_ExchangeItemClass> first_ = std::make_unique<W_ExchangeItemClass>(u"first");
    std::unique_ptr<W_ExchangeItemClass> second_ = std::make_unique<W_ExchangeItemClass>(u"second");
};

// A host agent of any call mode.
class ModeAgent : public W_6erTecAgent {
  public:
    // The mode must be in place before Init is called, as the loading of the call parameters
    // depends on it.
    explicit ModeAgent(int mode) : mode_(mode) {}
    W_LStringW ClassName() const override { return u"ModeAgent"; }
    using W_6erTecAgent::CallParams;
    using W_6erTecAgent::Init;

  protected:
    int GetAgentMode() override { return mode_; }

  private:
    int mode_;
};

// The technical agent's Init in every call mode, each agent over its own copy of the host's call item: the
// temporary folder made anew and the call parameters loaded in the agent's mode.
class TecAgentEveryMode : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // Modes count from 1 and include this number, while items_ counts from 0: mode m uses items_[m
    // - 1]. The special cases 23 and 26 in CallerView are modes, not indexes.
    static constexpr int kModes = 26;
    // One item for each mode, since modes 23 and 26 take a class out of theirs. With a single
    // shared item, the modes after 23 would start from an altered call.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        for (int mode = 1; mode <= kModes; ++mode)
            items_.push_back(FullItem());
        return true;
    }
    // Each mode gets a fresh agent, so nothing loaded for one mode can carry over into the next.
    // The first Init that fails ends the run, and the later modes are not tried.
    bool Run(std::string& full, W_Error& error) override {
        for (int mode = 1; mode <= kModes; ++mode) {
            ModeAgent agent(mode);
            // Mode 1 reads items_[0] and mode 26 reads items_[25]. The vector was filled in
            // Prepare and does not grow here, so the pointer stays valid while the agent lives.
            agent.SetParameter(items_[static_cast<size_t>(mode - 1)].Get());
            if (!agent.Init()) {
                error.Append(agent.GetError());
                return false;
            }
            full += std::to_string(mode) + "\n" + DescribeCallParams(agent.CallParams()) + "\n";
        }
        // Taken once, after the last mode, so it shows the folder as the final Init left it. A run
        // that fails earlier leaves the text empty.
        explained_ = Listing(env_.TempDir());
        return true;
    }
    // The temporary folder made anew: an Init that cannot make it reports that and goes on.
    std::string ExplainedByAReport() override { return explained_; }
    // The agents read the host's items and leave them as they were, but for the class that modes 23 and
    // 26 take out, which a later failure does not give back.
    std::optional<std::string> CallerView() override {
        // The view is built from copies, with the class that modes 23 and 26 may take out removed
        // in any case. It therefore reads the same before and after the run, whether or not the
        // agent got as far as taking it, and any other change to an item still shows.
        std::string view;
        for (size_t i = 0; i < items_.size(); ++i) {
            // Copying can fail too. The fixed text then stands for the whole view, so a half-built
            // one is never returned.
            std::unique_ptr<W_ExchangeItemClass> item = items_[i].Get()->CreateClassCopy();
            if (item == nullptr) return "<no copy>";
            // The index counts from 0, so i = 22 is the item of mode 23 and i = 25 that of mode
            // 26.
            if (i + 1 == 23) item->RemoveItem(W_LStringW(u"technik_update"));
            if (i + 1 == 26) item->RemoveItem(W_LStringW(u"posaufteilung"));
            view += Xml(item.get()) + "\n";
        }
        return view;
    }

  private:
    std::vector<ItemBuilder> items_;
    std::string explained_;
};

// Adds nothing but the inherited constructors, through which ConversionRoad makes its agent.
class GrunddatenAgent : public W_GrunddatenAgentBase {
  public:
    using W_GrunddatenAgentBase::W_GrunddatenAgentBase;
};

// The length is passed along with the pointer, so a zero byte inside the string does not cut the
// archive short.
W_RefBasis_SC<W_Archive> Blob(const std::string& bytes) {
    return W_RefBasis_SC<W_Archive>(new W_Archive(bytes.data(), bytes.size()));
}

// The base-data module registered as a provider, with an answer for each conversion.
class ConversionRoad : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // All three conversions are answered here, so each derived road only has to make its own call.
    // The answers are filled through the references that Answer returns, before any call is made.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !basedata_.RegisterAsProvider()) return false;
        ItemBuilder item;
        item.Str("modulsektion", u"KUNSTSTOFF")
            .Blob("grunddaten", W_Archive("gd", 2))
            .Str("grunddaten_kurzbez", u"GD");
        item.Bool("isfolgepos", true);
        // Load reports into the road's error object directly, so there is nothing to append on
        // failure, unlike with the agent's own errors.
        if (!params_.Load(1, item.Get(), error)) return false;
        W_ExchangeItemClass& v6 = basedata_.Answer(u"$Convert_to_v6");
        v6.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
        v6.AddItem(new W_ExchangeValue("grunddaten", X_Blob(Blob("g6"))));
        v6.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(Blob("b6"))));
        v6.AddItem(new W_ExchangeValue("kantelkalkulation", X_Bool(true)));
        // AddItem gives back the sequence just added, which lets the one merkmal entry be hung
        // into it after ownership has passed to the answer.
        v6.AddItem(std::make_unique<W_ExchangeItemSequence>(u"tec_merkmale"))
            ->AddItem(ItemBuilder("merkmal").Str("name", u"m1").Release());
        // Differs from the v6 answer by the additional xgrunddaten blob, and carries neither
        // kantelkalkulation nor tec_merkmale. The short contents g6, x6 and b6 make it visible if
        // two outputs were swapped.
        W_ExchangeItemClass& v6x = basedata_.Answer(u"$Convert_to_v6x");
        v6x.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
        v6x.AddItem(new W_ExchangeValue("grunddaten", X_Blob(Blob("g6"))));
        v6x.AddItem(new W_ExchangeValue("xgrunddaten", X_Blob(Blob("x6"))));
        v6x.AddItem(new W_ExchangeValue("beschlagdaten", X_Blob(Blob("b6"))));
        // Here grunddaten is a class with a value in it, not a blob as in the two answers above,
        // matching the class pointer that ConvertGrunddatenToPLXFormat fills.
        W_ExchangeItemClass& plx = basedata_.Answer(u"$Convert_to_plx");
        plx.AddItem(new W_ExchangeValue("call_return", X_Bool(true)));
        plx.AddItem(std::make_unique<W_ExchangeItemClass>(u"grunddaten"))
            ->AddItem(new W_ExchangeValue("plx", X_Int32(7)));
        return true;
    }

    // The base data handed in and the call parameters: a conversion that fails changes neither.
    std::optional<std::string> CallerView() override {
        // One view serves all three conversions: the 6er road passes params_, the other two pass
        // in_. Each road thus also shows that the input it did not use stayed the same.
        return Bytes(in_) + "\n" + DescribeCallParams(params_);
    }

  protected:
    bool Failed(W_Error& error) {
        error.Append(agent_.GetError());
        return false;
    }
    FakeModule basedata_{"basedata32"};
    W_RefBasis_SC<W_Archive> in_ = Blob("in");
    W_WexlaHXHxCtrlErfParameter params_;
    GrunddatenAgent agent_{false, u"HOLZ", nullptr};
};

class To6erFormat : public ConversionRoad {
  public:
    using ConversionRoad::ConversionRoad;
    // The source data comes from the call parameters, not from in_. The flags start opposite to
    // what a good conversion should give, aborted true and kantel false, so a flag left unset
    // shows in the text. The technical features are read back from params_, as the call has no
    // output argument for them.
    bool Run(std::string& full, W_Error& error) override {
        W_RefBasis_SC<W_Archive> grunddaten, beschlag;
        bool aborted = true, kantel = false;
        if (!agent_.ConvertGrunddatenTo6erFormat(params_, grunddaten, beschlag, aborted, kantel))
            return Failed(error);
        full = Bytes(grunddaten) + "|" + Bytes(beschlag) + "|" + std::to_string(aborted) +
               std::to_string(kantel) + Xml(params_.GetTechnischeMerkmaleSeq()) + CallLog(basedata_);
        return true;
    }
};

class ToExtended6erFormat : public ConversionRoad {
  public:
    using ConversionRoad::ConversionRoad;
    bool Run(std::string& full, W_Error& error) override {
        // Three separate outputs, printed in the order of the arguments with a bar between them,
        // so that an empty one still keeps its place.
        W_RefBasis_SC<W_Archive> out, x, beschlag;
        bool aborted = true;
        if (!agent_.ConvertGrunddatenToExtended6erFormat(in_, out, x, beschlag, aborted))
            return Failed(error);
        full = Bytes(out) + "|" + Bytes(x) + "|" + Bytes(beschlag) + "|" + std::to_string(aborted) +
               CallLog(basedata_);
        return true;
    }
};

class ToPlxFormat : public ConversionRoad {
  public:
    using ConversionRoad::ConversionRoad;
    bool Run(std::string& full, W_Error& error) override {
        std::unique_ptr<W_ExchangeItemClass> result;
        bool aborted = false;
        if (!agent_.ConvertGrunddatenToPLXFormat(u"ALUPLUS", in_, result, aborted)) return Failed(error);
        full = Xml(result.get()) + std::to_string(aborted) + CallLog(basedata_);
        return true;
    }
};

// The three requests of the construction-reference agent.
class ConstructionReferenceRequests : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // Each service answers with its own name as the value. The three answers can then be told
    // apart, and a request that reached the wrong service would show in the result.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error) || !constructref_.RegisterAsProvider()) return false;
        arguments_.AddItem(new W_ExchangeValue("k", X_String(u"v")));
        for (const char16_t* service :
             {u"liste_KonsBezug", u"#$get_calc_modes", u"#$get_calc_modetranslations"})
            constructref_.Answer(service).AddItem(new W_ExchangeValue("service", X_String(service)));
        return true;
    }
    // The three requests share one signature, so a loop over member pointers runs them with the
    // same arguments object. The first null answer ends the run, and the text gathered so far
    // stays in full. The arguments are printed after the last request, so a change made by any of
    // them would show.
    bool Run(std::string& full, W_Error& error) override {
        using Request =
            std::unique_ptr<W_ExchangeItemClass> (W_KonstruktionsBezugAgent::*)(const W_ExchangeItemClass&);
        for (Request request : {&W_KonstruktionsBezugAgent::GetKonstruktionsBezugListe,
                                &W_KonstruktionsBezugAgent::GetCalcModes,
                                &W_KonstruktionsBezugAgent::GetCalcModeTranslations}) {
            std::unique_ptr<W_ExchangeItemClass> answer = (agent_.*request)(arguments_);
            if (answer == nullptr) {
                error.Append(agent_.GetError());
                return false;
            }
            full += Xml(answer.get());
        }
        full += CallLog(constructref_) + Xml(&arguments_);
        return true;
    }
    std::optional<std::string> CallerView() override { return Xml(&arguments_); }

  private:
    FakeModule constructref_{"constructref32"};
    W_KonstruktionsBezugAgent agent_{nullptr};
    W_ExchangeItemClass arguments_{u"service_data"};
};

// One line per entry in the log's own order, as "kind: text". An empty log gives an empty string.
std::string Log(const W_ErrorLog& log) {
    std::string out;
    for (int i = 0; i < log.GetCount(); ++i)
        out += std::string(W_ErrorLog::KindText(log.GetEntry(i).kind)) + ": " + Utf8(log.GetEntry(i).text) +
               "\n";
    return out;
}

// Both readers of the settings' ERR file: into an error object and into an error log.
class ErrReaders : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    // The settings must stand first, because they name the ERR file. The records are deliberately
    // mixed: kinds 1, 2, 4, 3, 1, so kind 1 comes twice with other records between, and a reader
    // that sorted, merged or dropped entries would give a different text.
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        env_.WriteFile(std::filesystem::path(Settings().GetTempERRFileName().ToUtf8()),
                       ErrRecord(1, u"Profil fehlt") + ErrRecord(2, u"Warnung") + ErrRecord(4, u"weiter") +
                           ErrRecord(3, u"Hinweis") + ErrRecord(1, u"Glas fehlt"));
        return true;
    }
    // One reader object reads the file twice, once for each kind of target. If the read into the
    // error object fails, the one into the log is not tried.
    bool Run(std::string& full, W_Error& error) override {
        W_6erErrErrorDatenAufbereiter reader;
        W_Error errors;
        W_ErrorLog log;
        if (!reader.GetAufbereiteteDaten(errors) || !reader.GetAufbereiteteDaten(log)) {
            error.Append(reader.GetError());
            return false;
        }
        full = ErrorText(errors) + "\n" + Log(log);
        return true;
    }
};

// The sketch evaluator over construction data with a Unicode sketch holding a picture fill.
class SketchEvaluator : public Road {
  public:
    // Takes the environment only to be constructed like the other roads. It needs no settings: all
    // its input is built in memory.
    explicit SketchEvaluator(Environment&) {}
    bool Prepare(W_Error&) override {
        SkoRecordBuilder records(true);
        records.Fill(240, 1).Line(0, 0, 1000, 0).Text(10, 20, "Fenster").Picture(20, 1);
        W_ArchiveContainer container;
        container.AddArchive(u"KD|1|1", new W_Archive(8));
        // The size is taken from the byte view of the records, as the archive counts bytes.
        container.AddArchive(u"KX", new W_Archive(records.Data(), records.Bytes().size()));
        W_TechnikVersionInfoListe versions;
        versions.SetSatzVersion(u"pa_satz_version", 10);
        if (!versions.StoreToContainer(container)) return false;
        const std::vector<uint8_t> jpeg = TestJpegBytes();
        // The JPEG goes behind a 24-byte head: the archive is made 24 bytes long and the position
        // set to its end before the bytes are stored, so a picture of n bytes gives 24 + n.
        // Without the move the picture might not start where the head ends.
        auto* picture = new W_Archive(24);
        picture->SetPosition(24);
        picture->StoreBytes(jpeg.data(), jpeg.size());
        container.AddArchive(u"KJ|1|1", picture);
        packed_ = W_RefBasis_SC<W_Archive>(new W_Archive());
        // Packing comes last, because only what the container holds by then gets into the archive.
        // The container itself ends with Prepare, and packed_ is what the evaluator is given.
        container.StoreToArchive(*packed_);
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_6erAllgemeineDatenAuswerter evaluator;
        // The order matters: data first, then the work, then the result. The result still belongs
        // to the local evaluator, so it is turned into text before Run returns.
        if (!evaluator.SetTechnikData(packed_) || !evaluator.DoWork() || evaluator.GetResult() == nullptr) {
            error.Append(evaluator.GetError());
            return false;
        }
        full = Xml(evaluator.GetResult());
        return true;
    }
    // The construction data the evaluator reads.
    std::optional<std::string> CallerView() override { return Bytes(packed_); }

  private:
    W_RefBasis_SC<W_Archive> packed_;
};

// The construction-error evaluator over the ERR file and errors the handler holds. What fails on its way
// (an ERR file it cannot read) the evaluator takes from the handler into its log: the road hands the log's
// lines on as what the run brought.
class ConstructionErrorEvaluator : public ErrReaders {
  public:
    using ErrReaders::ErrReaders;
    // Uses the ERR file written by the inherited Prepare, and passes no data to the evaluator. Run
    // can return true with lines in the error object: every line of the log is handed on, also
    // when the evaluator succeeded.
    bool Run(std::string& full, W_Error& error) override {
        W_6erKonstruktionsFehlerAuswerter evaluator;
        if (!evaluator.DoWork() || evaluator.GetResult() == nullptr) {
            error.Append(evaluator.GetError());
            return false;
        }
        const W_ExchangeItemClass& result = *evaluator.GetResult();
        // The sequence may be missing, which the loop condition covers by checking the pointer
        // before each use.
        const W_ExchangeItemSequence* log = result.GetItemSequence(W_LStringW(u"konstruktionslog"));
        for (int i = 0; log != nullptr && i < log->GetCount(); ++i) {
            const W_ExchangeItemClass* entry = log->GetItemClassByIdx(i);
            const W_ExchangeValue* text = entry ? entry->GetItemValueNotNull(W_LStringW(u"text")) : nullptr;
            if (text == nullptr) continue;
            const std::string lines = Utf8(text->GetStringValue());
            // Splits the text at line breaks. For "ab\ncd" the first pass takes 0 to 2, "ab", and
            // goes on at 3; the second finds no break, ends at the size 5 with "cd", and from = 6
            // stops the loop. A break at the very end adds no empty line, but an empty line in the
            // middle is handed on as an empty message.
            for (size_t from = 0; from < lines.size();) {
                // A find without a hit gives npos, the largest size_t, which min brings down to
                // the end of the text.
                const size_t end = std::min(lines.find('\n', from), lines.size());
                error.AddTailError(W_LStringW::FromUtf8(lines.substr(from, end - from)));
                from = end + 1;
            }
        }
        const W_ExchangeValue* flag = result.GetItemValueNotNull(W_LStringW(u"with_konstruktionsfehler"));
        // A missing flag reads as false. Only the flag goes into the result; the log is kept apart
        // in log_, since its text may differ when the ERR file could not be read.
        full = std::string("with_konstruktionsfehler ") + (flag && flag->GetBoolValue() ? "true" : "false");
        log_ = Xml(log);
        return true;
    }
    // The log: an ERR file that cannot be read leaves its messages out, and the failure takes their place.
    std::string ExplainedByAReport() override { return log_; }

  private:
    std::string log_;
};

}  // namespace

std::vector<Scenario> AgentScenarios() {
    // Shared by the two scenarios whose roads use the ERR file prepared by ErrReaders, so both
    // give the same reason for having no caller's view to compare.
    const std::string errFile =
        "the road reads the settings' ERR file, which the file sweep checks, into objects of its own";
    return {
        {"AgentConstructionCall", MakeRoad<ConstructionCall>(), true},
        {"AgentEvaluationCall", MakeRoad<EvaluationCall<true>>()},
        {"AgentArticleEvaluationCall", MakeRoad<EvaluationCall<false>>()},
        Scenario("AgentTecAgentEveryMode", MakeRoad<TecAgentEveryMode>(), true)
            .GoesOnWithAReport("an Init whose temporary folder cannot be made anew reports it and goes on "
                               "loading the call parameters")
            .NoFailurePoint("heap",
                            "Init loads the call parameters into ordinary memory: nothing on the road "
                            "takes the platform heap"),
        {"AgentBaseDataTo6erFormat", MakeRoad<To6erFormat>()},
        {"AgentBaseDataToExtended6erFormat", MakeRoad<ToExtended6erFormat>()},
        {"AgentBaseDataToPlxFormat", MakeRoad<ToPlxFormat>()},
        Scenario("AgentConstructionReferenceRequests", MakeRoad<ConstructionReferenceRequests>())
            .NoFailurePoint("heap",
                            "the caller's class goes to a registered provider as it is: nothing on the road "
                            "takes the platform heap"),
        Scenario("ErrReaders", MakeRoad<ErrReaders>(), true).NothingToKeep(errFile),
        {"SketchEvaluator", MakeRoad<SketchEvaluator>()},
        Scenario("ConstructionErrorEvaluator", MakeRoad<ConstructionErrorEvaluator>(), true)
            .NothingToKeep(errFile)
            .GoesOnWithAReport("an ERR file that cannot be read leaves the construction log without its "
                               "messages; the evaluator still answers its log")
            .GoesOnWithAReportUnderHeapFaults("an ERR file whose records find no memory is one that cannot "
                                              "be read: the log goes without its messages, with the report"),
    };
}

}  // namespace hxtest
