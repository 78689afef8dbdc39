#include "testing/MainRoad.h"

#include <cstring>

#include "agents/W6erTechnikDatenAuswerter.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "settings/W6erSettings.h"
#include "testing/AnswerBuilder.h"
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

W_RefBasis_SC<W_Archive> ConstructionData(const SkoRecordBuilder& firstPage,
                                          const SkoRecordBuilder& secondPage, int extraKDRecords,
                                          int recordBytes) {
    W_ArchiveContainer container;
    container.AddArchive(u"KD|1|1", Bytes("kd1"));
    container.AddArchive(u"KD|1|2", Bytes("kd2"));
    for (int i = 0; i < extraKDRecords; ++i) {
        std::string record(static_cast<size_t>(recordBytes), static_cast<char>('a' + i % 26));
        container.AddArchive(u"KD|1|" + MakeString(i + 3), new W_Archive(record.data(), record.size()));
    }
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

// A fake that also keeps a copy of each answer it gives, while asked to, and that gives an answer made
// beforehand when it has one: the sibling module's own work stays out of a timing of the library.
template <class Fake>
class MainRoad::Recording : public Fake {
  public:
    using Fake::Fake;
    std::vector<std::unique_ptr<W_ExchangeItemClass>> answers;
    bool record = false;
    std::unique_ptr<W_ExchangeItemClass> ready;  // the next answer, for any service

  protected:
    std::unique_ptr<W_ExchangeItemClass> Respond(const W_LStringW& service,
                                                 const W_ExchangeItemClass& argument,
                                                 W_Error& error) override {
        std::unique_ptr<W_ExchangeItemClass> answer =
            ready ? std::move(ready) : Fake::Respond(service, argument, error);
        if (record && answer) answers.push_back(answer->CreateClassCopy());
        return answer;
    }
};

MainRoad::MainRoad(bool defaultHandler, ConstructionSize size)
    : dispatcher_(std::make_unique<Recording<FakeDispatcher>>()),
      capture_(std::make_unique<Recording<FakeModule>>("capturemod")),
      size_(size) {
    if (defaultHandler) WSetActiveErrorHandler(nullptr);
    W_Error error;
    if (!W_V6Settings::InitInstance(error)) return;
    if (!dispatcher_->AttachToBus() || !capture_->AttachToBus()) return;
    for (int i = 0; i < size_.sketchLines; ++i)
        firstPage_.Line(0, static_cast<float>(i), 1000, static_cast<float>(i));
    firstPage_.Text(10, 20, "Fenster");
    secondPage_.Text(10, 40, "Seite 2");

    // The construction module's answer: the position grew and its sketch records are Unicode ones.
    AnswerBuilder answer;
    answer.Dbl("breite", 1500.0).Dbl("hoehe", 1300.0).Int("pa_satz_version", 10);
    answer.Bool("rollladenkennung", true);
    answer.Bool("return", true).Bool("call_return", true);
    answer_ = answer.Get()->CreateClassCopy();
    capture_->SetAnswer(u"GetKonstruktion", answer_->CreateClassCopy());
    ready_ = true;
}

// The modules leave the bus before the environment releases the settings singleton.
MainRoad::~MainRoad() = default;

bool MainRoad::Run(std::string& failure) {
    Prepare();
    const bool ok = Call(failure) && Check(failure);
    Release();
    return ok;
}

void MainRoad::Prepare() {
    ClearLogs();
    // The fakes log their calls only while the bus trees are kept.
    dispatcher_->record = capture_->record = keepBusTrees_;
    dispatcher_->KeepCallLog(keepBusTrees_);
    capture_->KeepCallLog(keepBusTrees_);
    capture_->ready = answer_->CreateClassCopy();

    // The host's call item of an ordinary construction call.
    item_ = std::make_unique<ItemBuilder>();
    item_->Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD")
        .Blob("technikdaten",
              *ConstructionData(firstPage_, secondPage_, size_.extraKDRecords, size_.recordBytes));
    item_->Dbl("breite", 800.0).Dbl("hoehe", 900.0);
}

bool MainRoad::Call(std::string& failure) {
    auto fail = [&failure](const char* step, const W_Error& error) {
        failure = std::string(step) + ": " + error.ToText().ToUtf8();
        return false;
    };
    if (!item_) Prepare();
    agent_ = std::make_unique<HostAgent>();
    HostAgent& agent = *agent_;
    agent.SetParameter(item_->Get());
    if (!agent.Init()) return fail("Init", agent.GetError());
    bool called = false, aborted = true;
    std::unique_ptr<W_ExchangeItemClass> extra;
    std::unique_ptr<W_ExchangeItemClass> answer = agent.CallKonstruktion(called, extra, aborted);
    if (!answer || !called || aborted) return fail("CallKonstruktion", agent.GetError());
    answer.reset();
    W_WexlaHXHxCtrlErfParameter& params = agent.CallParams();

    W_Error error;
    if (!params.Save(1, item_->Get(), error, true)) return fail("Save", error);

    // Into the position's document file and back out of it.
    const W_FileName path(Environment::Text(env_.Root() / "pos1"));
    {
        PositionDocument doc(path);
        W_RefBasis_SC<W_Archive> baseData = params.GetGrunddaten();
        if (!doc.Create() ||
            !doc.InsertGrunddaten(baseData, params.GetBreite().Get(), params.GetHoehe().Get()) ||
            !doc.InsertKonstruktionsdaten(params) || !doc.InsertSketchPages(params.GetTechnikdaten()) ||
            !doc.Close())
            return fail("document written", doc.GetError());
    }
    PositionDocument doc(path);
    readBack_ = std::make_unique<W_WexlaHXHxCtrlErfParameter>();
    if (!doc.Open(true) || !doc.ReadKonstruktionsdaten(*readBack_))
        return fail("document read", doc.GetError());

    // The sketch evaluator draws the stored sketch.
    sketch_ = std::make_unique<W_6erAllgemeineDatenAuswerter>();
    if (!sketch_->SetTechnikData(readBack_->GetTechnikdaten()) || !sketch_->DoWork())
        return fail("sketch evaluated", sketch_->GetError());
    return true;
}

bool MainRoad::Check(std::string& failure) {
    auto fail = [&failure](const std::string& what) {
        failure = what;
        return false;
    };
    if (!agent_ || !readBack_ || !sketch_) return fail("the call did not run");
    W_WexlaHXHxCtrlErfParameter& params = agent_->CallParams();
    if (params.GetBreite().Get() != 1500.0 || params.GetHoehe().Get() != 1300.0)
        return fail("answer into the call parameters");
    const W_ExchangeValue* width = item_->Get()->GetItemValue(u"breite");
    if (!width || width->GetDoubleValue() != 1500.0) return fail("Save into the host's item");

    // Every KD record came back out of the document with its bytes.
    W_ArchiveContainer sent, read;
    params.GetTechnikdaten()->Reset();
    readBack_->GetTechnikdaten()->Reset();
    if (!sent.LoadFromArchive(*params.GetTechnikdaten(), NoError()) ||
        !read.LoadFromArchive(*readBack_->GetTechnikdaten(), NoError()))
        return fail("construction data unpacked");
    for (int i = 1; i <= size_.extraKDRecords + 2; ++i) {
        const W_LStringW name = u"KD|1|" + MakeString(i);
        W_RefBasis_SC<W_Archive> before = sent.GetArchive(name), after = read.GetArchive(name);
        if (before.IsNull() || after.IsNull() || before->Bufsize() != after->Bufsize() ||
            std::memcmp(before->pBuffer(), after->pBuffer(), before->Bufsize()) != 0)
            return fail("record " + name.ToUtf8() + " read back from the document");
    }

    // The drawing: the first page's lines and both pages' texts.
    std::unique_ptr<W_Drawing> drawing = PictureDrawing(*sketch_->GetResult());
    if (!drawing || drawing->GetCount() != size_.sketchLines + 2) return fail("sketch drawn");

    if (keepBusTrees_) {
        busTrees_.clear();
        for (FakeModule* module :
             {static_cast<FakeModule*>(dispatcher_.get()), static_cast<FakeModule*>(capture_.get())})
            for (const FakeCall& call : module->Calls())
                busTrees_.push_back(call.argument->CreateClassCopy());
        for (auto* answers : {&dispatcher_->answers, &capture_->answers})
            for (auto& answer : *answers)
                busTrees_.push_back(std::move(answer));
    }
    ClearLogs();
    return true;
}

void MainRoad::Release() {
    if (agent_) agent_->ResetResult();
    sketch_.reset();
    readBack_.reset();
    agent_.reset();
}

void MainRoad::ClearLogs() {
    dispatcher_->answers.clear();
    capture_->answers.clear();
    dispatcher_->ClearCalls();
    capture_->ClearCalls();
}

}  // namespace hxtest
