#include "callparams/WWexlaHXHxCtrlErfParameter.h"

#include "agents/W6erAuswertung.h"
#include "callparams/WWexlaHXXMLParser.h"

namespace {

const char16_t kMissingValue[] = u"WAF_ERR_MISSING_XVALUE";
const char16_t kValueNotAvailable[] = u"valuenotavailable";

bool EqualsNoCase(const W_LStringW& text, const char16_t* other) {
    return text.CompareNoCase(W_LStringW(other)) == 0;
}

bool MissingHandled(W_Error& error, const char16_t* key) {
    error.AddTailErrKey(kMissingValue, W_LStringW(key));
    error.HandleErrors();
    return false;
}

}  // namespace

W_WexlaHXHxCtrlErfParameter::W_WexlaHXHxCtrlErfParameter() = default;

W_WexlaHXHxCtrlErfParameter::~W_WexlaHXHxCtrlErfParameter() = default;

const W_WexlaHXHxCtrlErfParameter::W_Anbaute* W_WexlaHXHxCtrlErfParameter::W_AnbautenListe::GetModuleClass(
    const W_LStringW& modulClass) const {
    for (int i = 0; i < GetCount(); ++i) {
        const W_Anbaute* anbaute = GetAt(i);
        if (anbaute->modulClass.CompareNoCase(modulClass) == 0) return anbaute;
    }
    return nullptr;
}

bool W_WexlaHXHxCtrlErfParameter::InitForUpgradeAftData() {
    upgrade_ = true;
    visible_ = false;
    callerName_ = u"ptab";
    const bool ausETyp = EqualsNoCase(modulClass_, u"VORLAGE_AUS_ETYP") ||
                         EqualsNoCase(modulClass_, u"hxentrytyp_vorlage_aus_etyp");
    callerType_ = ausETyp ? u"ptabeinzeltyp" : u"ptabtyp";
    vorgangNr_ = belegNr_ = belegArt_ = posNr_ = typKurz_ = W_LStringW(u"Auftrag");
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::InitForUpgradeTD() {
    upgrade_ = true;
    visible_ = false;
    callerName_ = u"exterf";
    callerType_ = u"exterftyp";
    vorgangNr_ = belegNr_ = belegArt_ = posNr_ = typKurz_ = W_LStringW(u"Typ");
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::HasAnyChangeFlagsSet() const {
    return bmodiChanged_ || fenstertextChanged_ || fensterpreisChanged_ || rollladentextChanged_ ||
           rollladenpreisChanged_;
}

bool W_WexlaHXHxCtrlErfParameter::Load(W_6erAuswertungsListe* auswertungen, int mode,
                                       const W_ExchangeItemClass* item, W_Error& error) {
    // Without a caller's list the evaluation kinds are built and dropped.
    W_6erAuswertungsListe scratch;
    W_6erAuswertungsListe* list = auswertungen ? auswertungen : &scratch;

    anbauten_.RemoveAll();
    preisfindung_ = false;
    poolBearbeitbar_ = false;
    list->RemoveAll();
    // The presets are collected anew, so a second load does not send them twice.
    fremdMassvorgaben_.reset();
    if (!item) return MissingHandled(error, u"technikauswertart");

    W_TechnikAuswertArt art;
    if (!W_WexlaHXXMLParser::GetAuswertbasis(item, art, error)) return false;
    auswertBasis_ = art.GetText();
    preisfindung_ = art.IsPreisfindung();
    poolBearbeitbar_ = art.IsPoolBearbeitbar();

    std::unique_ptr<W_6erAuswertung> main = W_6erAuswertung::Create6erAuswertung(
        art, W_6erAuswertung::aObjekttyp_Position, modulClass_, mode == 17);
    if (!main || !main->SetAuswertungsDaten(item, error)) return false;
    list->AddTail(main.release());

    const W_ExchangeItemSequence* anbauten = nullptr;
    if (const W_ExchangeItem* child = item->GetItem(W_LStringW(u"anbauten")))
        anbauten = child->GetExchangeItemSequence();
    if (!anbauten) return MissingHandled(error, u"anbauten");

    for (int i = 0; i < anbauten->GetCount(); ++i) {
        const W_ExchangeItemClass* entry = anbauten->GetItemClassByIdx(i);
        if (!entry) continue;  // only classes describe add-ons

        const W_ExchangeValue* service = W_TypedValue(entry, u"service_obj", X_TYPE_BOOL);
        if (service && service->GetBoolValue()) {
            const W_ExchangeItem* presets = entry->GetItem(W_LStringW(u"anbau_massvorgaben"));
            if (!presets || !presets->GetExchangeItemClass())
                return MissingHandled(error, u"anbau_massvorgaben");
            if (!fremdMassvorgaben_)
                fremdMassvorgaben_.reset(
                    new W_ExchangeItemSequence(W_LStringW(u"fremdanbauten_massvorgaben")));
            if (fremdMassvorgaben_) fremdMassvorgaben_->AddItem(presets->CreateCopy());
            anbauFremd_ = true;
            if (!FillAuswertData(mode, true, W_LStringW(), entry, list, error)) return false;
            continue;
        }

        W_LStringW modulClass;
        if (!W_WexlaHXXMLParser::GetModulClass(entry, modulClass, error, true, W_LStringW())) return false;
        bool* present = nullptr;
        if (EqualsNoCase(modulClass, u"hxentrytyp_rolladen"))
            present = &anbauRolladen_;
        else if (EqualsNoCase(modulClass, u"hxentrytyp_jalousie"))
            present = &anbauJalousie_;
        else if (EqualsNoCase(modulClass, u"hxentrytyp_fliegengitter"))
            present = &anbauFliegengitter_;
        if (!present) continue;
        // Mode 12 leaves out the add-on kinds its add-on types name.
        if (mode == 12 && anbauTypes_.Find(modulClass) >= 0) continue;
        *present = true;
        if (!FillAuswertData(mode, false, modulClass, entry, list, error)) return false;
    }
    return true;
}

bool W_WexlaHXHxCtrlErfParameter::FillAuswertData(int mode, bool serviceObj, const W_LStringW& modulClass,
                                                  const W_ExchangeItemClass* entry,
                                                  W_6erAuswertungsListe* auswertungen, W_Error& error) {
    std::unique_ptr<W_Anbaute> anbaute(new W_Anbaute());
    anbaute->foreign = serviceObj;
    if (const W_ExchangeValue* id = W_TypedValue(entry, u"id", X_TYPE_ID)) anbaute->id = id->GetWidValue();
    W_WexlaHXXMLParser::GetFTypKurzbezeichnung(entry, anbaute->nummer, NoError(), false, kValueNotAvailable);
    W_WexlaHXXMLParser::GetStringValue(entry, u"preisbasis", anbaute->preisbasis, NoError(), false,
                                       kValueNotAvailable);
    if (!W_WexlaHXXMLParser::GetAuswertbasis(entry, anbaute->auswertArt, error)) return false;

    if (serviceObj) {
        fremdVorlagennummer_ = anbaute->nummer;
        W_WexlaHXXMLParser::GetTechnikPosState(entry, anbaute->posStatus, error, false);
        W_WexlaHXXMLParser::GetAnbau_Massvorgabe(entry, anbaute->massVorgaben, error, false);
        if (const W_ExchangeValue* daten = W_TypedValue(entry, u"technikdaten", X_TYPE_BLOB))
            anbaute->technikdaten = daten->GetBlobValue();
        if (!W_WexlaHXXMLParser::GetTechnikKey(entry, anbaute->modulKey, error)) return false;
        anbauten_.AddTail(anbaute.release());
        return true;
    }

    std::unique_ptr<W_6erAuswertung> auswertung = W_6erAuswertung::Create6erAuswertung(
        anbaute->auswertArt, W_6erAuswertung::aObjekttyp_Anbau, modulClass, mode == 17);
    if (!auswertung || !auswertung->SetAuswertungsDaten(entry, error)) return false;
    auswertungen->AddTail(auswertung.release());

    const W_TechnikAuswertArt& art = anbaute->auswertArt;
    if (!art.IsHandelsKalkulation() && !art.IsHandelsKalkulationMitLp() && !art.IsMatUndZeitenAuswertung())
        W_WexlaHXXMLParser::GetPreistabellenbezeichnung(entry, anbaute->preistabelle, error, false,
                                                        W_LStringW());
    anbaute->modulClass = modulClass;
    anbauten_.AddTail(anbaute.release());
    return true;
}
