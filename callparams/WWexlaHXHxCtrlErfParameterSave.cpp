// Writing the call's results into the host's item: the values of the position, the completed add-on classes
// and the technik infos of its types, Uw value and geometry.
#include <cmath>

#include "callparams/WWexlaHXHxCtrlErfParameter.h"
#include "callparams/WWexlaHXXMLParser.h"
#include "waf/WTechnikPositionInfo.h"

namespace {

const char16_t kValueNotAvailable[] = u"valuenotavailable";

bool EqualsNoCase(const W_LStringW& text, const char16_t* other) {
    return text.CompareNoCase(W_LStringW(other)) == 0;
}

// A blob value: null when there is no archive.
W_ExchangeValue* NewBlob(const char16_t* key, const W_RefBasis_SC<W_Archive>& archive) {
    if (archive.IsNull()) return new W_ExchangeValue(W_LStringW(key), X_TYPE_BLOB);
    return new W_ExchangeValue(W_LStringW(key), X_Blob(archive));
}

template <class Info>
std::unique_ptr<W_ExchangeItem> InfoClass(const W_LStringW& name, const Info& info) {
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(name));
    if (!cls || !info.ToExchangeItem(cls.get(), nullptr)) return nullptr;
    return cls;
}

// The archive form of an empty sequence "bermodi": the add-on's calculation modes, none yet.
W_RefBasis_SC<W_Archive> EmptyBerModi() {
    W_ExchangeItemSequence bermodi(u"bermodi");
    std::unique_ptr<W_Archive> archive(new W_Archive());
    if (!archive) return W_RefBasis_SC<W_Archive>();
    archive->Bytes().reserve(bermodi.ArchiveSize());
    bermodi.StoreToArchive(*archive);
    return W_RefBasis_SC<W_Archive>(archive.release());
}

double DoubleOrZero(const W_ExchangeItemClass* item, const char16_t* key) {
    const W_ExchangeValue* v = item->GetItemValue(key);
    return v && !v->IsNull() ? v->GetDoubleValue() : 0.0;
}

// A rectangle read in the order ax, ay, ex, ey of `keys` and held as ax, ey, ex, ay.
W_TechnikRechteck Rechteck(const W_ExchangeItemClass* item, const char16_t* const (&keys)[4]) {
    return {DoubleOrZero(item, keys[0]), DoubleOrZero(item, keys[3]), DoubleOrZero(item, keys[2]),
            DoubleOrZero(item, keys[1])};
}

const char16_t* const kBld[4] = {u"bldax", u"blday", u"bldex", u"bldey"};
const char16_t* const kAufd[4] = {u"aufdax", u"aufday", u"aufdex", u"aufdey"};

// The geometry of the position for foreign add-ons, from the capture module's data of them.
std::unique_ptr<W_ExchangeItem> GeometrieClass(const W_ExchangeItemClass* daten, const W_LStringW& sektion) {
    W_GeomInfoForFremdAnbauten geom{W_AtTechnikMaterialArt(sektion)};
    const W_ExchangeValue* v = daten->GetItemValue(u"profiltiefe");
    if (v && !v->IsNull()) {
        X_Double tiefe(v->GetDoubleValue());
        if (std::fabs(tiefe.Get()) <= 1e-13) tiefe.SetNull();
        geom.SetProfilTiefe(tiefe);
    }
    v = daten->GetItemValue(u"profil");
    if (v && !v->IsNull()) geom.SetProfil(v->GetStringValue());
    v = daten->GetItemValue(u"hersteller");
    if (v && !v->IsNull()) geom.SetHersteller(v->GetStringValue());

    const W_TechnikRechteck bld = Rechteck(daten, kBld);
    geom.SetBld(bld);
    // Frame widths read left, bottom, right, top and held left, top, right, bottom.
    geom.SetBldBreiten({DoubleOrZero(daten, u"bldbrl"), DoubleOrZero(daten, u"bldbro"),
                        DoubleOrZero(daten, u"bldbrr"), DoubleOrZero(daten, u"bldbru")});
    const W_TechnikRechteck aufd = Rechteck(daten, kAufd);
    geom.SetAufd(aufd);
    geom.SetAufdOffsets({aufd[0] - bld[0], aufd[1] - bld[1], aufd[2] - bld[2], aufd[3] - bld[3]});

    geom.SetPfostenListe(W_PfostenInfoListe::FromExchangeItem(daten->GetItemSequence(u"pfostenliste")));
    if (const W_ExchangeItemSequence* bereiche = daten->GetItemSequence(u"bereichliste")) {
        W_BereichInfoListe list;
        for (int i = 0; i < bereiche->GetCount(); ++i)
            if (const W_ExchangeItemClass* bereich = bereiche->GetItemClassByIdx(i))
                list.AddTail(W_BereichInfo(Rechteck(bereich, kBld), Rechteck(bereich, kAufd)));
        geom.SetBereichListe(list);
    }

    W_TechnikGeometrieInfo info(u"w_technikgeometrieinfo");
    info.SetInfoForFremdAnbauten(geom);
    return InfoClass(W_TechnikGeometrieInfo::StaticLowerClassName(), info);
}

W_AtFensterForm FensterForm(const W_LStringW& form) {
    if (EqualsNoCase(form, u"G")) return W_AtFensterForm(u"FENSTERFORM_ECKIG");
    if (EqualsNoCase(form, u"S")) return W_AtFensterForm(u"FENSTERFORM_SCHRAEG");
    if (EqualsNoCase(form, u"R")) return W_AtFensterForm(u"FENSTERFORM_RUND");
    return W_AtFensterForm();
}

}  // namespace

bool W_WexlaHXHxCtrlErfParameter::Save(int mode, W_ExchangeItemClass* item, W_Error& /*error*/,
                                       bool withAnbauten) const {
    if (!item) return false;
    item->AddItem(NewBlob(u"grunddaten", grunddaten_));
    item->AddValue(u"grunddaten_kurzbez", X_String(grunddatenKurz_));
    item->AddItem(NewBlob(u"technikdaten", technikdaten_));
    item->AddItem(NewBlob(u"vorschaudaten", vorschaudaten_));
    item->AddValue(u"textchanged", X_Bool(fenstertextChanged_ || rollladentextChanged_));
    item->AddValue(u"preischanged", X_Bool(fensterpreisChanged_ || rollladenpreisChanged_));
    item->AddValue(u"mengechanged", X_Bool(bmodiChanged_));
    item->AddValue(u"preisbasis", X_String(preisbasis_));
    item->AddValue(u"einsatzbereich", X_String(einsatzbereich_));
    item->AddValue(u"stueck", X_Int32(stueck_));
    // The host's item takes the pending technical features over.
    if (technischeMerkmale_) item->AddItem(technischeMerkmale_.release());
    if (!withAnbauten) return true;

    item->AddValue(u"with_anbautenliste",
                   X_Bool(anbauRolladen_ || anbauJalousie_ || anbauFliegengitter_ || anbauFremd_));
    item->AddValue(u"preistabellenfaehig", X_Bool((preistabKennung_ & 1) != 0));
    item->AddValue(u"user_attribut_1", X_String(userAttribut_[0]));
    item->AddValue(u"user_attribut_2", X_String(userAttribut_[1]));
    item->AddValue(u"user_attribut_3", X_String(userAttribut_[2]));
    if (!breite_.IsNull() && !hoehe_.IsNull()) {
        item->AddValue(u"breite", breite_);
        item->AddValue(u"hoehe", hoehe_);
    }
    item->AddValue(u"rollladenfaehig", X_Bool(rollladenfaehig_));
    item->AddValue(u"jalousiefaehig", X_Bool(jalousiefaehig_));
    item->AddValue(u"fliegengitterfaehig", X_Bool(fliegengitterfaehig_));

    W_ExchangeItemSequence* source = item->GetItemSequence(u"anbauten");
    std::unique_ptr<W_ExchangeItemSequence> target(new W_ExchangeItemSequence(u"anbauten"));
    if (target) {
        for (int i = 0; i < anbauten_.GetCount(); ++i) {
            const W_Anbaute* anbaute = anbauten_.GetAt(i);
            if (anbaute->foreign) {
                FillFremdAnbautendata(anbaute, target.get(), nullptr);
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
            FillAnbautendata(anbaute, target.get(), source, achsmasse);
        }
        // Takes the place of the former "anbauten" and of the classes that were not taken out of it.
        item->SetItem(target.release());
    }

    const bool typen = tecInfos_ && tecInfos_->GetCount() > 0;
    if (!typen && !uwWert_ && !fremdAnbaute_) {
        item->AddValue(u"with_technikinfoliste", X_Bool(false));
        return true;
    }
    item->AddItemIfNew(new W_ExchangeValue(u"with_technikinfoliste", X_Bool(true)));
    W_ExchangeItemSequence* infos = item->GetItemSequence(u"technikinfos");
    if (!infos) {
        infos =
            static_cast<W_ExchangeItemSequence*>(item->AddItem(new W_ExchangeItemSequence(u"technikinfos")));
        if (!infos) return true;  // the runtime heap failed
    }

    if (typen) {
        W_TechnikTypenInfo typenInfo(u"w_techniktypeninfo");
        typenInfo.SetMatBereich(modulSektion_);
        const bool ausETyp = EqualsNoCase(modulClass_, u"VORLAGE_AUS_ETYP") ||
                             EqualsNoCase(modulClass_, u"hxentrytyp_vorlage_aus_etyp");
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
        infos->AddItem(InfoClass(W_TechnikTypenInfo::StaticLowerClassName(), typenInfo));
    }
    if (uwWert_) {
        std::unique_ptr<W_ExchangeItemClass> uw(new W_ExchangeItemClass(u"w_technikuwwertinfo"));
        if (uw) {
            uw->AddValue(u"tecinfo_name", X_String(u"w_technikuwwertinfo"));
            uw->AddValue(u"uw_wert", X_Double(uwWert_->GetUWWert()));
            uw->AddValue(u"fensterflaeche_qm", X_Double(uwWert_->GetFensterfläche()));
            infos->AddItem(std::move(uw));
        }
    }
    if (fremdAnbaute_) infos->AddItem(GeometrieClass(fremdAnbaute_.get(), modulSektion_));
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::FillAnbautendata(const W_Anbaute* anbaute, W_ExchangeItemSequence* target,
                                                   W_ExchangeItemSequence* source,
                                                   const W_AchsmassListe* achsmasse) const {
    if (!anbaute || !target || !source) return false;
    W_ExchangeItemClass* found = GetAnbauClass(source, anbaute->modulClass);
    if (!found || !source->ExtractItemAlive(found)) return false;
    // Out of the host's sequence: ours until the target takes it.
    std::unique_ptr<W_ExchangeItemClass> cls(found);

    if (!EqualsNoCase(anbaute->preisbasis, kValueNotAvailable))
        cls->AddValue(u"preisbasis", X_String(anbaute->preisbasis));

    X_Double gewicht(0.0);
    if (anbaute->modulClass == u"hxentrytyp_rolladen") {
        W_ExchangeNode* parent = source->GetParent();
        const W_ExchangeItemClass* host = parent ? parent->GetExchangeItemClass() : nullptr;
        if (!host) return false;
        W_Error ignored;
        W_WexlaHXXMLParser::GetRolladenGewicht(host, gewicht, ignored, false, 0.0);
    }
    cls->AddValue(u"gewicht", gewicht);

    std::unique_ptr<W_ExchangeItemSequence> masse(new W_ExchangeItemSequence(u"konstruktionsmasse"));
    if (masse) {
        auto addMass = [&](double breite, double hoehe) {
            std::unique_ptr<W_ExchangeItemClass> mass(new W_ExchangeItemClass(u"konstruktionsmass"));
            if (!mass) return;
            mass->AddValue(u"breite", X_Double(breite));
            mass->AddValue(u"hoehe", X_Double(hoehe));
            masse->AddItem(std::move(mass));
        };
        if (achsmasse) {
            for (int i = 0; i < achsmasse->GetCount(); ++i)
                addMass(achsmasse->GetAt(i)->GetBreite(), achsmasse->GetAt(i)->GetHoehe());
        } else {
            addMass(0.0, 0.0);
        }
        cls->AddItem(std::move(masse));
    }

    cls->AddItem(NewBlob(u"bermodibin", EmptyBerModi()));
    cls->AddValue(u"with_technikinfoliste", X_Bool(false));
    cls->AddValue(u"with_konstruktionsfehler", X_Bool(false));
    cls->AddItem(InfoClass(u"technikposstatus", anbaute->posStatus));
    target->AddItem(cls.release());
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::FillFremdAnbautendata(const W_Anbaute* anbaute,
                                                        W_ExchangeItemSequence* target,
                                                        const W_AchsmassListe* /*achsmasse*/) const {
    if (!anbaute || !target) return false;
    std::unique_ptr<W_ExchangeItemClass> cls(new W_ExchangeItemClass(u"anbaute"));
    if (!cls) return false;
    cls->AddValue(u"id", X_Id(anbaute->id));
    cls->AddValue(u"nr", X_String(anbaute->nummer));
    cls->AddItem(NewBlob(u"technikdaten", anbaute->technikdaten));
    cls->AddValue(u"preistabelle", X_String(anbaute->preistabelle));
    cls->AddValue(u"preisbasis", X_String(anbaute->preisbasis));
    cls->AddItem(InfoClass(u"technikauswertart", anbaute->auswertArt));
    cls->AddItem(InfoClass(u"technikmodulkey", anbaute->modulKey));
    cls->AddItem(InfoClass(u"technikposstatus", anbaute->posStatus));
    cls->AddItem(InfoClass(u"anbau_massvorgaben", anbaute->massVorgaben));
    target->AddItem(cls.release());
    return true;
}

W_ExchangeItemClass* W_WexlaHXHxCtrlErfParameter::GetAnbauClass(W_ExchangeItemSequence* sequence,
                                                                const W_LStringW& modulClass) const {
    if (!sequence) return nullptr;
    for (int i = 0; i < sequence->GetCount(); ++i) {
        W_ExchangeItemClass* cls = sequence->GetItemClassByIdx(i);
        if (!cls) return nullptr;  // the search ends at an entry that is no class
        W_LStringW entryClass;
        W_WexlaHXXMLParser::GetModulClass(cls, entryClass, NoError(), false, W_LStringW());
        if (entryClass.CompareNoCase(modulClass) == 0) return cls;
    }
    return nullptr;
}
