// Writing the call's results into the host's item: the values of the position, the completed add-on classes
// and the technik infos of its types, Uw value and geometry.
#include <cmath>

#include "callparams/WExchangeKey.h"
#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "callparams/WWexlaHXXMLParser.h"
#include "waf/WTechnikPositionInfo.h"
#include "wrl/WExchangeBuilder.h"

namespace {

const char16_t kValueNotAvailable[] = u"valuenotavailable";

bool EqualsNoCase(const W_LStringW& text, const W_LStringW& other) {
    return text.CompareNoCase(other) == 0;
}

const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";

template <class X>
std::unique_ptr<W_ExchangeItem> Value(const W_KeyName& key, const X& value) {
    return std::unique_ptr<W_ExchangeItem>(new W_ExchangeValue(key, value));
}

// A blob value (a null blob when there is no archive); null when the heap failed.
std::unique_ptr<W_ExchangeItem> Blob(const W_KeyName& key, const W_RefBasis_SC<W_Archive>& archive) {
    if (archive.IsNull()) return std::unique_ptr<W_ExchangeItem>(new W_ExchangeValue(key, X_TYPE_BLOB));
    return Value(key, X_Blob(archive));
}

template <class Info>
std::unique_ptr<W_ExchangeItem> InfoClass(W_ItemName name, const Info& info) {
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(std::move(name)));
    if (!cls || !info.ToExchangeItem(cls.get(), nullptr)) return nullptr;
    return cls;
}

// The blob "bermodibin": the archive form of an empty sequence "bermodi", the add-on's calculation modes,
// none yet. Null when the heap failed.
std::unique_ptr<W_ExchangeItem> EmptyBerModi() {
    W_ExchangeItemSequence bermodi(WKey<u"bermodi">());
    std::unique_ptr<W_Archive> archive(new W_Archive());
    if (!archive) return nullptr;
    archive->Bytes().reserve(bermodi.ArchiveSize());
    bermodi.StoreToArchive(*archive);
    return Value(WKey<u"bermodibin">(), X_Blob(W_RefBasis_SC<W_Archive>(archive.release())));
}

// The sequence "konstruktionsmasse" of an own add-on: one class per axis dimension, or one with 0 and 0
// without an axis list. Null when the heap failed.
std::unique_ptr<W_ExchangeItem> KonstruktionsMasse(const W_AchsmassListe* achsmasse) {
    std::unique_ptr<W_ExchangeItemSequence> masse(new W_ExchangeItemSequence(WKey<u"konstruktionsmasse">()));
    if (!masse) return nullptr;
    auto addMass = [&](double breite, double hoehe) {
        std::unique_ptr<W_ExchangeItemClass> mass(new W_ExchangeItemClass(WKey<u"konstruktionsmass">()));
        if (!mass) return false;
        W_ExchangeWriter w(*mass);
        w.Double(WKey<u"breite">(), breite).Double(WKey<u"hoehe">(), hoehe);
        return w.Ok() && masse->AddItem(std::move(mass)) != nullptr;
    };
    if (!achsmasse) return addMass(0.0, 0.0) ? std::move(masse) : nullptr;
    for (int i = 0; i < achsmasse->GetCount(); ++i)
        if (!addMass(achsmasse->GetAt(i)->GetBreite(), achsmasse->GetAt(i)->GetHoehe())) return nullptr;
    return masse;
}

double DoubleOrZero(const W_ExchangeItemClass* item, const W_LStringW& key) {
    const W_ExchangeValue* v = item->GetItemValue(key);
    return v && !v->IsNull() ? v->GetDoubleValue() : 0.0;
}

// A rectangle read in the order ax, ay, ex, ey of `keys` and held as ax, ey, ex, ay.
using RechteckKeys = const W_KeyName* const[4];
W_TechnikRechteck Rechteck(const W_ExchangeItemClass* item, const RechteckKeys& keys) {
    return {DoubleOrZero(item, *keys[0]), DoubleOrZero(item, *keys[3]), DoubleOrZero(item, *keys[2]),
            DoubleOrZero(item, *keys[1])};
}

const RechteckKeys kBld = {&WKey<u"bldax">(), &WKey<u"blday">(), &WKey<u"bldex">(), &WKey<u"bldey">()};
const RechteckKeys kAufd = {&WKey<u"aufdax">(), &WKey<u"aufday">(), &WKey<u"aufdex">(), &WKey<u"aufdey">()};

// The geometry of the position for foreign add-ons, from the capture module's data of them.
std::unique_ptr<W_ExchangeItem> GeometrieClass(const W_ExchangeItemClass* daten, const W_LStringW& sektion,
                                               const W_KeyName& name) {
    W_GeomInfoForFremdAnbauten geom{W_AtTechnikMaterialArt(sektion)};
    const W_ExchangeValue* v = daten->GetItemValue(WKey<u"profiltiefe">());
    if (v && !v->IsNull()) {
        X_Double tiefe(v->GetDoubleValue());
        if (std::fabs(tiefe.Get()) <= 1e-13) tiefe.SetNull();
        geom.SetProfilTiefe(tiefe);
    }
    v = daten->GetItemValue(WKey<u"profil">());
    if (v && !v->IsNull()) geom.SetProfil(v->GetStringValue());
    v = daten->GetItemValue(WKey<u"hersteller">());
    if (v && !v->IsNull()) geom.SetHersteller(v->GetStringValue());

    const W_TechnikRechteck bld = Rechteck(daten, kBld);
    geom.SetBld(bld);
    // Frame widths read left, bottom, right, top and held left, top, right, bottom.
    geom.SetBldBreiten({DoubleOrZero(daten, WKey<u"bldbrl">()), DoubleOrZero(daten, WKey<u"bldbro">()),
                        DoubleOrZero(daten, WKey<u"bldbrr">()), DoubleOrZero(daten, WKey<u"bldbru">())});
    const W_TechnikRechteck aufd = Rechteck(daten, kAufd);
    geom.SetAufd(aufd);
    geom.SetAufdOffsets({aufd[0] - bld[0], aufd[1] - bld[1], aufd[2] - bld[2], aufd[3] - bld[3]});

    geom.SetPfostenListe(
        W_PfostenInfoListe::FromExchangeItem(daten->GetItemSequence(WKey<u"pfostenliste">())));
    if (const W_ExchangeItemSequence* bereiche = daten->GetItemSequence(WKey<u"bereichliste">())) {
        W_BereichInfoListe list;
        for (int i = 0; i < bereiche->GetCount(); ++i)
            if (const W_ExchangeItemClass* bereich = bereiche->GetItemClassByIdx(i))
                list.AddTail(W_BereichInfo(Rechteck(bereich, kBld), Rechteck(bereich, kAufd)));
        geom.SetBereichListe(list);
    }

    W_TechnikGeometrieInfo info(u"w_technikgeometrieinfo");
    info.SetInfoForFremdAnbauten(geom);
    return InfoClass(name, info);
}

W_AtFensterForm FensterForm(const W_LStringW& form) {
    if (EqualsNoCase(form, WKey<u"G">())) return W_AtFensterForm(u"FENSTERFORM_ECKIG");
    if (EqualsNoCase(form, WKey<u"S">())) return W_AtFensterForm(u"FENSTERFORM_SCHRAEG");
    if (EqualsNoCase(form, WKey<u"R">())) return W_AtFensterForm(u"FENSTERFORM_RUND");
    return W_AtFensterForm();
}

}  // namespace

// What Save writes, built whole before the host's item changes, so that an allocation the heap refuses
// leaves the item (and the pending technical features) as they were. Committing only moves built items
// into place, which allocates nothing from the runtime heap.
struct W_WexlaHXHxCtrlErfParameter::SavePlan {
    enum class Step {
        Add,       // AddItem to the host's item
        AddIfNew,  // AddItemIfNew to the host's item
        Features,  // the pending technical features, handed over
        Anbauten,  // the new "anbauten", filled from `anbauten` and put in place with SetItem
        Info,      // a class for "technikinfos"
    };
    struct Entry {
        Step step;
        std::unique_ptr<W_ExchangeItem> item;
    };
    // One class of the new "anbauten": a foreign add-on's new class, or an own add-on's class of the host's
    // "anbauten" (taken out of it at commit) with the values that complete it.
    struct Anbau {
        std::unique_ptr<W_ExchangeItem> foreign;
        W_ExchangeItemClass* own = nullptr;
        std::vector<std::unique_ptr<W_ExchangeItem>> values;
    };

    // The storage of the values the plan makes: they are made together and mostly live together in the host's
    // item. Null when the heap failed; every value made then fails the plan.
    W_ExchangeArenaHold arena{W_ExchangeArena::Create()};
    std::vector<Entry> entries;
    std::vector<Anbau> anbauten;
    W_ExchangeItemSequence* source = nullptr;  // the host's "anbauten"
    W_ExchangeItemSequence* infos = nullptr;   // the host's "technikinfos", or the one added
    bool failed = false;
    W_LStringW failedKey;  // what the heap could not give first

    // Holds the item in `into`; a null item (the heap failed) fails the plan under `key`. The key becomes a
    // text only then.
    void Hold(std::vector<std::unique_ptr<W_ExchangeItem>>& into, std::unique_ptr<W_ExchangeItem> item,
              std::u16string_view key) {
        if (item)
            into.push_back(std::move(item));
        else
            Fail(key);
    }
    void Add(Step step, std::unique_ptr<W_ExchangeItem> item, std::u16string_view key) {
        if (!item && step != Step::Features) return Fail(key);
        entries.push_back({step, std::move(item)});
    }
    // A value in the plan's storage; null when the heap failed.
    template <class X>
    std::unique_ptr<W_ExchangeItem> Value(const W_KeyName& key, X&& value) {
        return std::unique_ptr<W_ExchangeItem>(
            arena ? arena->Make<W_ExchangeValue>(key, std::forward<X>(value)) : nullptr);
    }
    // A blob value, a null blob when there is no archive.
    std::unique_ptr<W_ExchangeItem> Blob(const W_KeyName& key, const W_RefBasis_SC<W_Archive>& archive) {
        if (archive.IsNull()) return Value(key, X_TYPE_BLOB);
        return Value(key, X_Blob(archive));
    }
    // The value (the blob) under `key` as an entry of `step`, or as one of `into`.
    template <class X>
    void AddValue(Step step, const W_KeyName& key, X&& value) {
        Add(step, Value(key, std::forward<X>(value)), key);
    }
    void AddBlob(Step step, const W_KeyName& key, const W_RefBasis_SC<W_Archive>& archive) {
        Add(step, Blob(key, archive), key);
    }
    template <class X>
    void HoldValue(std::vector<std::unique_ptr<W_ExchangeItem>>& into, const W_KeyName& key, X&& value) {
        Hold(into, Value(key, std::forward<X>(value)), key);
    }
    void Fail(std::u16string_view key) {
        if (!failed) failedKey = W_LStringW(key);
        failed = true;
    }
    bool Claimed(const W_ExchangeItemClass* cls) const {
        for (const Anbau& anbau : anbauten)
            if (anbau.own == cls) return true;
        return false;
    }

    // Room in the host's item and in "technikinfos" for everything the commit adds, made before anything
    // changes (may throw std::bad_alloc): the commit then grows no table.
    void MakeRoom(W_ExchangeItemClass& item) const {
        size_t intoItem = 0;
        size_t intoInfos = 0;
        for (const Entry& entry : entries)
            ++(entry.step == Step::Info ? intoInfos : intoItem);
        W_ExchangeBuilder::Reserve(item, intoItem);
        if (infos && intoInfos > 0) W_ExchangeBuilder::Reserve(*infos, intoInfos);
    }

    // A run of plain additions is appended into the room made and found by name together, before the next
    // step that looks a name up or adds in place.
    void Commit(W_ExchangeItemClass& item, W_OwnedCopy<W_ExchangeItemSequence>& features) {
        size_t run = W_ExchangeBuilder::Mark(item);
        bool running = false;
        auto endRun = [&] {
            if (running) W_ExchangeBuilder::Finish(item, run);
            running = false;
        };
        for (Entry& entry : entries) {
            if (entry.step == Step::Add) {
                if (!running) run = W_ExchangeBuilder::Mark(item);
                running = true;
                W_ExchangeBuilder::Append(item, entry.item.release());
                continue;
            }
            endRun();
            switch (entry.step) {
                case Step::Add:
                    break;
                case Step::AddIfNew:
                    item.AddItemIfNew(entry.item.release());
                    break;
                case Step::Features:
                    item.AddItem(features.release());
                    break;
                case Step::Anbauten:
                    for (Anbau& anbau : anbauten) {
                        if (anbau.foreign) {
                            entry.item->GetExchangeNode()->AddItem(anbau.foreign.release());
                            continue;
                        }
                        source->ExtractItemAlive(anbau.own);
                        for (std::unique_ptr<W_ExchangeItem>& value : anbau.values)
                            anbau.own->AddItem(value.release());
                        entry.item->GetExchangeNode()->AddItem(anbau.own);
                    }
                    // Takes the place of the former "anbauten" and of the classes that were not taken out.
                    item.SetItem(entry.item.release());
                    break;
                case Step::Info:
                    infos->AddItem(entry.item.release());
                    break;
            }
        }
        endRun();
    }
};

bool W_WexlaHXHxCtrlErfParameter::Save(int mode, W_ExchangeItemClass* item, W_Error& error,
                                       bool withAnbauten) const {
    using Step = SavePlan::Step;
    if (!item) return false;
    SavePlan plan;
    // Room for every entry Save and PlanAnbauten may plan (at most 28), so the plan grows once.
    plan.entries.reserve(28);
    plan.AddBlob(Step::Add, WKey<u"grunddaten">(), grunddaten_);
    plan.AddValue(Step::Add, WKey<u"grunddaten_kurzbez">(), X_String(grunddatenKurz_));
    plan.AddBlob(Step::Add, WKey<u"technikdaten">(), technikdaten_);
    plan.AddBlob(Step::Add, WKey<u"vorschaudaten">(), vorschaudaten_);
    plan.AddValue(Step::Add, WKey<u"textchanged">(), X_Bool(fenstertextChanged_ || rollladentextChanged_));
    plan.AddValue(Step::Add, WKey<u"preischanged">(), X_Bool(fensterpreisChanged_ || rollladenpreisChanged_));
    plan.AddValue(Step::Add, WKey<u"mengechanged">(), X_Bool(bmodiChanged_));
    plan.AddValue(Step::Add, WKey<u"preisbasis">(), X_String(preisbasis_));
    plan.AddValue(Step::Add, WKey<u"einsatzbereich">(), X_String(einsatzbereich_));
    plan.AddValue(Step::Add, WKey<u"stueck">(), X_Int32(stueck_));
    // The host's item takes the pending technical features over.
    if (technischeMerkmale_) plan.Add(Step::Features, nullptr, technischeMerkmale_->GetName());
    if (withAnbauten) PlanAnbauten(mode, *item, plan);

    if (plan.failed) {
        error.AddTailErrKey(kMissingValue, plan.failedKey);
        return false;
    }
    plan.MakeRoom(*item);
    plan.Commit(*item, technischeMerkmale_);
    return true;
}

void W_WexlaHXHxCtrlErfParameter::PlanAnbauten(int mode, W_ExchangeItemClass& item, SavePlan& plan) const {
    using Step = SavePlan::Step;
    plan.AddValue(Step::Add, WKey<u"with_anbautenliste">(),
                  X_Bool(anbauRolladen_ || anbauJalousie_ || anbauFliegengitter_ || anbauFremd_));
    plan.AddValue(Step::Add, WKey<u"preistabellenfaehig">(), X_Bool((preistabKennung_ & 1) != 0));
    plan.AddValue(Step::Add, WKey<u"user_attribut_1">(), X_String(userAttribut_[0]));
    plan.AddValue(Step::Add, WKey<u"user_attribut_2">(), X_String(userAttribut_[1]));
    plan.AddValue(Step::Add, WKey<u"user_attribut_3">(), X_String(userAttribut_[2]));
    if (!breite_.IsNull() && !hoehe_.IsNull()) {
        plan.AddValue(Step::Add, WKey<u"breite">(), breite_);
        plan.AddValue(Step::Add, WKey<u"hoehe">(), hoehe_);
    }
    plan.AddValue(Step::Add, WKey<u"rollladenfaehig">(), X_Bool(rollladenfaehig_));
    plan.AddValue(Step::Add, WKey<u"jalousiefaehig">(), X_Bool(jalousiefaehig_));
    plan.AddValue(Step::Add, WKey<u"fliegengitterfaehig">(), X_Bool(fliegengitterfaehig_));

    plan.source = item.GetItemSequence(WKey<u"anbauten">());
    plan.Add(Step::Anbauten, std::unique_ptr<W_ExchangeItem>(new W_ExchangeItemSequence(WKey<u"anbauten">())),
             u"anbauten");
    for (int i = 0; i < anbauten_.GetCount(); ++i) {
        const W_Anbaute* anbaute = anbauten_.GetAt(i);
        if (anbaute->foreign) {
            FillFremdAnbautendata(anbaute, plan, nullptr);
            continue;
        }
        // The module class is compared with regard to case here.
        const W_AchsmassListe* achsmasse = nullptr;
        if (anbaute->modulClass == u"hxentrytyp_rolladen")
            achsmasse = panzerAchs_.get();
        else if (anbaute->modulClass == u"hxentrytyp_jalousie")
            achsmasse = jalousieAchs_.get();
        else if (anbaute->modulClass == u"hxentrytyp_fliegengitter")
            achsmasse = fliegengitterAchs_.get();
        FillAnbautendata(anbaute, plan, achsmasse);
    }

    const bool typen = tecInfos_ && tecInfos_->GetCount() > 0;
    if (!typen && !uwWert_ && !fremdAnbaute_) {
        plan.AddValue(Step::Add, WKey<u"with_technikinfoliste">(), X_Bool(false));
        return;
    }
    plan.AddValue(Step::AddIfNew, WKey<u"with_technikinfoliste">(), X_Bool(true));
    plan.infos = item.GetItemSequence(WKey<u"technikinfos">());
    if (!plan.infos) {
        std::unique_ptr<W_ExchangeItemSequence> infos(new W_ExchangeItemSequence(WKey<u"technikinfos">()));
        plan.infos = infos.get();
        plan.Add(Step::Add, std::move(infos), u"technikinfos");
    }

    if (typen) {
        W_TechnikTypenInfo typenInfo(u"w_techniktypeninfo");
        typenInfo.SetMatBereich(modulSektion_);
        const bool ausETyp = EqualsNoCase(modulClass_, WKey<u"VORLAGE_AUS_ETYP">()) ||
                             EqualsNoCase(modulClass_, WKey<u"hxentrytyp_vorlage_aus_etyp">());
        if (ausETyp) typenInfo.SetMainTypInfo(W_TypInfo(typKurz_, eKennung_));
        for (int i = 0; i < tecInfos_->GetCount(); ++i) {
            const W_TecInfo* tec = tecInfos_->GetAt(i);
            W_TypInfo typ;
            typ.SetTypNr(tec->nummer);
            typ.SetEKennung(mode == 19 && tec->eKennung.IsEmpty() ? tec->nummer : tec->eKennung);
            typ.SetFensterForm(FensterForm(tec->form));
            if (ausETyp)
                typenInfo.AddETypInfo(typ);
            else
                typenInfo.SetMainTypInfo(typ);
        }
        const W_KeyName& name = W_TechnikTypenInfo::StaticLowerClassName();
        plan.Add(Step::Info, InfoClass(name, typenInfo), name);
    }
    if (uwWert_) {
        std::unique_ptr<W_ExchangeItemClass> uw(new W_ExchangeItemClass(WKey<u"w_technikuwwertinfo">()));
        if (uw) {
            W_ExchangeWriter w(*uw);
            w.String(WKey<u"tecinfo_name">(), u"w_technikuwwertinfo");
            w.Double(WKey<u"uw_wert">(), uwWert_->GetUWWert());
            w.Double(WKey<u"fensterflaeche_qm">(), uwWert_->GetFensterfläche());
            if (!w.Ok()) uw.reset();
        }
        plan.Add(Step::Info, std::move(uw), u"w_technikuwwertinfo");
    }
    if (fremdAnbaute_) {
        const W_KeyName& name = W_TechnikGeometrieInfo::StaticLowerClassName();
        plan.Add(Step::Info, GeometrieClass(fremdAnbaute_.get(), modulSektion_, name), name);
    }
}

bool W_WexlaHXHxCtrlErfParameter::FillAnbautendata(const W_Anbaute* anbaute, SavePlan& plan,
                                                   const W_AchsmassListe* achsmasse) const {
    W_ExchangeItemSequence* source = plan.source;
    if (!anbaute || !source) return false;
    W_ExchangeItemClass* found = GetAnbauClass(source, anbaute->modulClass, &plan);
    if (!found) return false;
    SavePlan::Anbau anbau;
    anbau.own = found;

    if (!EqualsNoCase(anbaute->preisbasis, kValueNotAvailable))
        plan.HoldValue(anbau.values, WKey<u"preisbasis">(), X_String(anbaute->preisbasis));

    X_Double gewicht(0.0);
    if (anbaute->modulClass == u"hxentrytyp_rolladen") {
        W_ExchangeNode* parent = source->GetParent();
        const W_ExchangeItemClass* host = parent ? parent->GetExchangeItemClass() : nullptr;
        if (!host) return false;
        W_Error ignored;
        W_WexlaHXXMLParser::GetRolladenGewicht(host, gewicht, ignored, false, 0.0);
    }
    plan.HoldValue(anbau.values, WKey<u"gewicht">(), gewicht);
    plan.Hold(anbau.values, KonstruktionsMasse(achsmasse), u"konstruktionsmasse");
    plan.Hold(anbau.values, EmptyBerModi(), u"bermodibin");
    plan.HoldValue(anbau.values, WKey<u"with_technikinfoliste">(), X_Bool(false));
    plan.HoldValue(anbau.values, WKey<u"with_konstruktionsfehler">(), X_Bool(false));
    plan.Hold(anbau.values, InfoClass(WKey<u"technikposstatus">(), anbaute->posStatus), u"technikposstatus");
    plan.anbauten.push_back(std::move(anbau));
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::FillFremdAnbautendata(const W_Anbaute* anbaute, SavePlan& plan,
                                                        const W_AchsmassListe* /*achsmasse*/) const {
    if (!anbaute) return false;
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(WKey<u"anbaute">()));
    if (cls) {
        W_ExchangeWriter w(*cls);
        w.Id(WKey<u"id">(), anbaute->id);
        w.String(WKey<u"nr">(), anbaute->nummer);
        w.Child(WKey<u"technikdaten">(), Blob(WKey<u"technikdaten">(), anbaute->technikdaten));
        w.String(WKey<u"preistabelle">(), anbaute->preistabelle);
        w.String(WKey<u"preisbasis">(), anbaute->preisbasis);
        w.Child(WKey<u"technikauswertart">(), InfoClass(WKey<u"technikauswertart">(), anbaute->auswertArt));
        w.Child(WKey<u"technikmodulkey">(), InfoClass(WKey<u"technikmodulkey">(), anbaute->modulKey));
        w.Child(WKey<u"technikposstatus">(), InfoClass(WKey<u"technikposstatus">(), anbaute->posStatus));
        w.Child(WKey<u"anbau_massvorgaben">(),
                InfoClass(WKey<u"anbau_massvorgaben">(), anbaute->massVorgaben));
        if (!w.Ok()) {
            plan.Fail(w.FailedKey());
            return false;
        }
    } else {
        plan.Fail(u"anbaute");
        return false;
    }
    SavePlan::Anbau anbau;
    anbau.foreign = std::move(cls);
    plan.anbauten.push_back(std::move(anbau));
    return true;
}

W_ExchangeItemClass* W_WexlaHXHxCtrlErfParameter::GetAnbauClass(W_ExchangeItemSequence* sequence,
                                                                const W_LStringW& modulClass,
                                                                const SavePlan* plan) const {
    if (!sequence) return nullptr;
    for (int i = 0; i < sequence->GetCount(); ++i) {
        W_ExchangeItemClass* cls = sequence->GetItemClassByIdx(i);
        if (!cls) return nullptr;  // the search ends at an entry that is no class
        // A class an earlier add-on of this Save took is no longer in the sequence for this one.
        if (plan && plan->Claimed(cls)) continue;
        W_LStringW entryClass;
        W_WexlaHXXMLParser::GetModulClass(cls, entryClass, NoError(), false, W_LStringW());
        if (entryClass.CompareNoCase(modulClass) == 0) return cls;
    }
    return nullptr;
}
