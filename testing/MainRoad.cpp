/*
 * Runs one construction call from end to end and checks the result at each station. The
 * constructor puts two fakes on the bus and scripts the answer; Run then sends a call item through
 * an agent, saves the answer into the item, writes and rereads a position document and draws the
 * sketch from it. The values sent differ from the scripted ones, so a step that passes nothing on
 * is noticed. Answers and logs pile up in the fakes during a run and are moved out or cleared at
 * its end.
 */
#include "testing/MainRoad.h"

#include "agents/W6erTechnikDatenAuswerter.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"
#include "testing/AnswerBuilder.h"
#include "testing/ItemBuilder.h"
#include "testing/PictureDrawing.h"
#include "testing/RecordBuilders.h"

namespace hxtest {

namespace {

// The terminating zero is not stored: "kd1" gives an archive of three bytes.
W_Archive* Bytes(const char* text) {
    return new W_Archive(text, std::char_traits<char>::length(text));
}

}  // namespace

// Unpacks the construction data and writes the sketch records from it. Loading reports into the
// document's own error object, which is where Run reads the reason for a failure.
bool PositionDocument::InsertSketchPages(const W_RefBasis_SC<W_Archive>& technikdaten) {
    W_ArchiveContainer container;
    technikdaten->Reset();
    if (!container.LoadFromArchive(*technikdaten, GetError())) return false;
    return WriteKXSaetze(container);
}

// The items start right after a 24-byte filler head and two 16-bit fields. The item count is taken
// from the builder, so it agrees with the bytes appended.
W_Archive* SketchPage(const SkoRecordBuilder& items, uint16_t firstPage) {
    std::string page(24, 'h');
    PutU16(page, static_cast<uint16_t>(items.Count()));
    PutU16(page, firstPage);
    page.append(reinterpret_cast<const char*>(items.Data()), items.Bytes().size());
    return new W_Archive(page.data(), page.size());
}

// Packs the records under keys of kind and two numbers. Only the two KXO pages have real content,
// the other records being short placeholder texts; the first page is flagged 1 and the second 0.
W_RefBasis_SC<W_Archive> ConstructionData(const SkoRecordBuilder& firstPage,
                                          const SkoRecordBuilder& secondPage) {
    W_ArchiveContainer container;
    container.AddArchive(u"KD|1|1", Bytes("kd1"));
    container.AddArchive(u"KD|1|2", Bytes("kd2"));
    container.AddArchive(u"KF|1|1", Bytes("kf1"));
    container.AddArchive(u"ZE|1|1", Bytes("ze"));
    container.AddArchive(u"KV|1|0", Bytes("kv0"));
    container.AddArchive(u"Kb|1|1", Bytes("kb"));
    container.AddArchive(u"KXO|1|1", SketchPage(firstPage, 1));
    container.AddArchive(u"KXO|1|2", SketchPage(secondPage, 0));
    W_RefBasis_SC<W_Archive> packed(new W_Archive());
    container.StoreToArchive(*packed);
    return packed;
}

// A fake that also keeps a copy of each answer it gives, while asked to.
template <class Fake>
class MainRoad::Recording : public Fake {
  public:
    using Fake::Fake;
    std::vector<std::unique_ptr<W_ExchangeItemClass>> answers;
    // Set by Run at the start of each call; while it is off, answers pass through without being
    // copied.
    bool record = false;

  protected:
    std::unique_ptr<W_ExchangeItemClass> Respond(const W_LStringW& service,
                                                 const W_ExchangeItemClass& argument,
                                                 W_Error& error) override {
        // The copy is taken here, before Serve applies a failure mode, so it shows the answer as
        // Respond gave it.
        std::unique_ptr<W_ExchangeItemClass> answer = Fake::Respond(service, argument, error);
        if (record && answer) answers.push_back(answer->CreateClassCopy());
        return answer;
    }
};

// Each early return leaves ready_ false, which is how a caller learns that the setup failed.
MainRoad::MainRoad(bool defaultHandler)
    : dispatcher_(std::make_unique<Recording<FakeDispatcher>>()),
      capture_(std::make_unique<Recording<FakeModule>>("capturemod")) {
    if (defaultHandler) WSetActiveErrorHandler(nullptr);
    W_Error error;
    if (!W_V6Settings::InitInstance(error)) return;
    if (!dispatcher_->AttachToBus() || !capture_->AttachToBus()) return;
    // One line and one text here plus one text on the second page make the three drawn items that
    // Run expects.
    firstPage_.Line(0, 0, 1000, 0).Text(10, 20, "Fenster");
    secondPage_.Text(10, 40, "Seite 2");

    // The construction module's answer: the position grew and its sketch records are Unicode ones.
    AnswerBuilder answer;
    // Run sends 800 by 900, so a width of 1500 in the parameters can only have come from this
    // answer.
    answer.Dbl("breite", 1500.0).Dbl("hoehe", 1300.0).Int("pa_satz_version", 10);
    answer.Bool("rollladenkennung", true);
    answer.Bool("return", true).Bool("call_return", true);
    capture_->SetAnswer(u"GetKonstruktion",
                        std::unique_ptr<W_ExchangeItemClass>(answer.Get()->CreateClassCopy()));
    ready_ = true;
}

// The modules leave the bus before the environment releases the settings singleton.
MainRoad::~MainRoad() = default;

// Stops at the first step that fails and names it in `failure` together with the error text of the
// object that did the step.
bool MainRoad::Run(std::string& failure) {
    auto fail = [&failure](const char* step, const W_Error& error) {
        failure = std::string(step) + ": " + error.ToText().ToUtf8();
        return false;
    };
    // Copied from the setting on every run, so KeepBusTrees takes effect with the next call.
    dispatcher_->record = capture_->record = keepBusTrees_;

    // The host's call item of an ordinary construction call.
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD")
        .Blob("technikdaten", *ConstructionData(firstPage_, secondPage_));
    item.Dbl("breite", 800.0).Dbl("hoehe", 900.0);

    {
        HostAgent agent;
        agent.SetParameter(item.Get());
        if (!agent.Init()) return fail("Init", agent.GetError());
        // Both flags start at the failing value, so a call that never sets them doesn't pass for a
        // success.
        bool called = false, aborted = true;
        std::unique_ptr<W_ExchangeItemClass> extra;
        std::unique_ptr<W_ExchangeItemClass> answer = agent.CallKonstruktion(called, extra, aborted);
        if (!answer || !called || aborted) return fail("CallKonstruktion", agent.GetError());
        W_WexlaHXHxCtrlErfParameter& params = agent.CallParams();
        // An exact comparison works because 1500.0 is represented exactly as a double.
        if (params.GetBreite().Get() != 1500.0)
            return fail("answer into the call parameters", agent.GetError());

        W_Error error;
        if (!params.Save(1, item.Get(), error, true)) return fail("Save", error);
        // The same width must have replaced the 800 that the host's item was built with.
        const W_ExchangeValue* width = item.Get()->GetItemValue(u"breite");
        if (!width || width->GetDoubleValue() != 1500.0) return fail("Save into the host's item", error);

        // Into the position's document file and back out of it.
        const W_FileName path(Environment::Text(env_.Root() / "pos1"));
        {
            // The inner scope destroys the writing document before the file is opened again below.
            PositionDocument doc(path);
            W_RefBasis_SC<W_Archive> baseData = params.GetGrunddaten();
            // The steps run in this order and stop at the first failure; Close is part of the
            // chain, so an error on closing also fails the run.
            if (!doc.Create() ||
                !doc.InsertGrunddaten(baseData, params.GetBreite().Get(), params.GetHoehe().Get()) ||
                !doc.InsertKonstruktionsdaten(params) || !doc.InsertSketchPages(params.GetTechnikdaten()) ||
                !doc.Close())
                return fail("document written", doc.GetError());
        }
        PositionDocument doc(path);
        // Starts empty, so the sketch data used below must come from the file and not from the
        // parameters that were written.
        W_WexlaHXHxCtrlErfParameter fresh;
        if (!doc.Open(true) || !doc.ReadKonstruktionsdaten(fresh))
            return fail("document read", doc.GetError());

        // The sketch evaluator draws the stored sketch: the first page's line and both pages' texts.
        W_6erAllgemeineDatenAuswerter sketch;
        if (!sketch.SetTechnikData(fresh.GetTechnikdaten()) || !sketch.DoWork())
            return fail("sketch evaluated", sketch.GetError());
        std::unique_ptr<W_Drawing> drawing = PictureDrawing(*sketch.GetResult());
        // Three is the two items of the first page plus the one of the second; a smaller count
        // means that a page or an item was lost.
        if (!drawing || drawing->GetCount() != 3) return fail("sketch drawn", sketch.GetError());
        agent.ResetResult();
    }

    if (keepBusTrees_) {
        // Holds the trees of one run only. The arguments go in first, those of the dispatcher
        // before those of the construction module, and then the answers in the same module order.
        busTrees_.clear();
        for (FakeModule* module :
             {static_cast<FakeModule*>(dispatcher_.get()), static_cast<FakeModule*>(capture_.get())})
            for (const FakeCall& call : module->Calls())
                busTrees_.push_back(call.argument->CreateClassCopy());
        for (auto* answers : {&dispatcher_->answers, &capture_->answers})
            for (auto& answer : *answers)
                busTrees_.push_back(std::move(answer));
    }
    // Without this clearing, the lists and logs would grow with each repeated run and show up as
    // memory use of the code under test.
    dispatcher_->answers.clear();
    capture_->answers.clear();
    dispatcher_->ClearCalls();
    capture_->ClearCalls();
    return true;
}

}  // namespace hxtest
