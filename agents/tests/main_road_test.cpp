// The main road of one technical call across the subsystems: a host's agent calls the construction module
// (a server on the module-server bus, started through the dispatcher), the answer reaches the call
// parameters and the host's item, the construction data go into a position document and back, and the
// evaluators read the stored data and the construction module's ERR file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agents/W6erKonstruktionsFehlerAuswerter.h"
#include "agents/W6erTecAgent.h"
#include "agents/W6erTechnikDatenAuswerter.h"
#include "agents/tests/AgentTestSupport.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "documents/W6erBinBeleg.h"
#include "documents/WV6PDSatzTyp.h"
#include "testing/AnswerBuilder.h"
#include "testing/ItemBuilder.h"
#include "testing/MainRoad.h"
#include "testing/PictureDrawing.h"
#include "testing/RecordBuilders.h"
#include "testing/SkoRecordBuilder.h"

namespace {

using hxtest::AnswerBuilder;
using hxtest::FakeModule;
using hxtest::HostAgent;
using hxtest::ItemBuilder;
using hxtest::Names;
using hxtest::PictureDrawing;
using hxtest::PositionDocument;
using hxtest::TextAt;

std::string Text(const W_RefBasis_SC<W_Archive>& archive) {
    if (archive.IsNull()) return "<none>";
    return std::string(reinterpret_cast<const char*>(archive->pBuffer()), archive->Bufsize());
}

std::vector<std::string> ArchiveNames(const W_RefBasis_SC<W_Archive>& packed) {
    W_ArchiveContainer container;
    packed->Reset();
    EXPECT_TRUE(container.LoadFromArchive(*packed, NoError()));
    std::vector<std::string> names;
    for (int i = 0; i < container.GetCount(); ++i)
        names.push_back(container.GetName(i).ToUtf8());
    return names;
}

W_RefBasis_SC<W_Archive> ArchiveOf(const W_RefBasis_SC<W_Archive>& packed, const char16_t* name) {
    W_ArchiveContainer container;
    packed->Reset();
    EXPECT_TRUE(container.LoadFromArchive(*packed, NoError()));
    return container.GetArchive(name);
}

class MainRoadTest : public hxtest::AgentTest {
  protected:
    void SetUp() override {
        hxtest::AgentTest::SetUp();
        ASSERT_TRUE(capture.AttachToBus());  // reached only through the start chain and the IPC provider
        firstPage.Line(0, 0, 1000, 0).Text(10, 20, "Fenster");
        secondPage.Text(10, 40, "Seite 2");
    }

    // The construction data of the position as a packed container of record-kind archives.
    W_RefBasis_SC<W_Archive> ConstructionData() const {
        return hxtest::ConstructionData(firstPage, secondPage);
    }

    // The host's call item of an ordinary construction call.
    ItemBuilder CallItem() const {
        ItemBuilder item;
        item.Str("modulsektion", u"KUNSTSTOFF")
            .Blob("grunddaten", W_Archive("g", 1))
            .Str("grunddaten_kurzbez", u"GD")
            .Blob("technikdaten", *ConstructionData());
        item.Dbl("breite", 800.0).Dbl("hoehe", 900.0);
        return item;
    }

    // The construction module's answer: the position grew and its sketch records are Unicode ones.
    void ScriptAnswer() {
        AnswerBuilder answer;
        answer.Dbl("breite", 1500.0).Dbl("hoehe", 1300.0).Int("pa_satz_version", 10);
        answer.Bool("rollladenkennung", true);
        answer.Bool("return", true).Bool("call_return", true);
        capture.SetAnswer(u"GetKonstruktion",
                          std::unique_ptr<W_ExchangeItemClass>(answer.Get()->CreateClassCopy()));
    }

    // The host's construction call: Init, then CallKonstruktion without an extra class.
    void CallConstruction(HostAgent& agent, ItemBuilder& item) {
        ScriptAnswer();
        agent.SetParameter(item.Get());
        ASSERT_TRUE(agent.Init()) << agent.GetError().ToText().ToUtf8();
        bool ok = false, aborted = true;
        std::unique_ptr<W_ExchangeItemClass> extra;
        std::unique_ptr<W_ExchangeItemClass> answer = agent.CallKonstruktion(ok, extra, aborted);
        ASSERT_NE(answer, nullptr) << agent.GetError().ToText().ToUtf8();
        EXPECT_TRUE(ok);
        EXPECT_FALSE(aborted);
        EXPECT_TRUE(agent.GetError().IsEmpty()) << agent.GetError().ToText().ToUtf8();
    }

    FakeModule capture{"capturemod"};
    SkoRecordBuilder firstPage{true};
    SkoRecordBuilder secondPage{true};
};

TEST_F(MainRoadTest, ConstructionCallThroughTheBusReachesTheParametersAndTheHostsItem) {
    ItemBuilder item = CallItem();
    HostAgent agent;
    ASSERT_NO_FATAL_FAILURE(CallConstruction(agent, item));

    // The server chain was started through the dispatcher, the construction module last, and the call
    // went over the bus as one "service_data" class with "global".
    const std::vector<W_LStringW> starts = dispatcher.StartRequests();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back(), W_LStringW(u"capturemod"));
    ASSERT_EQ(capture.CalledServices(), Names{u"GetKonstruktion"});
    const hxtest::FakeCall& call = *capture.LastCall();
    EXPECT_TRUE(call.throughBus);
    EXPECT_EQ(call.versionId, W_LStringW(u"1"));
    EXPECT_EQ(call.argument->GetName(), W_LStringW(u"service_data"));
    const W_ExchangeItemClass* global = call.argument->GetItemClass(u"global");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetItemValue(u"materialart")->GetStringValue(), W_LStringW(u"K"));

    // The answer reached the call parameters.
    const W_WexlaHXHxCtrlErfParameter& params = agent.CallParams();
    EXPECT_EQ(params.GetBreite().Get(), 1500.0);
    EXPECT_EQ(params.GetHoehe().Get(), 1300.0);
    EXPECT_TRUE(params.IsRollladenfaehig());
    EXPECT_EQ(params.GetTechnikVersionInfo().GetSatzVersion(u"pa_satz_version"), 10);

    // Save writes the results into the host's item, where they are what the host reads from then on.
    W_Error error;
    ASSERT_TRUE(params.Save(1, item.Get(), error, true)) << error.ToText().ToUtf8();
    const W_ExchangeItemClass& saved = *item.Get();
    ASSERT_NE(saved.GetItemValue(u"breite"), nullptr);
    EXPECT_EQ(saved.GetItemValue(u"breite")->GetDoubleValue(), 1500.0);
    EXPECT_EQ(saved.GetItemValue(u"hoehe")->GetDoubleValue(), 1300.0);
    EXPECT_TRUE(saved.GetItemValue(u"rollladenfaehig")->GetBoolValue());
    ASSERT_NE(saved.GetItemValue(u"technikdaten"), nullptr);
    EXPECT_EQ(Text(saved.GetItemValue(u"technikdaten")->GetBlobValue()), Text(ConstructionData()));
    agent.ResetResult();
}

TEST_F(MainRoadTest, ConstructionDataGoThroughTheDocumentIntoTheEvaluators) {
    ItemBuilder item = CallItem();
    HostAgent agent;
    ASSERT_NO_FATAL_FAILURE(CallConstruction(agent, item));
    W_WexlaHXHxCtrlErfParameter& params = agent.CallParams();

    // Into the position's document file.
    const W_FileName path(hxtest::Environment::Text(env.Root() / "pos1"));
    {
        PositionDocument doc(path);
        ASSERT_TRUE(doc.Create());
        W_RefBasis_SC<W_Archive> baseData = params.GetGrunddaten();
        ASSERT_TRUE(doc.InsertGrunddaten(baseData, params.GetBreite().Get(), params.GetHoehe().Get()));
        ASSERT_TRUE(doc.InsertKonstruktionsdaten(params)) << doc.GetError().ToText().ToUtf8();
        ASSERT_TRUE(doc.InsertSketchPages(params.GetTechnikdaten())) << doc.GetError().ToText().ToUtf8();
        ASSERT_TRUE(doc.Close()) << doc.GetError().ToText().ToUtf8();
    }

    // And back out of it into fresh call parameters.
    PositionDocument doc(path);
    ASSERT_TRUE(doc.Open(true)) << doc.GetError().ToText().ToUtf8();
    const void* data = nullptr;
    int size = 0, index = 0;
    ASSERT_TRUE(doc.GetSet(u"PD", 0, data, size, index));
    ASSERT_EQ(static_cast<size_t>(size), W_V6PDSatzTyp::Size());
    W_V6PDSatzTyp expectedPD;
    expectedPD.SetPosBreite(1500.0);
    expectedPD.SetPosHoehe(1300.0);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)),
              std::string(reinterpret_cast<const char*>(expectedPD.Bytes()), expectedPD.Size()));

    W_WexlaHXHxCtrlErfParameter fresh;
    ASSERT_TRUE(doc.ReadKonstruktionsdaten(fresh)) << doc.GetError().ToText().ToUtf8();
    W_RefBasis_SC<W_Archive>& stored = fresh.GetTechnikdaten();
    ASSERT_FALSE(stored.IsNull());
    EXPECT_EQ(ArchiveNames(stored),
              (std::vector<std::string>{"KD|1|1", "KD|1|2", "KF|1|1", "KX", "ZE|1|1", "KV|1|0", "Kb|1|1",
                                        "HXCtrlInfo", "Versioninfo"}));
    EXPECT_EQ(Text(ArchiveOf(stored, u"KD|1|2")), "kd2");
    std::string joined(reinterpret_cast<const char*>(firstPage.Data()), firstPage.Bytes().size());
    joined.append(reinterpret_cast<const char*>(secondPage.Data()), secondPage.Bytes().size());
    EXPECT_EQ(Text(ArchiveOf(stored, u"KX")), joined);

    // The sketch evaluator draws the stored sketch.
    W_6erAllgemeineDatenAuswerter sketch;
    ASSERT_TRUE(sketch.SetTechnikData(stored));
    ASSERT_TRUE(sketch.DoWork()) << sketch.GetError().ToText().ToUtf8();
    std::unique_ptr<W_Drawing> drawing = PictureDrawing(*sketch.GetResult());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->GetCount(), 3);
    // The first page's line, then the texts of both pages in page order.
    auto* line = dynamic_cast<const W_DrawingLine*>(drawing->GetAt(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStart().Y(), line->GetEnd().Y());
    EXPECT_GT(line->GetEnd().X(), line->GetStart().X());
    EXPECT_EQ(TextAt(*drawing, 1), "Fenster");
    EXPECT_EQ(TextAt(*drawing, 2), "Seite 2");

    // The construction-error evaluator reads the construction module's ERR file.
    env.WriteFile(std::filesystem::path(Settings().GetTempERRFileName().ToUtf8()),
                  hxtest::ErrRecord(1, u"Profil fehlt") + hxtest::ErrRecord(2, u"Warnung"));
    W_6erKonstruktionsFehlerAuswerter errors;
    ASSERT_TRUE(errors.DoWork()) << errors.GetError().ToText().ToUtf8();
    const W_ExchangeItemClass& root = *errors.GetResult();
    EXPECT_EQ(root.GetName(), W_LStringW(u"technikdaten_im_lesbaren_format"));
    const W_ExchangeItemSequence* log = root.GetItemSequence(u"konstruktionslog");
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->GetCount(), 2);
    EXPECT_EQ(log->GetItemClassByIdx(0)->GetItemValue(u"text")->GetStringValue(),
              W_LStringW(u"Profil fehlt"));
    const W_ExchangeValue* flag = root.GetItemValue(u"with_konstruktionsfehler");
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->GetBoolValue());
    agent.ResetResult();
}

}  // namespace
