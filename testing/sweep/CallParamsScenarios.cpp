// Roads of the call parameters: Load in every call mode, "global", the capture module's answer, both moves of
// the call block, Save and the archive "HXCtrlInfo".
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "agents/W6erAuswertung.h"
#include "callparams/WV6ErfassungsParams.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "testing/AnswerBuilder.h"
#include "testing/RecordBuilders.h"
#include "testing/sweep/Roads.h"
#include "wrl/WExchangeXml.h"

namespace hxtest {

namespace {

using A = W_TechnikAuswertArt;

std::string Dimensions(const W_AchsmassListe* list) {
    if (list == nullptr) return "<none>";
    std::ostringstream out;
    for (int i = 0; i < list->GetCount(); ++i)
        out << list->GetAt(i)->GetBreite() << 'x' << list->GetAt(i)->GetHoehe() << ' ';
    return out.str();
}

std::string TecInfos(const W_TecInfoListe* list) {
    if (list == nullptr) return "<none>";
    std::string out;
    for (int i = 0; i < list->GetCount(); ++i)
        out +=
            Utf8(list->GetAt(i)->nummer + "/" + list->GetAt(i)->form + "/" + list->GetAt(i)->eKennung) + " ";
    return out;
}

std::string Uw(const W_UWWertInfo* uw) {
    if (uw == nullptr) return "<none>";
    std::ostringstream out;
    out << uw->GetUWWert() << '/' << uw->GetFensterfläche();
    return out.str();
}

// Every evaluation kind of a list: its class, what it says of itself and what it writes.
std::string DescribeKinds(const W_6erAuswertungsListe& kinds) {
    std::ostringstream out;
    for (int i = 0; i < kinds.GetCount(); ++i) {
        W_6erAuswertung& kind = *kinds.GetAt(i);
        // The six answers run together without separators and are told apart by position alone.
        // Adding one in the middle shifts the meaning of the digits after it.
        out << Utf8(kind.ClassName()) << ' ' << kind.IsPreisFindungsAuswertung()
            << kind.IsMatUndZeitenAuswertung() << kind.IsPreisAusPreistabellenAuswertung()
            << kind.IsHandelsKalkulationsAuswertung() << kind.NeedsPreisTabelle()
            << kind.WithMaterialPreisErmittlung() << ' ' << Utf8(kind.GetModulClass()) << ' '
            << kind.GetAuswertungsObjekttyp() << ' ' << kind.GetRefObjId().GetValue() << '\n';
        // Built anew for each kind, so what one kind writes cannot turn up in the text of the
        // next.
        W_ExchangeItemClass written(u"auswertung");
        W_Error ignored;
        // The answer of the write is printed as part of the text instead of ending the loop, and
        // the error object is dropped, so a kind that cannot write shows by its answer here. The
        // order within the line matters: since C++17 the left side of << is evaluated first, so
        // the item is filled before Xml reads it.
        out << kind.WriteAuswertungsDaten(&written, ignored) << Xml(&written) << '\n';
    }
    return out.str();
}

}  // namespace

// Gives the whole state of the call parameters as one text. The roads use it both for their result
// and for their caller view, so a value that is not written here shows up in neither. When a
// getter is added to the class, add it here too, and keep the order, since nothing in the text
// names the values.
std::string DescribeCallParams(const W_WexlaHXHxCtrlErfParameter& p) {
    std::ostringstream out;
    // The braces form a single initializer list, so every getter in it has to yield the same
    // string type. The bar after each text keeps empty ones countable: "A", an empty text and "B"
    // give "A||B|".
    for (const W_LStringW& text : {p.GetMatArt(),
                                   p.GetModulName(),
                                   p.GetModulClass(),
                                   p.GetPosNr(),
                                   p.GetVorgangNr(),
                                   p.GetBelegNr(),
                                   p.GetBelegArt(),
                                   p.GetGrunddatenKurzbezeichnung(),
                                   p.GetNewGrunddatenKurzbezeichnung(),
                                   p.GetAnbauGrunddatenKurzbezeichnung(),
                                   p.GetAnbauTypes(),
                                   p.GetHXVersion(),
                                   p.GetStep(),
                                   p.GetCallerName(),
                                   p.GetCallerType(),
                                   p.GetEinsatzbereich(),
                                   p.GetTypKurzbezeichnung(),
                                   p.GetPreistabelle(),
                                   p.GetUNECIDataFileName(),
                                   p.GetEKennung(),
                                   p.GetPreisbasis(),
                                   p.GetGPSprachCode(),
                                   p.GetMandantenSprachCode(),
                                   p.GetAuswertBasis(),
                                   p.GetAufteilung(),
                                   p.GetVorlagenNummerFremdAnbaut()})
        out << Utf8(text) << '|';
    out << '\n';
    // One digit per flag with no separator, so the position tells which flag it is: the second
    // digit is GetIsFolgePos, for example. Appending at the end keeps the earlier positions.
    for (bool flag : {p.GetHasFullAccess(),
                      p.GetIsFolgePos(),
                      p.IsAuswertbar(),
                      p.IsAuswertungDone(),
                      p.IsRollladenfaehig(),
                      p.IsJalousiefaehig(),
                      p.IsFliegengitterfaehig(),
                      p.GetGrunddatenChanged(),
                      p.GetKantelKalkulation(),
                      p.GetOnlyGrunddatenChanged(),
                      p.IsTypUpgrade(),
                      p.IsAuftragsUpgrade(),
                      p.IsUpgrade(),
                      p.GetVisible(),
                      p.GetKonstruktionAussen(),
                      p.GetPosMode(),
                      p.IsPreisKalkulation(),
                      p.IsWebShop(),
                      p.GetWithUneciFile(),
                      p.GetPreisfindung(),
                      p.GetPoolBearbeitbar(),
                      p.GetAufteilungReset(),
                      p.GetAufteilungSkizze(),
                      p.GetBModiChanged(),
                      p.GetFenstertextChanged(),
                      p.GetFensterpreisChanged(),
                      p.GetRollladentextChanged(),
                      p.GetRollladenpreisChanged()})
        out << flag;
    out << '\n'
        << p.GetEntryTyp() << ' ' << p.GetStueckzahl() << ' ' << p.GetPreistabellenKennung() << ' '
        << p.GetFileSize() << ' ' << p.GetBreite().IsNull() << p.GetBreite().Get() << ' '
        << p.GetHoehe().IsNull() << p.GetHoehe().Get() << ' ' << p.GetAnzahlDim().Get() << ' '
        << p.GetTiefe().Get() << '\n';
    out << Bytes(p.GetGrunddaten()) << '|' << Bytes(p.GetTypGrunddaten()) << '|' << Bytes(p.GetTechnikdaten())
        << '|' << Bytes(p.GetVorschauDaten()) << '|' << Bytes(p.GetAnbauGrunddaten()) << '|'
        << Bytes(p.GetChangeScript()) << '|' << Bytes(p.GetGDChangesFromErf()) << '\n';
    out << Dimensions(p.GetPanzerachsmassListe()) << '|' << Dimensions(p.GetJalousieachsmassListe()) << '|'
        << Dimensions(p.GetFliegengitterachsmassListe()) << '|' << TecInfos(p.GetTecInfos()) << '|'
        << Uw(p.GetUWWertInfo()) << '\n';
    out << Xml(p.GetFremdAnbaute()) << Xml(p.GetWebshopChangeScript()) << Xml(p.GetAnbauMassvorgabe())
        << Xml(p.GetTechnischeMerkmaleSeq()) << ErrorText(p.GetErfassungsFehler()) << '\n';
    for (int i = 0; i < p.GetAnbauten().GetCount(); ++i) {
        const auto* a = p.GetAnbauten().GetAt(i);
        out << a->foreign
            << Utf8(a->nummer + "|" + a->modulClass + "|" + a->preistabelle + "|" + a->preisbasis) << '|'
            << Bytes(a->technikdaten) << '\n';
    }
    for (int i = 0; i < W_TechnikVersionInfoListe::kSatzVersionCount; ++i) {
        // The version info is asked by key, not by index, so the running number is first turned
        // into its key. The loop runs to the list's own count and so takes in a version that is
        // added there.
        const W_LStringW key = W_TechnikVersionInfoListe::SatzVersionKey(i);
        out << p.GetTechnikVersionInfo().GetSatzVersion(key) << ' ';
    }
    return out.str();
}

namespace {

// What the call block took from the capture module's answer: with `files` only what it read from the ERR
// and "KGO" files, else all the rest.
std::string DescribeAnswer(const W_V6ErfassungsParams& b, bool files) {
    // The two halves are kept apart because ReadCaptureAnswer hands the file half over as
    // explained by a report and only the other half as its result. MoveOutOfBlock needs both and
    // calls this twice.
    if (files) {
        W_Error list;
        b.GetFehlerliste(list);
        return std::to_string(b.HatFehlerliste()) + ErrorText(list) + '|' + Bytes(b.GetGDChangesArchive());
    }
    std::ostringstream out;
    out << b.GetKonstruktionsStatus() << ' ' << b.GetAuswertStatus() << ' ' << b.GetFelderWaagrecht() << ' '
        << b.GetFelderSenkrecht() << ' ' << b.GetGrunddatenChanged() << ' ' << b.GetHoehe() << ' '
        << b.GetBreite() << ' ' << b.GetPreistabellenKennung() << '\n';
    for (bool flag : {b.GetBModiChanged(), b.GetIsIsETypFaehig(), b.GetIsSonderrechteck(),
                      b.GetIsRollladenfaehig(), b.GetIsJalousiefaehig(), b.GetIsFliegengitterfaehig(),
                      b.IstPositionIstGespiegelt(), b.GetKonstruktionsStatusNothingChanged(),
                      b.GetFensterpreisbasisChanged(), b.GetFensterTextmarkenChanged(),
                      b.GetRollladenpreisbasisChanged(), b.GetRollladentextmarkenChanged()})
        out << flag;
    out << '\n';
    // The block counts its versions itself and takes the index directly, unlike the call
    // parameters, which are asked by key through W_TechnikVersionInfoListe. Keep each loop with
    // its own count.
    for (int i = 0; i < W_V6ErfassungsParams::kSatzVersionCount; ++i)
        out << b.GetSatzVersion(i) << ' ';
    out << '\n'
        << Dimensions(b.GetPanzerAchsmasse()) << '|' << Dimensions(b.GetJalousieAchsmasse()) << '|'
        << Dimensions(b.GetFliegengitterAchsmasse()) << '|' << TecInfos(b.GetTecInfos()) << '|'
        << Uw(b.GetUWWertInfo()) << '\n'
        << Xml(b.GetFremdAnbaute());
    return out.str();
}

}  // namespace

// Builds a new item on each call, so a load that takes something out of one item leaves the items
// of other roads and modes whole. LoadEveryMode relies on this and asks for one item per mode.
ItemBuilder FullItem() {
    ItemBuilder item;
    item.Str("modulsektion", u"KUNSTSTOFF")
        .Blob("grunddaten", W_Archive("g", 1))
        .Str("grunddaten_kurzbez", u"GD");
    item.Dbl("breite", 1000.0).Dbl("hoehe", 1200.0).Blob("typgrunddaten", W_Archive("t", 1));
    item.Str("anbau_types", u"hxentrytyp_rolladen").Blob("change_skript", W_Archive("c", 1));
    item.Str("modulname", u"HX").Str("new_grunddaten_kurzbez", u"NEU").Str("uneci_file", u"u.dat");
    item.Str("vorgangnr", u"V1").Str("belegnr", u"B1").Str("belegart", u"Auftrag").Str("key_belegart", u"AU");
    item.Str("positionsnr", u"P1").Str("nr", u"F100").Str("preistabelle", u"PT").Str("ekennung", u"Tuer");
    item.Str("gp_sprachcode", u"de").Str("sprachcode", u"en").Bool("konstr_aussen", true);
    item.Int("preistabellenkennung", 3).Bool("visible", true).Bool("isfolgepos", true);
    item.Str("modulclass", u"hxentrytyp_vorlage_aus_etyp").Id("id", 1);
    item.Class(EvaluationKind(A::kPreisfindung, u"Haupt"));
    // The two add-ons differ in type, number, price table, evaluation kind and data, so an add-on
    // that is mixed up with the other or lost shows in the described text.
    item.Sequence("anbauten",
                  {OwnAddOn(u"hxentrytyp_rolladen", u"R1", u"RT", A::kPreisfindung, u"r").Release(),
                   OwnAddOn(u"hxentrytyp_jalousie", u"J1", u"JT", A::kMatUndZeiten, u"j").Release()});
    // These two classes are the ones that the loads of modes 23 and 26 take out of the item. Their
    // names have to match those that LoadEveryMode::CallerView removes from its copies.
    item.Class(ItemBuilder("technik_update").Str("script", u"s"));
    item.Class(ItemBuilder("posaufteilung").Bool("aufteilung_reset", true).Str("aufteilung", u"2x2"));
    return item;
}

namespace {

// The capture module's answer with every part a move and Save carry on.
AnswerBuilder FullAnswer() {
    AnswerBuilder answer;
    // The numbers and the lengths of the lists differ on purpose of the text they give: 1, 2, 3
    // and 4 in two entries here, 5 and 6 in a single one below, so an entry that lands in the
    // wrong list can be seen in Dimensions.
    answer.Sequence("panzerachs", {AnswerBuilder::Achsmass(1, 2), AnswerBuilder::Achsmass(3, 4)});
    answer.Sequence("jalousieachs", {AnswerBuilder::Achsmass(5, 6)});
    answer.Sequence("etypinfo", {ItemBuilder("e").Str("form", u"G").Str("nummer", u"E1").Release()});
    answer.Dbl("uwwert", 1.5)
        .Dbl("fflaeche", 2.5)
        .Bool("rollladenkennung", true)
        .Bool("jalousiekennung", true);
    answer.Int("konstrstatus", 2).Int("auswstatus", 1);
    ItemBuilder daten("fremdanbauten_erfassungsdaten");
    daten.Dbl("profiltiefe", 70).Sequence("bereichliste", {ItemBuilder("b").Dbl("bldax", 1).Release()});
    answer.Class(daten);
    return answer;
}

// Every call mode in turn, each on its own copy of the call item; the result is what each load gave, the
// evaluation list included.
class LoadEveryMode : public Road {
  public:
    explicit LoadEveryMode(Environment&) {}
    bool Prepare(W_Error&) override {
        // The position in both vectors is the mode number, so modes 0 to 26 need 27 entries in
        // each. Run uses the same bound; raising it there alone would index past the end.
        for (int mode = 0; mode <= 26; ++mode) {
            items_.push_back(FullItem());
            kinds_.push_back(std::make_unique<W_6erAuswertungsListe>());
        }
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        for (int mode = 0; mode <= 26; ++mode) {
            // Fresh parameters for each mode, so nothing loaded for mode 5 can still be there when
            // mode 6 is described.
            W_WexlaHXHxCtrlErfParameter params;
            const W_ExchangeItemClass* item = items_[static_cast<size_t>(mode)].Get();
            // Two overloads load from the same item: the first fills the parameters, the second
            // also takes the list of evaluation kinds. The second runs only if the first
            // succeeded. On a failure the later modes are not tried, and the text of the earlier
            // ones stays in the result.
            if (!params.Load(mode, item, error) ||
                !params.Load(kinds_[static_cast<size_t>(mode)].get(), mode, item, error))
                return false;
            full += std::to_string(mode) + "\n" + DescribeCallParams(params) + "\n" + Xml(item) + "\n";
        }
        return true;
    }
    // The evaluation kinds of each mode, written through their exchange form.
    void DescribeAfterRun(std::string& full) override {
        // The lists are members, so they outlast the parameters, which are local to each turn of
        // Run. A mode that a failed run did not reach still has the empty list from Prepare and
        // gives only its heading, such as "7 kinds:".
        for (size_t mode = 0; mode < kinds_.size(); ++mode)
            full += std::to_string(mode) + " kinds:\n" + DescribeKinds(*kinds_[mode]);
    }
    // Loading reads the host's item and leaves it as it was, but for the class that modes 23 and 26 take
    // out of it, which a later failure does not give back ("everything read before stays").
    std::optional<std::string> CallerView() override {
        std::string view;
        for (size_t mode = 0; mode < items_.size(); ++mode) {
            // Works on a copy, because asking for the view must not change the items that Run
            // still loads from. With the class removed from the copy, mode 23 reads the same
            // whether or not its load has already taken "technik_update" out.
            std::unique_ptr<W_ExchangeItemClass> item = items_[mode].Get()->CreateClassCopy();
            if (item == nullptr) return "<no copy>";
            if (mode == 23) item->RemoveItem(W_LStringW(u"technik_update"));
            if (mode == 26) item->RemoveItem(W_LStringW(u"posaufteilung"));
            view += Xml(item.get()) + "\n";
        }
        return view;
    }

  private:
    std::vector<ItemBuilder> items_;
    std::vector<std::unique_ptr<W_6erAuswertungsListe>> kinds_;
};

// A block that can be sent, with add-ons and a web-shop script, written into the call item.
W_V6ErfassungsParams SendableBlock(const W_V6Settings& settings) {
    W_V6ErfassungsParams block;
    block.SetMaterialArt(u"KUNSTSTOFF");
    block.SetAufrufTyp(u"ptabtyp");
    block.SetAufruf(u"ptab");
    block.SetTextBelegart(u"Typerfassung");
    block.SetTextBelegnummer(u"B1");
    block.SetTextPosition(u"1");
    // The path is built from the settings' temporary directory, so the settings have to be set up
    // before this is called. Both callers run SettingsRoad::Prepare first for that reason.
    block.SetBelegFileName(W_FileName(settings.GetHxCtrlTempPath().GetDir() + u"ang/beleg.ang"));
    block.SetHasRolladen(true);
    return block;
}

// Writes a prepared block into a call item that belongs to the road. Because the item is a member
// and not local to Run, the caller view can still show it after a failed write.
class WriteGlobal : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        block_ = SendableBlock(Settings());
        script_.Str("x", u"y");
        // SendableBlock sets no web-shop script, so it comes in here. The script is built in a
        // member and not in a local, so the item behind Get() is still there when Run writes the
        // block.
        block_.SetWebShopChangeScript(script_.Get());
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        if (!block_.GetCallParamsForErfassung(callItem_, error)) return false;
        full = Rooted(env_, Xml(&callItem_));
        return true;
    }
    // A failed write deletes "global" with what it held: the caller's class gains nothing.
    std::optional<std::string> CallerView() override { return Rooted(env_, Xml(&callItem_)); }

  private:
    W_ExchangeItemClass callItem_{u"service_data"};
    W_V6ErfassungsParams block_;
    ItemBuilder script_{"technik_update"};
};

// The capture module's answer read into the block, the ERR file's messages and the "KGO" file included.
class ReadCaptureAnswer : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        W_LStringW beleg(u"4711");
        Settings().SetBelegNummer(beleg);
        // The file name is asked from the settings only after the document number has been set, so
        // the records go where the settings point with that number in place.
        env_.WriteFile(
            Settings().GetTempERRFileName().GetFileName().ToUtf8(),
            ErrRecord(1, u"Profil fehlt") + ErrRecord(2, u"Hinweis") + ErrRecord(1, u"Glas fehlt"));
        // The length is given because the bytes contain a zero: made from the pointer alone, the
        // string would end after two bytes instead of four.
        env_.WriteFile(env_.TempDir() / "tester.KGO", std::string("\x01\x02\x00\x03", 4));
        // Added for this road only. LoadedRoad reads the same FullAnswer without these two values
        // and prepares neither an ERR nor a "KGO" file.
        answer_.Bool("fehlermeldungen", true).Int("grddatenchange", 1);
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        W_V6ErfassungsParams block;
        if (!block.GetReturnParamsAfterErfassung(answer_.Get(), error)) return false;
        full = DescribeAnswer(block, false);
        // Kept out of the result and handed over through ExplainedByAReport. If reading the answer
        // fails, this line is not reached and the text stays empty.
        explained_ = DescribeAnswer(block, true);
        return true;
    }
    // The ERR file's messages and the "KGO" file's changes, which a reported file failure leaves out.
    std::string ExplainedByAReport() override { return explained_; }
    std::optional<std::string> CallerView() override { return Xml(answer_.Get()); }

  private:
    AnswerBuilder answer_ = FullAnswer();
    std::string explained_;
};

// Call parameters loaded from the host's item, and a block that holds the capture module's answer.
class LoadedRoad : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        W_6erAuswertungsListe kinds;
        // Both loads use mode 6, the same mode that SaveResults later passes to Save. The
        // evaluation list is local and goes with the end of Prepare; the roads built on this one
        // use only the parameters.
        if (!params_.Load(6, item_.Get(), error) || !params_.Load(&kinds, 6, item_.Get(), error))
            return false;
        block_ = SendableBlock(Settings());
        // Read over a block that SendableBlock has already filled, so block_ holds the sent values
        // and the answer together, as after a real call.
        return block_.GetReturnParamsAfterErfassung(answer_.Get(), error);
    }

  protected:
    ItemBuilder item_ = FullItem();
    AnswerBuilder answer_ = FullAnswer();
    W_WexlaHXHxCtrlErfParameter params_;
    W_V6ErfassungsParams block_;
};

// Into the block, and "global" written from it.
class MoveIntoBlock : public LoadedRoad {
  public:
    using LoadedRoad::LoadedRoad;
    bool Run(std::string& full, W_Error& error) override {
        // Starts from an empty block and not from the inherited block_. Values that SendableBlock
        // sets therefore cannot stand in for something the move failed to carry over.
        W_V6ErfassungsParams block;
        if (!params_.SetErfassungsParams(block, error)) return false;
        W_ExchangeItemClass callItem(u"service_data");
        if (!block.GetCallParamsForErfassung(callItem, error)) return false;
        full = Rooted(env_, Xml(&callItem));
        return true;
    }
    // The move reads the call parameters and changes nothing of them.
    std::optional<std::string> CallerView() override { return DescribeCallParams(params_); }
};

// Out of the block into the call parameters.
class MoveOutOfBlock : public LoadedRoad {
  public:
    using LoadedRoad::LoadedRoad;
    bool Run(std::string& full, W_Error& error) override {
        // Starts as true, so a move that succeeds without setting it shows as "1" in the first
        // line of the result.
        bool aborted = true;
        if (!params_.GetErfassungsParams(block_, aborted, error)) return false;
        full = std::to_string(aborted) + "\n" + DescribeCallParams(params_);
        return true;
    }
    // A failed move leaves the call parameters as they were, and reads the block without changing it.
    std::optional<std::string> CallerView() override {
        return DescribeCallParams(params_) + "\n" + DescribeAnswer(block_, false) +
               DescribeAnswer(block_, true);
    }
};

// The results saved into a copy of the host's item.
class SaveResults : public LoadedRoad {
  public:
    using LoadedRoad::LoadedRoad;
    bool Prepare(W_Error& error) override {
        bool aborted = true;
        // The results have to be in the call parameters before Save can carry them on, so the move
        // out of the block is part of the preparation. Its aborted answer is not looked at here.
        if (!LoadedRoad::Prepare(error) || !params_.GetErfassungsParams(block_, aborted, error)) return false;
        // Save writes into this copy, so item_, from which the parameters were loaded, is left
        // alone. If no copy could be made, Prepare answers false and Run finds no null item.
        host_.reset(item_->CreateClassCopy().release());
        return host_ != nullptr;
    }
    bool Run(std::string& full, W_Error& error) override {
        if (!params_.Save(6, host_.get(), error, true)) return false;
        full = Xml(host_.get());
        return true;
    }
    // A failed Save leaves the host's item as it was; it is constant on the call parameters.
    std::optional<std::string> CallerView() override {
        return Xml(host_.get()) + "\n" + DescribeCallParams(params_);
    }

  private:
    std::unique_ptr<W_ExchangeItemClass> host_;
};

// "HXCtrlInfo" stored, then loaded into parameters of a call that left the type open. Both answer true
// whatever happens; a failure is a report at the active error handler.
class HXCtrlInfoStoreAndLoad : public Road {
  public:
    explicit HXCtrlInfoStoreAndLoad(Environment& env) : env_(env) {}
    bool Prepare(W_Error& error) override {
        // Carries only the material, the base data and their short name. Type values such as "nr"
        // or "ekennung" in the described result of loaded_ can then be traced to the archive and
        // not to this item.
        ItemBuilder open;
        open.Str("modulsektion", u"KUNSTSTOFF")
            .Blob("grunddaten", W_Archive("g", 1))
            .Str("grunddaten_kurzbez", u"GD");
        return stored_.Load(6, item_.Get(), error) && loaded_.Load(6, open.Get(), error);
    }
    bool Run(std::string& full, W_Error&) override {
        W_ArchiveContainer container;
        if (!stored_.StoreToArchive(container) || !loaded_.LoadFromArchive(container)) return false;
        full = Bytes(container.GetArchive(u"HXCtrlInfo")) + "\n" + DescribeCallParams(loaded_);
        // Store and load answer true even when they fail, so the handler's errors decide the
        // outcome. Without this check a failed load would count as a good run.
        return !env_.Handler().HasErrors();
    }
    // Storing reads the stored object only.
    std::optional<std::string> CallerView() override { return DescribeCallParams(stored_); }

  private:
    Environment& env_;
    ItemBuilder item_ = FullItem();
    W_WexlaHXHxCtrlErfParameter stored_;
    W_WexlaHXHxCtrlErfParameter loaded_;
};

// The base-data change list for the capture module, written over the list of an earlier call.
class GDChangeList : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        // The old list has 27 bytes and the archive handed over has 10, so a write that did not
        // cut the file could leave old text behind the new, which Run would then read.
        env_.WriteFile(env_.TempDir() / "tester.KGI", "the list of the call before");
        return true;
    }
    bool Run(std::string& full, W_Error&) override {
        W_WexlaHXHxCtrlErfParameter params;
        // Takes neither a path nor an error object: the place of the file comes from the settings
        // that Prepare set up, and the answer is the only sign of failure.
        if (!params.SetGDChangeList(&changes_)) return false;
        full = Environment::ReadFile(env_.TempDir() / "tester.KGI");
        return true;
    }
    // The caller's archive is only read.
    std::optional<std::string> CallerView() override { return Bytes(&changes_); }

  private:
    W_Archive changes_{"\x01\x02\x00changes", 10};
};

// The capture module's base-data changes read from the user's "KGO" file.
class GDChangesFromCapture : public SettingsRoad {
  public:
    using SettingsRoad::SettingsRoad;
    bool Prepare(W_Error& error) override {
        if (!SettingsRoad::Prepare(error)) return false;
        // Four bytes and the eight of " changes" make the length of 12. It has to be given, since
        // the third byte is zero and would otherwise end the string.
        env_.WriteFile(env_.TempDir() / "tester.KGO", std::string("\x01\x02\x00\x03 changes", 12));
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        if (!from_.ReadGDDataChangesFromErfassung(error)) return false;
        full = Bytes(from_.GetGDChangesArchive());
        return true;
    }
    // A failed read takes no changes in.
    std::optional<std::string> CallerView() override { return Bytes(from_.GetGDChangesArchive()); }

  private:
    W_V6ErfassungsParamsFrom from_;
};

// A host's call item given as exchange XML text, read into an item of its own.
class ExchangeXmlRead : public Road {
  public:
    explicit ExchangeXmlRead(Environment&) {}
    bool Prepare(W_Error&) override {
        // The text comes from writing a full item, and Run writes the item it read back in the
        // same form. Anything that reading drops or alters shows as a difference between the
        // result and this text.
        text_ = Xml(FullItem().Get());
        return true;
    }
    bool Run(std::string& full, W_Error& error) override {
        std::unique_ptr<W_ExchangeItem> item = WExchangeItemFromXML(text_, error);
        if (item == nullptr) return false;
        full = Xml(item.get());
        return true;
    }
    // The host's text is only read.
    std::optional<std::string> CallerView() override { return text_; }

  private:
    std::string text_;
};

}  // namespace

std::vector<Scenario> CallParamsScenarios() {
    // A road gets into the returned list only through an entry here. Plain entries are braces that
    // become a Scenario; those that add notes have to name Scenario, because a braced list has no
    // type on which a method could be called.
    return {
        {"CallLoadEveryMode", MakeRoad<LoadEveryMode>()},
        {"CallWriteGlobal", MakeRoad<WriteGlobal>()},
        Scenario("CallReadCaptureAnswer", MakeRoad<ReadCaptureAnswer>(), true)
            .GoesOnWithAReport(
                "an ERR or change file that cannot be read does not stop the answer; the messages "
                "or changes it held are missing and the failure is reported")
            .GoesOnWithAReportUnderHeapFaults(
                "an ERR file whose records find no memory does not stop the answer, which does not look "
                "at that read's result; its messages are missing and the failure is reported"),
        {"CallMoveIntoBlock", MakeRoad<MoveIntoBlock>()},
        {"CallMoveOutOfBlock", MakeRoad<MoveOutOfBlock>()},
        {"CallSave", MakeRoad<SaveResults>()},
        {"CallHXCtrlInfoStoreAndLoad", MakeRoad<HXCtrlInfoStoreAndLoad>()},
        Scenario("CallGDChangeList", MakeRoad<GDChangeList>(), true)
            .AnswerIsTheReport(
                "a failed write answers false and reports nothing, by its Part; the file sweep "
                "checks that the list before is left whole")
            .NoFailurePoint("heap",
                            "the list is written from the caller's archive: nothing on the road takes "
                            "the platform heap"),
        Scenario("CallGDChangesFromCapture", MakeRoad<GDChangesFromCapture>(), true),
        {"ExchangeXmlReadOfAHostsText", MakeRoad<ExchangeXmlRead>()},
    };
}

}  // namespace hxtest
